// What the program does with data files a user did not expect, or set up to
// do harm: it opens and replaces only regular files, follows links to the
// real file, keeps owners, modes and hard links, and never holds a huge file
// in memory; the files it keeps beside the data file are held to the same rules.
#include "core/backups.h"
#include "core/datafile.h"
#include "core/errnotext.h"
#include "core/filestorage.h"
#include "core/recoveryfile.h"
#include "core/trastornos.h"
#include "datafixtures.h"
#include "sessionwait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace fixtures;

namespace
{

// Puts awkward files at the data file's name or beside it, opens and saves through Trastornos,
// DataFile or FileSession, and compares what is then on the disk with what was there before.
// init() gives each test and each row of test data a fresh folder, path and StateHome, so no row
// meets the files of another. Most images are filled with a single letter, usually 'o' for the old
// content and 'n' for the new, so one comparison tells which was written. Opening and saving
// return an empty optional on success, so success reads as a negation.
const QString kName = QStringLiteral("ludravenique.dat");

// Records count from 1 and record n starts at (n - 1) × kLength: with 233 bytes each, record 3
// covers bytes 466 to 698. The image is taken by value, so the caller's own stays as it was.
QByteArray withRecordOf(QByteArray image, int n, char c)
{
    image.replace(qsizetype(n - 1) * Registro::kLength, Registro::kLength, QByteArray(Registro::kLength, c));
    return image;
}

// The target is stored as given and need not exist, which lets a test build loops. A relative
// target is resolved from the folder of the link, not from the current folder.
bool symlinkTo(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(kName);
        // Plain assignment would build the new StateHome while the old one still stands: the new
        // one would note the old one's state as the one to restore, and the old one would then
        // undo the new.
        state_.reset(); // the previous one first: each puts back what it found
        state_ = std::make_unique<StateHome>();
    }

    // Runs after a failed test too. An alarm left pending would kill the process in the middle of
    // a later test.
    void cleanup() { ::alarm(0); }

    // Something else under each name the program keeps beside the data file: it
    // opens, offers nothing it cannot trust, saves, and says what it could not keep.
    void hostileSideFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("warned"); // told at opening that a save was torn
        QTest::addColumn<QString>("notice");
        // Each kind is awkward in its own way: a FIFO blocks the reader until somebody writes,
        // /dev/zero has no end, a folder cannot be read as a file, and the huge one is a regular
        // file of 40 GiB.
        for (const char *kind : {"fifo", "zero", "folder", "huge"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::addRow("lock note: %s", kind) << "lock" << k << false << QString();
            // Of these kinds only the huge one is a regular file, so it alone counts as a mark
            // left by a torn save and brings the warning.
            QTest::addRow("torn-save mark: %s", kind) << "mark" << k << (k == QLatin1String("huge")) << QString();
            QTest::addRow("recovery file: %s", kind) << "recovery" << k << false << QString();
            QTest::addRow("recovery file of earlier versions: %s", kind) << "old recovery" << k << false << QString();
            QTest::addRow("newest backup: %s", kind) << "backup" << k << false << QString();
        }
        for (const char *kind : {"fifo", "zero", "file", "link"})
            QTest::addRow("backups folder: %s", kind)
                << "folder" << QString::fromLatin1(kind) << false << QStringLiteral("no se pudo guardar el respaldo");
    }

    void hostileSideFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, warned);
        QFETCH(QString, notice);
        ::alarm(120); // a freeze ends the test instead of hanging it
        QVERIFY(putFile(path_, imageOf('o')));
        const QString backupsFolder = dir_->filePath(QStringLiteral("ludravenique-respaldos"));
        QString where;
        if (name == QLatin1String("lock")) {
            where = path_ + QStringLiteral(".lock");
        } else if (name == QLatin1String("mark")) {
            where = path_ + QStringLiteral(".escribiendo");
        } else if (name == QLatin1String("recovery")) {
            QVERIFY(QDir().mkpath(recovery::folder()));
            where = recovery::pathFor(path_);
        } else if (name == QLatin1String("old recovery")) {
            where = recovery::oldPathFor(path_);
        } else if (name == QLatin1String("backup")) {
            // The folder must exist before something can be put in it. The year 2999 in the name
            // makes that entry the newest backup, ahead of the one the save creates.
            QVERIFY(QDir().mkpath(backupsFolder));
            where = backupsFolder + QStringLiteral("/ludravenique-2999-01-01_00-00-00.000Z.dat");
        } else {
            where = backupsFolder;
        }
        const QByteArray native = QFile::encodeName(where);
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(symlinkTo(QStringLiteral("/dev/zero"), where));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(where));
        } else if (kind == QLatin1String("link")) {
            // The link leads to a real, empty folder, where backups written through it would go
            // unnoticed; the listing of that folder further down has to stay empty.
            QVERIFY(symlinkTo(elsewhere.path(), where));
        } else if (kind == QLatin1String("file")) {
            QVERIFY(putFile(where, "no es una carpeta"));
        } else {
            QFile huge(where);
            // resize() extends the file with a hole, so it takes next to no disk space where
            // sparse files are supported. The LL is needed because 40 << 30 does not fit in an
            // int.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(40LL << 30));
        }

        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        QCOMPARE(t.registros(), *tableOf('o'));
        QCOMPARE(t.offer() != nullptr, warned);
        if (warned) {
            QCOMPARE(t.offer()->source, Trastornos::Offer::TornWarning);
            t.discardOffer();
        }
        t.registros() = *tableOf('n');
        // A backup that cannot be kept does not make the save fail: no error comes back, and the
        // trouble is told through takeNotice() instead.
        const auto error = t.saveAll();
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(contentOf(path_), imageOf('n'));
        const QString told = t.takeNotice();
        if (notice.isEmpty()) {
            QVERIFY2(told.isEmpty(), qPrintable(told));
            // The records before the save are in a backup of the program's own.
            const QStringList kept = backups::list(path_);
            QVERIFY(
                std::any_of(kept.begin(), kept.end(), [](const QString &b) { return contentOf(b) == imageOf('o'); }));
        } else {
            QVERIFY2(told.contains(notice, Qt::CaseInsensitive) && told.contains(QStringLiteral("Causa:")),
                     qPrintable(told));
            t.registros() = *tableOf('m');
            QVERIFY(!t.saveAll());
            QVERIFY(t.takeNotice().isEmpty()); // said once
            QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        }
        // Closed first, so the check below also covers what closing does to the side files. It
        // asks that the obstacle still exists and has not become a regular file, which is why the
        // rows with regular files are left out.
        t.close();
        // What is not a file of the program's own is left where it was.
        if (kind != QLatin1String("huge") && kind != QLatin1String("file") && name != QLatin1String("lock"))
            QVERIFY2(lstatOf(where).st_mode != 0 && !S_ISREG(lstatOf(where).st_mode), qPrintable(where));
    }

    void refusedAtOpening_data()
    {
        // The second column is a piece of the message that names what was found, so a row passes
        // only if the program recognised the kind of file.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("FIFO") << "fifo"
                              << "tubería con nombre";
        QTest::newRow("device node behind a link") << "device"
                                                   << "un dispositivo";
        QTest::newRow("link loop") << "loop"
                                   << "enlaces simbólicos encadenados";
        QTest::newRow("directory") << "directory"
                                   << "una carpeta";
    }

    void refusedAtOpening()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QByteArray native = QFile::encodeName(path_);
        const QString device = dir_->filePath(QStringLiteral("device"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // A node of the null device of our own where allowed; the system's otherwise.
            const bool own = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
            // Making a device node needs privileges, hence the fallback to the system's own;
            // makedev(1, 3) is the null device on Linux. The name is a link either way, so the
            // refusal has to come from the target.
            QVERIFY(symlinkTo(own ? device : QStringLiteral("/dev/null"), path_));
        } else if (kind == QLatin1String("loop")) {
            // The two links point to each other, so following the data file's name reaches no file
            // and the system gives up with ELOOP.
            QVERIFY(symlinkTo(dir_->filePath(QStringLiteral("b")), dir_->filePath(QStringLiteral("a"))));
            QVERIFY(symlinkTo(dir_->filePath(QStringLiteral("a")), dir_->filePath(QStringLiteral("b"))));
            QVERIFY(symlinkTo(dir_->filePath(QStringLiteral("a")), path_));
        } else {
            QVERIFY(QDir(dir_->path()).mkdir(kName));
        }
        // QDir::System brings in FIFOs, device nodes and links that lead nowhere. Without it the
        // listing would leave out the very entries this test is about.
        const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

        Trastornos t{DataFile(path_)};
        const auto failure = t.open(); // returns at once: nothing blocks
        QVERIFY(failure.has_value());
        QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
        // Nothing was loaded, so the message must not claim that evaluations remain in memory.
        QVERIFY(!failure->message.contains(QStringLiteral("siguen en la memoria")));
        QVERIFY(!t.isOpen());
        // Neither operation touches it, nor replaces it with a file of its own.
        const DataFile file(path_);
        // Both writes run while the list is being made, so the second meets whatever the first
        // left behind.
        for (const auto &error : {file.writeOne(*tableOf('n'), 1), file.writeAll(*tableOf('n'))}) {
            QVERIFY(error.has_value());
            QVERIFY2(error->message().contains(said), qPrintable(error->message()));
        }
        QByteArray image;
        QVERIFY(file.readImage(image).has_value());
        QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
        // lstat describes a link itself and not its target, so a link replaced by a regular file
        // of the same name shows up here. For the loop the first of its two links is examined, for
        // the other kinds the data file's own name.
        const struct stat after =
            lstatOf(kind == QLatin1String("device") || kind == QLatin1String("loop")
                        ? dir_->filePath(kind == QLatin1String("loop") ? QStringLiteral("a") : kName)
                        : path_);
        if (kind == QLatin1String("fifo"))
            QVERIFY(S_ISFIFO(after.st_mode));
        else if (kind == QLatin1String("directory"))
            QVERIFY(S_ISDIR(after.st_mode));
        else
            QVERIFY(S_ISLNK(after.st_mode));
    }

    // A document of another kind given as the data file is neither loaded nor replaced.
    void otherKindsOfFileAreNotLoaded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        QTest::newRow("PDF") << QByteArrayLiteral("%PDF-1.7\n") + QByteArray(5000, 'p')
                             << QStringLiteral("parece un documento PDF");
        // QByteArrayLiteral takes the length from the literal, so the zero bytes stay in. Building
        // from a plain C string would stop at the first of them, after five bytes.
        QTest::newRow("ODF document") << QByteArrayLiteral("PK\x03\x04\x14\0\0\0mimetype")
                                      << QStringLiteral("parece un archivo ZIP");
        QByteArray csv = "Archivo;Registro;Nombre;Edad\r\n";
        // Whole lines are added until there are at least 4714 bytes; left() then cuts to exactly
        // that, which may end inside a line.
        for (int n = 1; csv.size() < 4714; ++n)
            csv += "ludravenique.dat;" + QByteArray::number(n) + ";Ana;7\r\n";
        QTest::newRow("CSV copied over it") << csv.left(4714) << QStringLiteral("parece un texto con líneas");
        QTest::newRow("text with the UTF-8 mark")
            << QByteArrayLiteral("\xEF\xBB\xBFNombre;Edad\r\n") << QStringLiteral("marca de UTF-8");
    }

    void otherKindsOfFileAreNotLoaded()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        QVERIFY(putFile(path_, content));
        Trastornos t{DataFile(path_)};
        const auto failure = t.open();
        QVERIFY(failure.has_value());
        QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
        QVERIFY(failure->message.contains(QStringLiteral("No se ha cargado ninguna evaluación")));
        QVERIFY(!t.isOpen());
        // Record 1 is still blank: none of the refused content got into it.
        QCOMPARE(t.registros().at(1), Registro());
        QCOMPARE(contentOf(path_), content);
    }

    // Files of the old program may end inside a record: opened as ever, with a word; the
    // observations' own line breaks are no text, whatever record holds them.
    void lastRecordCutShortOpensWithAWord()
    {
        // With 233 bytes a record, 3 × 233 + 100 = 799: three whole records and the first 100
        // bytes of the fourth. The notice has to name both 799 and record 4.
        QByteArray content = imageOf(' ').left(3 * Registro::kLength + 100);
        // Four bytes replace four, so the length stays 799. The line breaks go into each whole
        // record, in the pieces starting at bytes 120, 353 and 586.
        for (int n = 1; n <= 3; ++n)
            content.replace(qsizetype(n - 1) * Registro::kLength + 120, 4, "a\r\nb");
        QVERIFY(putFile(path_, content));
        Trastornos t{DataFile(path_)};
        const auto failure = t.open();
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
        const QString notice = t.takeNotice();
        QVERIFY2(notice.contains(QStringLiteral("El último registro")) && notice.contains(QStringLiteral("799")) &&
                     notice.contains(QStringLiteral("registro 4")),
                 qPrintable(notice));
        QCOMPARE(QByteArray(t.registros().at(4).data(), 100), content.mid(3 * Registro::kLength));
        // The missing 133 bytes of record 4 are zeros in memory, while the file itself is not
        // padded by opening it.
        QCOMPARE(QByteArray(t.registros().at(4).data() + 100, Registro::kLength - 100),
                 QByteArray(Registro::kLength - 100, '\0'));
        QCOMPARE(contentOf(path_), content);
    }

    // Whoever the file's access list lets in by name keeps their access after a save of all.
    void accessListSurvivesASaveOfAll()
    {
        QVERIFY(putFile(path_, imageOf('o')));
        // Owner rw, user 1234 rw, owning group none, mask rw, others none.
        QByteArray acl;
        // An entry is 8 bytes: a 16-bit tag, 16-bit permissions and a 32-bit id. With the 4-byte
        // version in front, five entries make 44 bytes, well within the 256 read back below.
        const auto put = [&acl](quint16 tag, quint16 perm, quint32 id) {
            acl.append(reinterpret_cast<const char *>(&tag), 2);
            acl.append(reinterpret_cast<const char *>(&perm), 2);
            acl.append(reinterpret_cast<const char *>(&id), 4);
        };
        const quint32 version = 2;
        acl.append(reinterpret_cast<const char *>(&version), 4);
        // Permission 6 is read and write, and -1 fills the id of entries that name nobody. Linux
        // accepts the entries in this order: owner, named users, group, mask, others.
        put(0x01, 6, quint32(-1));
        put(0x02, 6, 1234);
        put(0x04, 0, quint32(-1));
        put(0x10, 6, quint32(-1));
        put(0x20, 0, quint32(-1));
        const QByteArray native = QFile::encodeName(path_);
        if (::setxattr(native.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP("this file system keeps no access lists");
        // Read after the list is set, because the mask then takes the place of the group bits:
        // owner rw, mask rw and others none give 0660.
        const mode_t mode = lstatOf(path_).st_mode & 07777;
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        t.registros() = *tableOf('n');
        QVERIFY(!t.saveAll());
        QCOMPARE(contentOf(path_), imageOf('n'));
        char kept[256];
        const ssize_t n = ::getxattr(native.constData(), "system.posix_acl_access", kept, sizeof kept);
        QVERIFY2(n > 0, "the access list is gone");
        // A file newly made for the save would not have this list by itself, so it has to be
        // carried over byte for byte.
        QCOMPARE(QByteArray(kept, int(n)), acl);
        QCOMPARE(lstatOf(path_).st_mode & 07777, mode);
    }

    // A data file moved, deleted or replaced while open is never written under its name as
    // a file of one record; the evaluations wait in the program, and a save of all puts them back.
    void fileThatLeftItsNameIsNotWrittenThere_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("moved") << "moved";
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("another file in its place") << "replaced";
    }

    void fileThatLeftItsNameIsNotWrittenThere()
    {
        QFETCH(QString, how);
        QVERIFY(putFile(path_, imageOf('o')));
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        const QString moved = dir_->filePath(QStringLiteral("movido.dat"));
        if (how == QLatin1String("moved"))
            QVERIFY(QFile::rename(path_, moved));
        else if (how == QLatin1String("deleted"))
            QVERIFY(QFile::remove(path_));
        else {
            QVERIFY(QFile::rename(path_, moved));
            // The newcomer is filled with 'x', so a write to it would show, as would a write that
            // followed the old file to its new name.
            QVERIFY(putFile(path_, imageOf('x')));
        }
        const QByteArray there = contentOf(path_);
        t.registros().at(3) = tableOf('n')->at(3);
        // Writing one record under a missing name would create a file with little else in it. The
        // save has to notice that the name no longer leads to the file it opened, and answer
        // ESTALE.
        const auto error = t.saveOne(3);
        QVERIFY(error.has_value());
        QCOMPARE(error->error, ESTALE);
        QVERIFY2(error->message().contains(QStringLiteral("ya no está con ese nombre")), qPrintable(error->message()));
        QCOMPARE(QFile::exists(path_), how == QLatin1String("replaced"));
        QCOMPARE(contentOf(path_), there);
        if (how != QLatin1String("deleted"))
            QCOMPARE(contentOf(moved), imageOf('o'));
        // All of them under the name: the whole file again.
        QVERIFY(!t.saveAll());
        // Record 3 stayed changed in memory after the refused save, so the file is all 'o' but for
        // bytes 466 to 698. In the replaced case this takes the place of the 'x' content.
        QCOMPARE(contentOf(path_), withRecordOf(imageOf('o'), 3, 'n'));
    }

    // Evaluations stored in a file that left its name are stored nowhere the
    // program can reach: they count as unsaved, whether the file was moved or
    // another file of the same folder took its name.
    void storedEvaluationsOfAFileThatLeftItsNameAreUnsaved_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("moved") << false;
        QTest::newRow("another file in its place") << true;
    }

    void storedEvaluationsOfAFileThatLeftItsNameAreUnsaved()
    {
        QFETCH(bool, replaced);
        QVERIFY(putFile(path_, imageOf('o')));
        FileSession store{DataFile(path_)};
        QVERIFY(!openNow(store));
        QVERIFY(!store.hasUnsaved());
        QVERIFY(QFile::rename(path_, dir_->filePath(QStringLiteral("movido.dat"))));
        // The newcomer has the same content as the opened file, so comparing contents would find
        // nothing amiss: what counts is which file it is.
        if (replaced)
            QVERIFY(putFile(path_, imageOf('o')));
        // Nothing was edited since opening; the lost name alone makes the evaluations unsaved.
        QVERIFY(store.hasUnsaved());
        store.close();
    }

    void linkChainIsFollowedToTheRealFile()
    {
        const QString real = dir_->filePath(QStringLiteral("real.dat"));
        const QString mid = dir_->filePath(QStringLiteral("mid"));
        QVERIFY(putFile(real, imageOf('r')));
        // Both targets are relative to the folder the links are in, so the chain runs from the
        // data file's name through mid to real.dat.
        QVERIFY(symlinkTo(QStringLiteral("real.dat"), mid));
        QVERIFY(symlinkTo(QStringLiteral("mid"), path_));

        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        QCOMPARE(t.dataFile().fileName(), QFileInfo(real).canonicalFilePath());
        // The lock sits beside the real file, where every name of it leads.
        QVERIFY(QFile::exists(real + QStringLiteral(".lock")));
        QVERIFY(!QFile::exists(path_ + QStringLiteral(".lock")));
        t.registros().at(1) = tableOf('1')->at(1);
        QVERIFY(!t.saveOne(1));
        QCOMPARE(contentOf(real).left(233), QByteArray(233, '1'));
        t.registros() = *tableOf('a');
        QVERIFY(!t.saveAll());
        QCOMPARE(contentOf(real), imageOf('a'));
        // A save that renamed a new file over either name would have turned that link into a
        // regular file and left real.dat with its old records.
        QVERIFY(S_ISLNK(lstatOf(mid).st_mode));
        QVERIFY(S_ISLNK(lstatOf(path_).st_mode));
    }

    void twoLinksToOneFileShareOneLock()
    {
        QTemporaryDir other;
        const QString shared = other.filePath(QStringLiteral("compartido.dat"));
        QVERIFY(putFile(shared, imageOf('s')));
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("a")) && QDir(dir_->path()).mkdir(QStringLiteral("b")));
        QVERIFY(symlinkTo(shared, dir_->filePath(QStringLiteral("a/") + kName)));
        QVERIFY(symlinkTo(shared, dir_->filePath(QStringLiteral("b/") + kName)));
        Trastornos first{DataFile(dir_->filePath(QStringLiteral("a/") + kName))};
        Trastornos second{DataFile(dir_->filePath(QStringLiteral("b/") + kName))};
        QVERIFY(!first.open());
        // The first object still holds the file. Both live in this one process and use different
        // folders, so the lock has to go by the real file and hold between two objects as well as
        // between two programs.
        const auto failure = second.open();
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind, Trastornos::OpenFailure::InUse);
        QVERIFY(failure->message.contains(QStringLiteral("Otra copia")));
    }

    void hardLinkStaysOneFile()
    {
        const QString other = dir_->filePath(QStringLiteral("otro-nombre.dat"));
        QVERIFY(putFile(path_, imageOf('o')));
        QCOMPARE(::link(QFile::encodeName(path_).constData(), QFile::encodeName(other).constData()), 0);
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        t.registros() = *tableOf('n');
        QVERIFY(!t.saveAll());
        // Renaming a new file over the name would leave the other name with the old file: a link
        // count of 1 and 'o' as its content. A count of 2 and 'n' under the other name show that
        // the same file was written.
        QCOMPARE(lstatOf(path_).st_nlink, nlink_t(2));
        QCOMPARE(contentOf(other), imageOf('n'));
        // Written in place, the file is no longer marked as being written, and the old content is in a backup.
        QVERIFY(!DataFile::tornWrite(t.dataFile().fileName()));
        QCOMPARE(QDir(dir_->filePath(QStringLiteral("ludravenique-respaldos"))).entryList(QDir::Files).size(), 1);
    }

    void sharedFileOfAnotherOwnerKeepsOwnerGroupAndMode()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give the file to another user and group");
        QVERIFY(putFile(path_, imageOf('o')));
        // A new file made by root would belong to root, so user 1, group 100 and mode 0664 survive
        // only if the save keeps the file or hands them on.
        QCOMPARE(::chown(QFile::encodeName(path_).constData(), 1, 100), 0);
        QCOMPARE(::chmod(QFile::encodeName(path_).constData(), 0664), 0);
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        t.registros() = *tableOf('n');
        QVERIFY(!t.saveAll());
        const struct stat st = lstatOf(path_);
        QCOMPARE(st.st_uid, uid_t(1));
        QCOMPARE(st.st_gid, gid_t(100));
        QCOMPARE(st.st_mode & 07777, mode_t(0664));
        QCOMPARE(contentOf(path_), imageOf('n'));
    }

    // The user saving may neither give a new file away nor create one: the file is written in place.
    void writtenInPlaceWhereARenameCannotKeepTheFile_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("mode");
        // Mode 0664 lets the group write the file, and the folder takes new ones, but giving a new
        // file to user 1 needs privileges that the saving user lacks.
        QTest::newRow("file of another owner, shared with the group") << true << 1u << 0664u;
        // Here the saving user owns the file and may write it, but the folder is root's with mode
        // 0755, so no entry can be added or renamed in it.
        QTest::newRow("folder that takes no new file") << false << 65534u << 0600u;
    }

    void writtenInPlaceWhereARenameCannotKeepTheFile()
    {
        QFETCH(bool, folderWritable);
        QFETCH(uint, owner);
        QFETCH(uint, mode);
        if (::geteuid() != 0)
            QSKIP("needs root to set up files of other users and run the save as nobody");
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-hostil-XXXXXX"));
        const QString data = base.filePath(QStringLiteral("datos"));
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("datos")));
        // QTemporaryDir makes its folder with mode 0700; without this the other user could not
        // reach anything inside.
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(data).constData(), folderWritable ? 0777 : 0755), 0);
        const QString path = data + QStringLiteral("/") + kName;
        // The five bytes past the records must come through the save unchanged.
        const QByteArray old = imageOf('o') + QByteArray("resto");
        QVERIFY(putFile(path, old));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);

        QByteArray output;
        QCOMPARE(runAsNobody(base.path(), {QStringLiteral("--save-all"), path, QStringLiteral("n")}, &output), 0);
        const struct stat st = lstatOf(path);
        QCOMPARE(st.st_uid, uid_t(owner));
        QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(st.st_mode & 07777, mode_t(mode));
        QCOMPARE(contentOf(path), imageOf('n') + QByteArray("resto"));
        QVERIFY(!DataFile::tornWrite(path));
        // A backup where the folder takes one.
        const QStringList kept = QDir(data + QStringLiteral("/ludravenique-respaldos")).entryList(QDir::Files);
        // The backups folder sits beside the data file, so it cannot be created where the folder
        // takes no new entry; the save succeeds without it.
        QCOMPARE(kept.size(), folderWritable ? 1 : 0);
    }

    void sparseFileOfFortyGigabytes()
    {
        constexpr qint64 kSize = 40LL << 30;
        {
            QFile f(path_);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(imageOf('o')) == DataFile::kImageSize);
            // Three bytes short of 40 GiB, which FIN then fills: the size comes to exactly kSize,
            // with the marker at the very end behind a hole. Leaving the block closes the file
            // before the program opens it.
            QVERIFY(f.resize(kSize - 3));
            QVERIFY(f.seek(kSize - 3));
            QCOMPARE(f.write("FIN"), qint64(3));
        }
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        t.registros() = *tableOf('n');
        QVERIFY(!t.saveAll()); // no std::bad_alloc, no 40 GiB on the disk
        const struct stat st = lstatOf(path_);
        QCOMPARE(qint64(st.st_size), kSize);
        // st_blocks counts units of 512 bytes. The limit of 64 MiB is far above what the records
        // need and far below the 40 GiB that writing the holes out as zeros would take.
        QVERIFY2(qint64(st.st_blocks) * 512 < (64LL << 20), "the holes were filled in");
        QFile f(path_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(DataFile::kImageSize), imageOf('n'));
        QVERIFY(f.seek(kSize - 3));
        QCOMPARE(f.read(3), QByteArray("FIN"));
        // The backup holds the records only.
        const QDir backups(dir_->filePath(QStringLiteral("ludravenique-respaldos")));
        const QStringList kept = backups.entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(contentOf(backups.filePath(kept.first())), imageOf('o'));
    }

    void causesInSpanishOnAnyMachine()
    {
        // The tests run where a Spanish locale may be missing: these texts are the program's own.
        // Every number the system knows, and one it does not ("Unknown error 4000").
        QList<int> numbers{4000};
        // Linux numbers its errors up to 133 with a few gaps, and the gaps need a text of the
        // program's own as well.
        for (int err = 1; err <= 133; ++err)
            numbers << err;
        for (int err : numbers) {
            const QString text = errnoText(err);
            // strerror() gives the system's text, so an equal one would mean that it was merely
            // passed on.
            QVERIFY2(!text.isEmpty() && text != QString::fromLocal8Bit(std::strerror(err)), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("Unknown")), qPrintable(text));
        }
        QVERIFY(errnoText(ENOTDIR).contains(QStringLiteral("debería ser una carpeta es un archivo")));
        QVERIFY(errnoText(EEXIST).contains(QStringLiteral("ya hay un archivo, una carpeta o un enlace")));
        // The operation ends in "de" and meets "el archivo de datos" in the message; Spanish
        // contracts the two to "del", which the check looks for.
        const FileError error{path_, QStringLiteral("crear una copia nueva de"), errnoText(ENOSPC)};
        QVERIFY2(error.message().contains(QStringLiteral("crear una copia nueva del archivo de datos")),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("el disco está lleno")));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    // Declared last, so it is destroyed first, while the folder still exists.
    std::unique_ptr<StateHome> state_;
};

int main(int argc, char *argv[])
{
    return testMain<TestHostile>(argc, argv);
}
#include "test_hostile.moc"
