#include "windows/documentopener.h"

#include <QProcess>
#include <QStandardPaths>

namespace
{
// xdg-open itself, not the desktop services' fallbacks: without it they would
// hand the document to a web browser. Asked first whether any application takes
// the type, so that the user is told what to install rather than that the
// desktop failed.
class DesktopOpener final : public DocumentOpener
{
public:
    Result open(const QString &path, const QString &mimeType) override
    {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty())
            return Result::NoOpener;
        const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!query.isEmpty()) {
            QProcess mime;
            mime.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
            // An answer that does not come is no proof that nothing takes the type.
            if (mime.waitForFinished(5'000) && mime.exitStatus() == QProcess::NormalExit && mime.exitCode() == 0 &&
                mime.readAllStandardOutput().trimmed().isEmpty())
                return Result::NoApplication;
        }
        return QProcess::startDetached(opener, {path}) ? Result::Opened : Result::Failed;
    }
};
} // namespace

DocumentOpener &desktopOpener()
{
    static DesktopOpener opener;
    return opener;
}
