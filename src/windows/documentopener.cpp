#include "windows/documentopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{
class DesktopOpener final : public DocumentOpener
{
public:
    bool open(const QString &path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};
} // namespace

DocumentOpener &desktopOpener()
{
    static DesktopOpener opener;
    return opener;
}
