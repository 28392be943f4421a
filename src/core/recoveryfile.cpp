#include "core/recoveryfile.h"

#include "core/datafile.h"
#include "core/fileio.h"

#include <QFile>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery
{

namespace
{
const QByteArray kMagic = QByteArrayLiteral("LUDRAVENIQUE RECUPERACION 1 registro ");
}

QString pathFor(const QString &canonicalData)
{
    return canonicalData + QStringLiteral(".recuperacion");
}

bool write(const QString &canonicalData, const Registros &table, int shown)
{
    const QByteArray content = kMagic + QByteArray::number(shown) + '\n' + DataFile::image(table);
    return fileio::replaceSmallFile(pathFor(canonicalData), content);
}

State read(const QString &canonicalData)
{
    State state;
    QFile file(pathFor(canonicalData));
    if (!file.open(QIODevice::ReadOnly) || file.size() > DataFile::kImageSize + 100)
        return state;
    const QByteArray content = file.readAll();
    const qsizetype eol = content.indexOf('\n');
    if (!content.startsWith(kMagic) || eol < 0 || content.size() - eol - 1 != DataFile::kImageSize)
        return state;
    bool ok = false;
    const int shown = content.mid(kMagic.size(), eol - kMagic.size()).toInt(&ok);
    if (!ok || shown < 1 || shown > Registros::kCount)
        return state;
    state.table = std::make_unique<Registros>();
    for (int n = 1; n <= Registros::kCount; ++n)
        std::memcpy(state.table->at(n).data(), content.constData() + eol + 1 + qint64(n - 1) * Registro::kLength,
                    Registro::kLength);
    state.shown = shown;
    return state;
}

void remove(const QString &canonicalData)
{
    if (::unlink(fileio::nativePath(pathFor(canonicalData)).constData()) == 0)
        fileio::syncFolder(fileio::folderOf(canonicalData));
}

bool isNewerThanData(const QString &canonicalData)
{
    struct stat rec {
    };
    struct stat data {
    };
    if (::stat(fileio::nativePath(pathFor(canonicalData)).constData(), &rec) != 0)
        return false;
    if (::stat(fileio::nativePath(canonicalData).constData(), &data) != 0)
        return true;
    // File times are coarse (a few milliseconds): a tie counts as newer, and a
    // recovery file that holds nothing new is dropped at the offer anyway.
    return rec.st_mtim.tv_sec > data.st_mtim.tv_sec ||
           (rec.st_mtim.tv_sec == data.st_mtim.tv_sec && rec.st_mtim.tv_nsec >= data.st_mtim.tv_nsec);
}

} // namespace recovery
