// The record layout, the Windows-1252 text and the three data file operations.
#include "core/cp1252.h"
#include "core/datafile.h"
#include "core/fileio.h"
#include "core/trastornos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// Copies the raw bytes of one field, so that padding blanks and never-written zero bytes stay
// visible to the comparison.
QByteArray fieldBytes(const Registro &r, int field)
{
    const auto &layout = Registro::layout(field);
    return QByteArray(r.data() + layout.offset, layout.width);
}

// A file that can't be opened gives the same empty array as an empty file. The callers compare
// against contents that are not empty, so a missing file still fails them.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check in here records the failure and returns from this helper only; the calling test
// goes on. The file is closed when f goes out of scope, so the bytes are on disk before the caller
// opens the path again.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A record whose bytes are all one value, so that every slot is recognisable.
Registro filled(char c)
{
    Registro r;
    std::fill(r.data(), r.data() + Registro::kLength, c);
    return r;
}

} // namespace

// All tests share one temporary folder and one path in it, and init() clears that path so that
// each starts without a data file. The sizes that recur are 233 bytes a record and 1000 records,
// 233000 bytes in all; record n begins at byte (n - 1) * 233.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows of the
    // same test don't see each other's file.
    void init()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("ludravenique.dat"));
        // This removes a file but not a folder, which is why directoryInPlaceOfTheFile() takes its
        // own folder away at the end.
        QFile::remove(path_);
    }

    void fieldLayout()
    {
        // Offsets and widths as the file stores them, 233 bytes in all.
        const int widths[] = {30, 5, 10, 5, 5, 10, 25, 25, 50};
        // Running sum of the widths: each field must start where the one before it ends. The nine
        // widths add up to 165, which is where the two-byte items begin.
        int offset = 0;
        for (int f = 0; f < Registro::Punto1; ++f) {
            QCOMPARE(Registro::layout(f).offset, offset);
            QCOMPARE(Registro::layout(f).width, widths[f]);
            offset += widths[f];
        }
        // Items count from 1. Item 34 starts at 165 + 2 * 33 = 231 and ends at 233, the length of
        // the record.
        for (int item = 1; item <= 34; ++item) {
            QCOMPARE(Registro::layout(Registro::punto(item)).offset, 165 + 2 * (item - 1));
            QCOMPARE(Registro::layout(Registro::punto(item)).width, 2);
        }
        QCOMPARE(QString::fromLatin1(Registro::layout(Registro::punto(34)).name), QStringLiteral("Punto34"));
    }

    void storing_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("short name padded") << int(Registro::Nombre) << "Ana" << QByteArray("Ana") + QByteArray(27, ' ');
        QTest::newRow("31 characters cut")
            << int(Registro::Nombre) << QString(31, QLatin1Char('x')) << QByteArray(30, 'x');
        QTest::newRow("empty is blanks") << int(Registro::Edad) << "" << QByteArray(5, ' ');
        QTest::newRow("score digit") << Registro::punto(1) << "1" << QByteArray("1 ");
        // The field is two bytes wide, so the third digit is dropped without an error.
        QTest::newRow("score 100 cut to 10") << Registro::punto(5) << "100" << QByteArray("10");
        // Seven characters become seven bytes, and three blanks fill the field to ten. In UTF-8
        // the same text would take more bytes and upset the padding.
        QTest::newRow("accents one byte each")
            << int(Registro::Sexo) << QStringLiteral("Niño é€") << QByteArray("Ni\xF1o \xE9\x80") + QByteArray(3, ' ');
        // The emoji is two UTF-16 units in a QString but has to give a single question mark, so
        // the expected field is three bytes of text and two blanks.
        QTest::newRow("outside the code page") << int(Registro::Talla) << QStringLiteral("Ж😀a") << QByteArray("??a  ");
        // The text has 3 + 48 = 51 characters for a 50-byte field. Carriage return and line feed
        // each take a byte, which leaves room for 47 of the 48 letters.
        QTest::newRow("CR LF counts two")
            << int(Registro::Observaciones) << QStringLiteral("a\r\n") + QString(48, QLatin1Char('b'))
            << QByteArray("a\r\n") + QByteArray(47, 'b');
    }

    void storing()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        Registro r;
        r.setText(field, text);
        QCOMPARE(fieldBytes(r, field), bytes);
        // Neighbouring fields stay never-filled.
        if (field + 1 < Registro::kFieldCount)
            QCOMPARE(fieldBytes(r, field + 1), QByteArray(Registro::layout(field + 1).width, '\0'));
    }

    void codecRoundTrip()
    {
        // Every byte decodes to one character and encodes back to itself.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = cp1252::decode(all);
        // With one character for each byte, the position in the text equals the byte value, which
        // the two lookups below rely on.
        QCOMPARE(text.size(), 256);
        QCOMPARE(text.at(0x80), QChar(0x20AC));
        QCOMPARE(text.at(0xF1), QChar(0x00F1));
        QCOMPARE(cp1252::encode(text), all);
    }

    // The row that Windows-1252 fills differently from Latin-1, as the code page is published; the five
    // bytes it leaves undefined stand for the control characters of the same value.
    void codecHighRow_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("character");
        const std::pair<int, int> row[] = {
            {0x80, 0x20AC}, // euro sign
            {0x81, 0x0081}, // undefined
            {0x82, 0x201A}, // single low-9 quotation mark
            {0x83, 0x0192}, // latin small f with hook
            {0x84, 0x201E}, // double low-9 quotation mark
            {0x85, 0x2026}, // horizontal ellipsis
            {0x86, 0x2020}, // dagger
            {0x87, 0x2021}, // double dagger
            {0x88, 0x02C6}, // modifier letter circumflex accent
            {0x89, 0x2030}, // per mille sign
            {0x8A, 0x0160}, // S with caron
            {0x8B, 0x2039}, // single left-pointing angle quotation mark
            {0x8C, 0x0152}, // ligature OE
            {0x8D, 0x008D}, // undefined
            {0x8E, 0x017D}, // Z with caron
            {0x8F, 0x008F}, // undefined
            {0x90, 0x0090}, // undefined
            {0x91, 0x2018}, // left single quotation mark
            {0x92, 0x2019}, // right single quotation mark
            {0x93, 0x201C}, // left double quotation mark
            {0x94, 0x201D}, // right double quotation mark
            {0x95, 0x2022}, // bullet
            {0x96, 0x2013}, // en dash
            {0x97, 0x2014}, // em dash
            {0x98, 0x02DC}, // small tilde
            {0x99, 0x2122}, // trade mark sign
            {0x9A, 0x0161}, // s with caron
            {0x9B, 0x203A}, // single right-pointing angle quotation mark
            {0x9C, 0x0153}, // ligature oe
            {0x9D, 0x009D}, // undefined
            {0x9E, 0x017E}, // z with caron
            {0x9F, 0x0178}, // Y with diaeresis
        };
        for (const auto &[byte, character] : row)
            QTest::addRow("0x%02X", byte) << byte << character;
    }

    void codecHighRow()
    {
        QFETCH(int, byte);
        QFETCH(int, character);
        // Both directions are checked for each row, since a wrong pair in only one of them would
        // change text between loading and saving.
        QCOMPARE(int(cp1252::decode(QByteArray(1, char(byte))).at(0).unicode()), character);
        QCOMPARE(cp1252::encode(QString(QChar(character))), QByteArray(1, char(byte)));
    }

    void missingFileIsCreatedEmpty()
    {
        Registros table;
        table.at(7).setText(Registro::Nombre, QStringLiteral("kept"));
        // The braces matter: with parentheses around DataFile(path_) this line would declare a
        // function instead of an object.
        Trastornos file{DataFile(path_)};
        // The file operations return an optional error, so the negation reads as success.
        QVERIFY(!file.open(table));
        QVERIFY(QFile::exists(path_));
        QCOMPARE(QFileInfo(path_).size(), 0);
        // An empty file reads nothing: slots keep what they held.
        QCOMPARE(table.at(7).text(Registro::Nombre).trimmed(), QStringLiteral("kept"));
        QCOMPARE(table.at(1), Registro());
    }

    void loadFullShortAndLongFiles_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("full") << 233000;
        QTest::newRow("five records") << 5 * 233;
        // The file ends 100 bytes into record 4, whose other 133 bytes are expected to be zero.
        QTest::newRow("partial last record") << 3 * 233 + 100;
        QTest::newRow("longer than 1000 records") << 233000 + 77;
    }

    void loadFullShortAndLongFiles()
    {
        QFETCH(int, length);
        QByteArray bytes(length, '\0');
        // The letter changes with each record, so data read from a wrong offset shows up. Records
        // 1 and 27 both hold 'A', as the letters repeat after 26.
        for (int i = 0; i < length; ++i)
            bytes[i] = char('A' + (i / 233) % 26);
        writeAll(path_, bytes);

        Registros table;
        // Slot 0 has no place in the file, where record 1 is at offset 0. The marker shows that
        // loading leaves the slot alone.
        table.at(0) = filled('z');
        Trastornos file{DataFile(path_)};
        file.setReadOnly(true);
        QVERIFY(!file.open(table));
        QCOMPARE(table.at(0), filled('z'));
        for (int n = 1; n <= 1000; ++n) {
            const qint64 begin = qint64(n - 1) * 233;
            // Past the end of the data mid() returns fewer bytes or none, and the next line fills
            // up with zeros. With five records, record 6 begins at 1165, the very end, and so is
            // expected to be all zeros.
            QByteArray expected = bytes.mid(begin, 233);
            expected.append(QByteArray(233 - expected.size(), '\0'));
            QVERIFY2(QByteArray(table.at(n).data(), 233) == expected, qPrintable(QString::number(n)));
        }
        QCOMPARE(QFileInfo(path_).size(), length); // loading never changes the file
    }

    void writeOneExtendsWithZeros()
    {
        Registros table;
        Trastornos file{DataFile(path_)};
        QVERIFY(!file.open(table));
        // Record 5 goes to offset 4 * 233 = 932 of an empty file, so the four records before it
        // come into being as zeros.
        QVERIFY(!file.saveOne(5, filled('e')));
        file.close();
        const QByteArray bytes = readAll(path_);
        QCOMPARE(bytes.size(), 5 * 233);
        QCOMPARE(bytes.left(4 * 233), QByteArray(4 * 233, '\0'));
        QCOMPARE(bytes.mid(4 * 233), QByteArray(233, 'e'));

        Registros again;
        file.setReadOnly(true);
        QVERIFY(!file.open(again));
        // A record from the gap must equal one that was never filled.
        QCOMPARE(again.at(4), Registro());
        QCOMPARE(again.at(5), filled('e'));
    }

    void writeOneReplacesInPlace()
    {
        QByteArray bytes(233000 + 10, 'o');
        writeAll(path_, bytes);
        Registros table;
        Trastornos file{DataFile(path_)};
        QVERIFY(!file.open(table));
        QVERIFY(!file.saveOne(1000, filled('n')));
        // Record 1000 begins at 999 * 233 = 232767. The ten bytes after it belong to no record and
        // must survive the save.
        bytes.replace(232767, 233, QByteArray(233, 'n'));
        // The table's file is still open here, so the saved record has to be visible to other
        // readers before any close().
        QCOMPARE(readAll(path_), bytes);
    }

    // A save that replaces the file has the new file locked while the name
    // still leads to the old one, so that no other copy can take it as it
    // gets the name, and then keeps that lock.
    void replacementIsLockedBeforeItTakesTheName()
    {
        writeAll(path_, QByteArray(233000, 'o'));
        // Stands in for the real lock: it takes none, and only notes which file it was offered and
        // whether the path led there, first during the save and then once it is settled.
        struct Watch : ReplacementLock {
            explicit Watch(const QString &path) : file(path) {}
            bool lockReplacement(int fd) override
            {
                struct stat st {
                };
                if (::fstat(fd, &st) == 0)
                    locked = st.st_ino;
                // The descriptor is for the new file, so the path must not lead to it yet.
                lockedAside = !file.leadsTo(fd);
                return true;
            }
            void settle(bool replaced) override
            {
                struct stat st {
                };
                settled = replaced;
                // The same inode number under the final name proves that the file offered for
                // locking is the one that took the name, not a further copy.
                named =
                    locked && ::stat(QFile::encodeName(file.fileName()).constData(), &st) == 0 && st.st_ino == *locked;
            }
            DataFile file;
            // Stays empty until the callback runs, so a save that never offers the lock fails the
            // test. The optional in settled likewise tells "not called" from "not replaced".
            std::optional<ino_t> locked;
            bool lockedAside = false;
            std::optional<bool> settled;
            bool named = false;
        } watch(path_);
        Registros table;
        table.at(1) = filled('n');
        QVERIFY(!DataFile(path_).writeAll(table, {}, &watch));
        QVERIFY(watch.locked);
        QVERIFY(watch.lockedAside);
        QCOMPARE(watch.settled, std::optional<bool>(true));
        QVERIFY(watch.named);
        QCOMPARE(readAll(path_), DataFile::image(table));
    }

    void writeAllKeepsTailAndPermissions()
    {
        QByteArray old(233000 + 500, 'o');
        // A letter of its own for the 500 bytes after the last record, so that the tail can't be
        // mistaken for old record data.
        old.replace(233000, 500, QByteArray(500, 't'));
        writeAll(path_, old);
        QVERIFY(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        Registros table;
        for (int n = 1; n <= 1000; ++n)
            table.at(n) = filled(char('a' + n % 26));
        QVERIFY(!DataFile(path_).writeAll(table));

        const QByteArray bytes = readAll(path_);
        QCOMPARE(bytes.size(), 233500);
        QCOMPARE(bytes.left(233000), DataFile::image(table));
        QCOMPARE(bytes.mid(233000), QByteArray(500, 't'));
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(path_).constData(), &st), 0);
        // The mask drops the file type bits; 0640 is the owner's read and write plus the group's
        // read, as set before the save.
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("ludravenique.dat")});
    }

    void writeAllOnEmptyFolder()
    {
        Registros table;
        // init() has removed the file, so there is no old one to take a tail or permissions from.
        QVERIFY(!DataFile(path_).writeAll(table));
        QCOMPARE(readAll(path_), QByteArray(233000, '\0'));
    }

    void directoryInPlaceOfTheFile()
    {
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("ludravenique.dat")));
        Registros table;
        Trastornos file{DataFile(path_)};
        const auto failure = file.open(table);
        QVERIFY(failure.has_value());
        QVERIFY(failure->message.contains(QStringLiteral("ludravenique.dat")));
        // A save after a failed open must report an error as well.
        QVERIFY(file.saveOne(1, filled('n')).has_value());
        const auto error = DataFile(path_).writeAll(table);
        QVERIFY(error.has_value());
        QVERIFY(!error->description.isEmpty());
        QVERIFY(error->message().contains(QStringLiteral("ludravenique.dat")));
        QVERIFY(QFileInfo(path_).isDir());
        // rmdir() succeeds only on an empty folder, so this also shows that the failed saves put
        // nothing inside it.
        QVERIFY(QDir(dir_.path()).rmdir(QStringLiteral("ludravenique.dat")));
    }

    void unsavedImageReadsShortFilesAsZeros()
    {
        writeAll(path_, QByteArray(300, 'q'));
        const fileio::Fd fd = fileio::openRegular(path_, O_RDONLY, 0, nullptr);
        QByteArray image;
        qint64 length = 0;
        QVERIFY(!DataFile::read(fd.get(), path_, image, length));
        // The length is that of the file, not of the image, which is always filled up to 1000
        // records. The 300 bytes are record 1 and 67 bytes of record 2.
        QCOMPARE(length, 300);
        QCOMPARE(image.size(), 233000);
        QCOMPARE(image.left(300), QByteArray(300, 'q'));
        QCOMPARE(image.mid(300), QByteArray(233000 - 300, '\0'));
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
