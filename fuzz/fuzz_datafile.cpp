// Any file content, of any length, as the data file: a file that plainly is
// another kind of document or a text must be refused and left as it was; any other must
// load byte for byte, every field must read back, and a save of all records must
// reproduce it (with the records at their full length) and load again the same.

#include "core/datafile.h"
#include "core/filekind.h"
#include "core/registros.h"
#include "core/trastornos.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

std::unique_ptr<QTemporaryDir> folder; // removed with its contents when the run ends
std::unique_ptr<Registros> table;
std::unique_ptr<Registros> reloaded;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The first byte chooses the file's shape: below 128 the rest is the file as it
// is; otherwise the rest is repeated up to a length near the full 233,000
// bytes, a little short of it or a little past it.
QByteArray fileContent(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype restSize = qsizetype(size - 1);
    if (data[0] < 128)
        return QByteArray(rest, restSize);
    const qsizetype length = DataFile::kImageSize + (qsizetype(data[0]) - 192) * 97;
    QByteArray content(length, '\0');
    for (qsizetype at = 0; restSize > 0 && at < length; at += restSize)
        std::memcpy(content.data() + at, rest, std::min(restSize, length - at));
    return content;
}

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Best on a memory file system, where the flushes of a save cost nothing;
    // a crash leaves the folder behind, so the caller may name one it clears.
    QString base = qEnvironmentVariable("LUDRAVENIQUE_FUZZ_TMP");
    if (base.isEmpty() && QDir(QStringLiteral("/dev/shm")).exists())
        base = QStringLiteral("/dev/shm");
    folder = base.isEmpty() ? std::make_unique<QTemporaryDir>()
                            : std::make_unique<QTemporaryDir>(base + QStringLiteral("/ludravenique-fuzz-XXXXXX"));
    table = std::make_unique<Registros>();
    reloaded = std::make_unique<Registros>();
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = folder->filePath(QStringLiteral("ludravenique.dat"));
    const QByteArray content = fileContent(data, size);
    check(writeRaw(path, content));

    // Read as every job reads it: through the data file's door, only looking.
    Trastornos reader{DataFile(path)};
    reader.setReadOnly(true);
    *table = Registros();
    if (!notRecordsKind(QByteArrayView(content).first(std::min(content.size(), DataFile::kImageSize))).isEmpty()) {
        check(reader.open(*table).has_value());
        check(*table == Registros());
        QFile untouched(path);
        check(untouched.open(QIODevice::ReadOnly) && untouched.readAll() == content);
        return 0;
    }
    check(!reader.open(*table).has_value());
    reader.close();

    // Record n is the 233 bytes at (n - 1) * 233, zeros past the end of the file.
    QByteArray expected = content.left(DataFile::kImageSize);
    expected.append(QByteArray(DataFile::kImageSize - expected.size(), '\0'));
    check(DataFile::image(*table) == expected);

    // Every field reads back, and writing back what it reads leaves the bytes as they were.
    // The first records and the last ones the file reaches stand for the rest:
    // a long file repeats the same bytes and would only slow the search down.
    const int used = int(std::min<qsizetype>(Registros::kCount, content.size() / Registro::kLength + 1));
    for (int n = 1; n <= used; n = (n == 3 && used > 6) ? used - 2 : n + 1) {
        Registro copy = table->at(n);
        for (int field = 0; field < Registro::kFieldCount; ++field) {
            const QString text = copy.text(field);
            check(text.size() == Registro::layout(field).width);
            copy.setText(field, text);
        }
        check(copy == table->at(n));
    }

    // Saving everything keeps what lies past record 1000 and loads back the same table.
    check(!DataFile(path).writeAll(*table).has_value());
    QFile saved(path);
    check(saved.open(QIODevice::ReadOnly));
    check(saved.readAll() == expected + content.mid(DataFile::kImageSize));
    *reloaded = Registros();
    check(!reader.open(*reloaded).has_value());
    reader.close();
    check(content.isEmpty() || *reloaded == *table);
    return 0;
}
