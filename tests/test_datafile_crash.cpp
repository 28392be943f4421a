// What a crash, a full disk or a folder the user may not write do to the data file:
// the old content stays whole, or the new one is there whole; never a mix.
#include "core/backups.h"
#include "core/datafile.h"
#include "core/fileio.h"
#include "core/trastornos.h"

#include <QHash>
#include <QSet>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

// A bare name: the child resolves it in its current folder, the tests through filePath().
const QString kName = QStringLiteral("ludravenique.dat");

// Fills each record completely with one character, so tables made from different characters differ
// in every record byte and a mixture of two saves cannot look like either.
Registros tableOf(char c)
{
    Registros t;
    for (int n = 1; n <= Registros::kCount; ++n)
        std::fill(t.at(n).data(), t.at(n).data() + Registro::kLength, c);
    return t;
}

// An empty result stands for a file that could not be opened; it equals none of the contents the
// tests expect.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes directly, without DataFile, to prepare a starting state. The file is closed on
// return.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

Registro named(int value)
{
    Registro r;
    const QByteArray text = QByteArray("v") + QByteArray::number(value);
    std::fill(r.data(), r.data() + Registro::kLength, ' ');
    std::copy(text.begin(), text.end(), r.data());
    return r;
}

// What a whole record of the storm holds: its value, or -1 for a record never written (0 for garbage).
int valueOf(const char *record)
{
    if (std::all_of(record, record + Registro::kLength, [](char c) { return c == '\0'; }))
        return -1;
    const QByteArray bytes(record, Registro::kLength);
    const QByteArray text = bytes.trimmed();
    bool ok = false;
    const int value = text.startsWith('v') ? text.mid(1).toInt(&ok) : 0;
    return ok && bytes == QByteArray(named(value).data(), Registro::kLength) ? value : 0;
}

// Saves of one record and of all, as the window makes them, with the unsaved work kept
// around them, until killed; each save that returned is told on the output.
int saveForever(int round)
{
    Trastornos t{DataFile(kName)};
    const auto tRecords = std::make_unique<Registros>();
    if (t.open(*tRecords))
        return 2;
    t.discardOffer();
    for (int i = 1;; ++i) {
        const int value = round * 100000 + i;
        const int n = 1 + (i * 7) % 12;
        auto pending = std::make_unique<Registros>(*tRecords);
        pending->at(n) = named(value);
        pending->at(13) = named(value); // typed and never saved
        (void)t.keepRecovery(*pending, n, true);
        QByteArray said;
        if (i % 5 == 0) {
            const int other = 1 + (n % 12);
            tRecords->at(n) = named(value);
            tRecords->at(other) = named(value);
            if (t.saveAll(*tRecords))
                return 3;
            said = QByteArray::number(n) + ' ' + QByteArray::number(value) + '\n' + QByteArray::number(other) + ' ' +
                   QByteArray::number(value) + '\n';
        } else {
            tRecords->at(n) = named(value);
            if (t.saveOne(n, tRecords->at(n)))
                return 3;
            said = QByteArray::number(n) + ' ' + QByteArray::number(value) + '\n';
        }
        std::fwrite(said.constData(), 1, size_t(said.size()), stdout);
        std::fflush(stdout);
    }
}

// The child's side: writes in the given folder until killed, or once.
int runChild(const QStringList &args)
{
    QDir::setCurrent(args.at(2));
    if (args.at(1).startsWith(QLatin1String("--save-forever=")))
        return saveForever(args.at(1).section(QLatin1Char('='), 1).toInt());
    const DataFile file(kName);
    if (args.at(1) == QLatin1String("--write-forever")) {
        const Registros a = tableOf('a');
        const Registros b = tableOf('b');
        for (unsigned i = 0;; ++i)
            if (file.writeAll(i % 2 ? b : a))
                return 2;
    }
    const Registros n = tableOf('n');
    const fileio::Fd opened = fileio::openRegular(kName, O_RDWR, 0, nullptr);
    const auto error = args.at(1) == QLatin1String("--write-one")
                           ? DataFile::writeRecord(opened.get(), kName, 3, n.at(3))
                           : file.writeAll(n);
    if (error) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message()));
        return 1;
    }
    return 0;
}

} // namespace

class TestDataFileCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileWritingLeavesOldOrNew()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(kName);
        const QByteArray tail("tail beyond the records");
        const QByteArray a = DataFile::image(tableOf('a')) + tail;
        QVERIFY(putFile(path, a));
        const QByteArray b = DataFile::image(tableOf('b')) + tail;

        int sawB = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-forever"), dir.path()});
            QVERIFY(child.waitForStarted());
            QThread::msleep(5 + QRandomGenerator::global()->bounded(60));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());

            const QByteArray now = contentOf(path);
            QVERIFY2(now == a || now == b,
                     qPrintable(QStringLiteral("round %1: torn file of %2 bytes").arg(round).arg(now.size())));
            sawB += now == b;
            // A temporary file left by the kill is never what the program reads.
            Trastornos reader{DataFile(path)};
            reader.setReadOnly(true);
            Registros loaded;
            QVERIFY(!reader.open(loaded));
            QVERIFY(loaded == tableOf('a') || loaded == tableOf('b'));
        }
        QVERIFY2(sawB > 0, "the writer never got to finish a save; the test proves nothing");
    }

    // Killed at any moment of saves of one record and of all, backups and recovery included:
    // the file is whole, every save that returned is in it, and what a save wrote over is
    // in a backup. LUDRAVENIQUE_KILL_ROUNDS asks for a longer storm.
    void killedWhileSavingLosesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(kName);
        QVERIFY(putFile(path, DataFile::image(tableOf('\0'))));
        const int rounds = qEnvironmentVariableIntValue("LUDRAVENIQUE_KILL_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("LUDRAVENIQUE_KILL_ROUNDS")
                               : 20;
        QHash<int, int> lastSaved;          // record → the value of its last save that returned
        QList<QPair<int, int>> overwritten; // record and value a save wrote over, in order
        int saves = 0;
        int torn = 0;
        int lost = 0;
        int lostTyping = 0;
        int unkept = 0;
        for (int round = 1; round <= rounds; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--save-forever=%1").arg(round), dir.path()});
            QVERIFY(child.waitForStarted());
            QThread::msleep(20 + QRandomGenerator::global()->bounded(120));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            const QByteArray output = child.readAllStandardOutput();
            for (const QByteArray &line : output.split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 2)
                    continue;
                const int n = parts.at(0).toInt();
                if (lastSaved.contains(n))
                    overwritten.append({n, lastSaved.value(n)});
                lastSaved[n] = parts.at(1).toInt();
                ++saves;
            }
            const QByteArray now = contentOf(path);
            if (now.size() != DataFile::kImageSize) {
                ++torn;
                continue;
            }
            for (int n = 1; n <= 12; ++n) {
                const int value = valueOf(now.constData() + qint64(n - 1) * Registro::kLength);
                torn += value == 0;
                // A save under way when killed may have reached the disk: newer is fine, older is lost.
                lost += lastSaved.contains(n) && value < lastSaved.value(n);
            }
            // What was typed and never saved is offered by the next opening, once a save came after it.
            if (output.contains('\n')) {
                Trastornos next{DataFile(path)};
                const auto nextRecords = std::make_unique<Registros>();
                QVERIFY(!next.open(*nextRecords));
                const Trastornos::Offer *offer = next.offer();
                lostTyping += !offer || offer->source != Trastornos::Offer::Recovery || !offer->differing.contains(13);
            }
        }
        // Every value a save wrote over, in some backup.
        QSet<QPair<int, int>> kept;
        const QDir backups(dir.filePath(QStringLiteral("ludravenique-respaldos")));
        for (const QString &name : backups.entryList(QDir::Files)) {
            const QByteArray content = contentOf(backups.filePath(name));
            for (int n = 1; n <= 12 && qint64(n) * Registro::kLength <= content.size(); ++n)
                kept.insert({n, valueOf(content.constData() + qint64(n - 1) * Registro::kLength)});
        }
        // Backups are bounded: the newest ones hold the last values written over, whatever came before.
        for (qsizetype i = std::max<qsizetype>(0, overwritten.size() - backups::kKeepLast); i < overwritten.size(); ++i)
            unkept += !kept.contains(overwritten.at(i));
        int inNone = 0;
        for (const auto &value : std::as_const(overwritten))
            inNone += !kept.contains(value);
        qInfo("%d kills, %d saves: %d torn, %d saves lost, %d typings lost; of %lld values written over, %d beyond "
              "the backups' bound and %d of the last %d in no backup",
              rounds, saves, torn, lost, lostTyping, qlonglong(overwritten.size()), inNone, unkept, backups::kKeepLast);
        QVERIFY2(saves > 0, "the writer never got to finish a save; the test proves nothing");
        QCOMPARE(torn, 0);
        QCOMPARE(lost, 0);
        QCOMPARE(lostTyping, 0);
        QCOMPARE(unkept, 0);
    }

    void failingWritesKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("inject");
        // strace's notation: the first call of that name fails with the given error. It works only
        // while DataFile uses these very system calls; with another one nothing would fail, and
        // the check for exit status 1 would say so.
        QTest::newRow("write-all, disk full on the first write") << "--write-all"
                                                                 << "pwrite64:error=ENOSPC:when=1";
        QTest::newRow("write-all, flush to disk fails") << "--write-all"
                                                        << "fsync:error=EIO:when=1";
        // By now the new content has been written; just the step that puts it under the final name
        // is refused.
        QTest::newRow("write-all, rename refused") << "--write-all"
                                                   << "rename:error=EACCES:when=1";
        QTest::newRow("write-one, disk full") << "--write-one"
                                              << "pwrite64:error=ENOSPC:when=1";
        // A record that never reached the disk must not be reported as saved.
        QTest::newRow("write-one, flush to disk fails") << "--write-one"
                                                        << "fsync:error=EIO:when=1";
    }

    void failingWritesKeepTheOldFile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, inject);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QFAIL("strace is needed to inject write errors (Debian package strace)");

        QTemporaryDir dir;
        const QString path = dir.filePath(kName);
        const QByteArray old = DataFile::image(tableOf('o'));
        QVERIFY(putFile(path, old));

        QProcess child;
        // "-f" follows threads and children too. "-qq" and "-o /dev/null" keep strace's own output
        // away, so standard error holds the child's message. strace ends with the status of the
        // program it ran.
        child.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("inject=") + inject,
                             QCoreApplication::applicationFilePath(), mode, dir.path()});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 1); // the failure was reported, not taken for success
        QVERIFY(QString::fromLocal8Bit(child.readAllStandardError()).contains(kName));
        // Whole saves must leave the old bytes and no second visible file. For a single record
        // only the reported failure is checked.
        if (mode == QLatin1String("--write-all")) {
            QCOMPARE(contentOf(path), old);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kName});
        }
    }

    // Killed after the last byte of a save in place but before its mark went: the save is
    // whole, so the next opening clears the mark in silence and offers nothing to undo it.
    void finishedSaveIsNotTakenForTorn()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QFAIL("strace is needed to kill the writer at the right call (Debian package strace)");
        QTemporaryDir dir;
        const QString path = dir.filePath(kName);
        QVERIFY(putFile(path, DataFile::image(tableOf('o'))));
        // A second name keeps the save in place: a rename would split the link.
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("enlace"))).constData()),
                 0);
        QProcess child;
        child.start(strace,
                    {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-e"), QStringLiteral("inject=unlink,unlinkat,removexattr:signal=KILL:when=1"),
                     QCoreApplication::applicationFilePath(), QStringLiteral("--write-all"), dir.path()});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QCOMPARE(contentOf(path), DataFile::image(tableOf('n')));
        QVERIFY(DataFile::tornWrite(path)); // the kill came before the mark went

        Trastornos t{DataFile(path)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        QVERIFY2(!t.offer(), t.offer() ? qPrintable(t.offer()->message(*tRecords)) : "");
        QVERIFY(!DataFile::tornWrite(path));
        QCOMPARE(*tRecords, tableOf('n'));
    }

    void realFullDisk()
    {
        QTemporaryDir dir;
        // Mounted over the temporary folder, so the files made from here on live on this 1 MiB
        // disk.
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("this machine does not allow mounting a small tmpfs; the injected errors above stand in");
        const QString path = dir.filePath(kName);
        const QByteArray old = DataFile::image(tableOf('o'));
        {
            // The data file goes first, while there is room for it.
            QVERIFY(putFile(path, old));
            QFile filler(dir.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // Flushing after each block makes the full disk show at once instead of hiding in
            // QFile's buffer. The filler stays on the disk after it is closed.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const auto error = DataFile(path).writeAll(tableOf('n'));
        QVERIFY(error.has_value());
        QCOMPARE(contentOf(path), old);
        ::umount(QFile::encodeName(dir.path()).constData());
    }

    void folderTheUserMayNotWrite()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run the writer as another user");
        const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        QVERIFY(!runuser.isEmpty());
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-ro-XXXXXX"));
        // QTemporaryDir makes a folder private to its owner. Others may now read and enter it, but
        // not write, which is the case under test.
        QVERIFY(QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                       QFile::ExeGroup));
        const QString path = base.filePath(kName);
        const QByteArray old = DataFile::image(tableOf('o'));
        QVERIFY(putFile(path, old));
        // The program itself must be reachable by that user.
        const QString exe = base.filePath(QStringLiteral("writer"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));

        // Here both modes must leave the content untouched, since neither may change the file or
        // its folder.
        for (const char *mode : {"--write-all", "--write-one"}) {
            QProcess child;
            child.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), exe,
                                  QString::fromLatin1(mode), base.path()});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 1);
            QCOMPARE(contentOf(path), old);
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 &&
        (args.at(1).startsWith(QLatin1String("--write")) || args.at(1).startsWith(QLatin1String("--save-forever="))))
        return runChild(args);
    TestDataFileCrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_datafile_crash.moc"
