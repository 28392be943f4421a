// Who may open a data file: the lock on the file itself decides, whatever
// name, folder or hard link leads to it; the note beside it only says who
// holds it, a note nobody holds never locks anyone out, and a refusal says
// whose the lock is only when that can be told for sure.
#include "core/datalock.h"
#include "core/fileio.h"
#include "core/trastornos.h"
#include "datafixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

using namespace fixtures;

namespace
{

// The strace test also searches the traced calls for this name, so the data file has to carry it
// in each test that reaches that search.
const QString kName = QStringLiteral("ludravenique.dat");

// Child role of this same program: it takes a folder, not a path, and tries to open the data file
// in it once. The parent reads the result from the exit code, 0 for opened and 2 for refused, and
// the reason from standard error.
int openChild(const QString &folder)
{
    Trastornos t(DataFile(folder + QStringLiteral("/") + kName));
    const auto tRecords = std::make_unique<Registros>();
    if (const auto failure = t.open(*tRecords)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 2;
    }
    return 0;
}

// Holds the file open until its input closes, as a copy of the program at work would.
int holdChild(const QString &path)
{
    Trastornos t{DataFile(path)};
    const auto tRecords = std::make_unique<Registros>();
    if (const auto failure = t.open(*tRecords)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 2;
    }
    // The parent waits for this word. It is printed only after the open has succeeded, so whoever
    // reads it knows that the file is held by now.
    std::printf("ready\n");
    // Standard output is a pipe here and therefore fully buffered: without the flush the word
    // would stay in this process and the parent would wait in vain.
    std::fflush(stdout);
    std::string line;
    // Blocks until a line or the end of input arrives. Closing the write channel in the parent is
    // thus enough for an orderly exit, in which t is destroyed before the process ends.
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class TestDataLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The folder is new and empty, so path_
    // names a file that does not exist until the test or an open creates it.
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes the previous
        // folder with all its files.
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(kName);
        lock_ = path_ + QStringLiteral(".lock");
        state_.reset(); // the previous one first: each puts back what it found
        state_ = std::make_unique<StateHome>();
    }

    // Runs after each row, also when a check failed halfway. The two processes are members and
    // outlive the row: one left running could not be started again by the next row and would go on
    // holding its file.
    void cleanup()
    {
        for (QProcess *p : {&sleeper_, &holder_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                // Waits for the real end of the process, since its locks go only when the kernel
                // has closed its descriptors.
                p->waitForFinished();
            }
            p->setProcessEnvironment(QProcessEnvironment::systemEnvironment()); // as a test may have changed it
        }
    }

    // A note has three lines: process number, program name, computer name. SLEEPER and HOLDER
    // stand for process numbers known only at run time; lockFound() puts the real ones in. The
    // said and notSaid lists matter only in rows where the open is refused.
    void lockFound_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("held"); // another copy holds the file itself
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("notSaid");
        // Third line of a note written on this computer. Rows with this line can be compared with
        // local processes, while otro-equipo stands for a computer whose processes cannot be
        // looked up here.
        const QString here = QSysInfo::machineHostName() + QStringLiteral("\n");
        const QStringList none;
        QTest::newRow("empty note (a power cut)") << QString() << false << true << none << none;
        QTest::newRow("garbage") << QStringLiteral("\x01\x02 no es un bloqueo") << false << true << none << none;
        QTest::newRow("owner gone") << QStringLiteral("999999\nludravenique\n") + here << false << true << none << none;
        QTest::newRow("live unrelated process")
            << QStringLiteral("SLEEPER\nsleep\n") + here << false << true << none << none;
        // Process 1 exists on every running Linux system, so a test of whether the number is alive
        // would say yes. The file must open all the same, as nobody holds it.
        QTest::newRow("process 1") << QStringLiteral("1\nludravenique\n") + here << false << true << none << none;
        QTest::newRow("another computer, nobody holding")
            << QStringLiteral("4321\nludravenique\notro-equipo\n") << false << true << none << none;
        // With held set, an empty note means that the one the holder wrote itself is left in
        // place. Only then may the message give the holder's process number.
        QTest::newRow("held, its own note")
            << QString() << true << false << QStringList{QStringLiteral("Otra copia del programa (proceso HOLDER)")}
            << none;
        // The file is held, but the note names the sleep process, which is alive and is not the
        // holder. The refusal must say that a copy is at work and must not mention any process.
        QTest::newRow("held, note naming a reused number")
            << QStringLiteral("SLEEPER\nsleep\n") + here << true << false
            << QStringList{QStringLiteral("Otra copia del programa ya está trabajando")}
            << QStringList{QStringLiteral("proceso")};
        // The number cannot be checked from here, so the message has to give the computer's name
        // along with it.
        QTest::newRow("held from another computer")
            << QStringLiteral("4321\nludravenique\notro-equipo\n") << true << false
            << QStringList{QStringLiteral("«otro-equipo»"), QStringLiteral("4321")} << none;
    }

    // Each row prepares the note and, if asked, a real holder in another process, then opens the
    // file here. No data file is written beforehand, so the rows without a holder also show that a
    // missing file can be opened.
    void lockFound()
    {
        QFETCH(QString, note);
        QFETCH(bool, held);
        QFETCH(bool, opens);
        QFETCH(QStringList, said);
        QFETCH(QStringList, notSaid);
        // Started in every row, though few use it: it supplies the number of a process that is
        // certainly alive and is not this program.
        sleeper_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper_.waitForStarted());
        note.replace(QStringLiteral("SLEEPER"), QString::number(sleeper_.processId()));
        if (held)
            QVERIFY(startHolder(path_));
        // Comes after the holder has started, so that the prepared note replaces the holder's own.
        // Without a holder the note is written even when empty, which gives the zero-length file
        // of the first row.
        if (!held || !note.isEmpty())
            QVERIFY(putFile(lock_, note.toUtf8()));
        // The holder's number exists only after startHolder(). In rows without a holder the list
        // is empty and nothing is replaced.
        for (QString &part : said)
            part.replace(QStringLiteral("HOLDER"), QString::number(holder_.processId()));

        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        const auto failure = t.open(*tRecords);
        QCOMPARE(!failure.has_value(), opens);
        if (!opens) {
            QCOMPARE(failure->kind, Trastornos::OpenFailure::InUse);
            for (const QString &part : said)
                QVERIFY2(failure->message.contains(part), qPrintable(failure->message));
            for (const QString &part : notSaid)
                QVERIFY2(!failure->message.contains(part), qPrintable(failure->message));
            return;
        }
        // Our own note now, removed again on closing.
        QVERIFY(contentOf(lock_).startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + '\n')));
        t.close();
        QVERIFY(!QFile::exists(lock_));
    }

    // The text in the column picks the branch in the test below; in each row the second open must
    // be refused while the first copy is open.
    void twoCopiesThroughOneFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hard links in two folders") << "hard link";
        QTest::newRow("the same name, after the first saved all") << "after save";
        QTest::newRow("the same name, without a note") << "no note";
        // Anyone who may read the file can hold a read lock on it: no copy of the program, and no reason to refuse.
        QTest::newRow("a reader holding a read lock all along") << "reader";
    }

    // Both copies live in this one process and the second must still be refused. Locks taken with
    // F_OFD_SETLK belong to the open file description and not to the process, so two descriptors
    // conflict even here, which classic fcntl locks would not do.
    void twoCopiesThroughOneFile()
    {
        QFETCH(QString, how);
        QVERIFY(putFile(path_, imageOf('o')));
        QString second = path_;
        // The second name lies in another folder, so the note beside the first name is not beside
        // this one. Only the inode is common to both, and the lock on it has to decide.
        if (how == QLatin1String("hard link")) {
            QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("otra")));
            second = dir_->filePath(QStringLiteral("otra/") + kName);
            QCOMPARE(::link(QFile::encodeName(path_).constData(), QFile::encodeName(second).constData()), 0);
        }
        // Declared outside the branch so that the read lock lasts to the end of the test; closing
        // the descriptor would drop it.
        fileio::Fd reader;
        if (how == QLatin1String("reader")) {
            reader = fileio::Fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC));
            // The empty braces set the other fields to zero. Start 0 and length 0 from SEEK_SET
            // cover the whole file however it grows, and F_OFD_SETLK demands a process number of
            // 0.
            struct flock whole {
            };
            whole.l_type = F_RDLCK;
            whole.l_whence = SEEK_SET;
            QCOMPARE(::fcntl(reader.get(), F_OFD_SETLK, &whole), 0);
        }
        Trastornos first{DataFile(path_)};
        const auto firstRecords = std::make_unique<Registros>();
        // Has to succeed in every row, the one with the reader included: a foreign read lock must
        // not keep the first copy out.
        const auto opened = first.open(*firstRecords);
        QVERIFY2(!opened, opened ? qPrintable(opened->message) : "");
        if (how == QLatin1String("after save")) {
            *firstRecords = *tableOf('n');
            QVERIFY(!first.saveAll(*firstRecords)); // a new file under the name, locked before it got there
        }
        // With the note gone there is nothing to say who holds the file, yet the refusal and its
        // wording must stay.
        if (how == QLatin1String("no note"))
            QVERIFY(QFile::remove(lock_));
        Trastornos other{DataFile(second)};
        const auto otherRecords = std::make_unique<Registros>();
        const auto failure = other.open(*otherRecords);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind, Trastornos::OpenFailure::InUse);
        QVERIFY2(failure->message.contains(QStringLiteral("Otra copia")), qPrintable(failure->message));
        first.close();
        // The same object that was refused tries again, so a refused open must leave nothing
        // behind that would block a later one.
        QVERIFY(!other.open(*otherRecords));
    }

    // A save that replaces the data file locks the new file before it takes the
    // name: no other copy can take it in between, and the lock is then that of the name.
    void replacementIsLockedBeforeTheRename()
    {
        QVERIFY(putFile(path_, imageOf('o')));
        // Works on DataLock directly, without Trastornos. The file has to exist by now, because
        // canonicalFilePath() gives an empty string for a missing one.
        DataLock lock(QFileInfo(path_).canonicalFilePath());
        QCOMPARE(lock.acquire().kind, DataLock::Outcome::Acquired);
        const QString next = path_ + QStringLiteral(".nuevo-prueba");
        QVERIFY(putFile(next, imageOf('n')));
        // Tries a write lock through a descriptor of its own, which counts as a stranger even
        // within this process. The lock goes again when fd closes on return, so asking changes
        // nothing. A write lock needs the file open for writing, hence O_RDWR.
        const auto lockable = [](const QString &path) {
            const fileio::Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
            struct flock whole {
            };
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            return fd.valid() && ::fcntl(fd.get(), F_OFD_SETLK, &whole) == 0;
        };
        {
            // This descriptor is closed at the end of the block, before the check that follows.
            // The lock on the new file must therefore outlast the descriptor handed over.
            const fileio::Fd fd(::open(QFile::encodeName(next).constData(), O_RDWR | O_CLOEXEC));
            QVERIFY(lock.lockReplacement(fd.get()));
        }
        QVERIFY2(!lockable(next), "the new file could be taken before it had the name");
        // A rename moves the name and leaves the inode alone, so the lock taken on the new file
        // comes along with it and path_ is never seen unlocked.
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path_).constData()), 0);
        // Called only once the rename has gone through. From here on the lock has to be that of
        // the file now under the name, and release() must free exactly that one.
        lock.settle(true);
        QVERIFY(!lockable(path_));
        lock.release();
        QVERIFY(lockable(path_));
    }

    // Another copy's save renames a new file over the name while this copy is
    // taking its lock on the old one: this copy notices that only the inode
    // changed and takes the lock of the file that now has the name. The lock
    // call is held back (strace) while the rename happens.
    void renameDuringTheLockIsNoticed()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        // A missing strace fails the test instead of skipping it, so the race cannot go unchecked
        // unnoticed.
        if (strace.isEmpty())
            QFAIL("strace is needed to hold the lock call back (Debian package strace)");
        QVERIFY(putFile(path_, imageOf('o')));
        // Which call of the process takes the lock: counted on a copy that only opens.
        const QString trace = dir_->filePath(QStringLiteral("llamadas"));
        // A leak check cannot run in a traced process, and would end it with a failure of its own.
        QProcessEnvironment untracked = QProcessEnvironment::systemEnvironment();
        // Options are separated by colons, so this is added to whatever the variable already holds
        // and the other settings stay in force.
        untracked.insert(QStringLiteral("ASAN_OPTIONS"),
                         untracked.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        QProcess counted;
        counted.setProcessEnvironment(untracked);
        // -y makes strace print the path behind each descriptor, as in
        // 5</folder/ludravenique.dat>, which is how the right call is recognised. Only fcntl is
        // traced, one call to a line.
        counted.start(strace, {QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-e"),
                               QStringLiteral("trace=fcntl"), QStringLiteral("-o"), trace,
                               QCoreApplication::applicationFilePath(), QStringLiteral("--open"), dir_->path()});
        QVERIFY(counted.waitForFinished(60000));
        QCOMPARE(counted.exitCode(), 0);
        const QList<QByteArray> calls = contentOf(trace).split('\n');
        // The closing > right after the name leaves out longer names, such as that of the note
        // ending in .lock.
        const auto lockCall = std::find_if(calls.begin(), calls.end(), [](const QByteArray &call) {
            return call.contains(QByteArray(kName.toUtf8() + ">, F_OFD_SETLK"));
        });
        QVERIFY2(lockCall != calls.end(), contentOf(trace).constData());
        // strace counts calls from 1 and the list from 0: a match at index 2 is the third fcntl
        // call and gives when=3. This needs both roles to make the same fcntl calls up to the
        // lock, so --open and --hold must open the file in the same way.
        const auto when = QString::number(lockCall - calls.begin() + 1);
        QVERIFY(QFile::remove(trace));

        // Using the member rather than a local process lets cleanup() end it and restore its
        // environment when a check below fails.
        QProcess &copy = holder_;
        copy.setProcessEnvironment(untracked);
        // delay_exit holds the call back after the kernel has carried it out: for 1,500,000
        // microseconds, that is 1.5 seconds, the lock exists but the copy does not know it yet.
        // The rename below has to fall in that gap.
        copy.start(strace, {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("-e"), QStringLiteral("trace=fcntl"), QStringLiteral("-e"),
                            QStringLiteral("inject=fcntl:delay_exit=1500000:when=") + when,
                            QCoreApplication::applicationFilePath(), QStringLiteral("--hold"), path_});
        QVERIFY(copy.waitForStarted());
        // The old file locked, the copy not yet back from the call: the new file takes the name.
        const fileio::Fd old(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC));
        // Asks without taking a lock, so the probe cannot disturb the copy. The kernel replaces
        // probe with a lock that conflicts, or sets its type to F_UNLCK if there is none. A read
        // probe conflicts only with a write lock. The descriptor old stays on the first inode even
        // after the rename.
        const auto locked = [&old] {
            struct flock probe {
            };
            probe.l_type = F_RDLCK;
            probe.l_whence = SEEK_SET;
            return ::fcntl(old.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        };
        QTRY_VERIFY_WITH_TIMEOUT(locked(), 20000);
        const QString next = path_ + QStringLiteral(".nuevo-prueba");
        QVERIFY(putFile(next, imageOf('n')));
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path_).constData()), 0);
        // The word comes only after the delayed call has returned and the open has finished, so
        // the copy has had its chance to notice the new inode.
        while (!copy.readAllStandardOutput().contains("ready"))
            QVERIFY2(copy.waitForReadyRead(20000), copy.readAllStandardError().constData());
        // The copy holds the file under the name: no one else may open it.
        Trastornos t{DataFile(path_)};
        const auto records = std::make_unique<Registros>();
        // Had the copy kept just the lock on the old inode, the file now under the name would be
        // free and this open would succeed.
        const auto failure = t.open(*records);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->kind, Trastornos::OpenFailure::InUse);
    }

    void twoUsersOfASharedFolder()
    {
        // The owner may create files in the folder; a member of the file's group may only write the file.
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-compartido-XXXXXX"));
        // QTemporaryDir makes its folder for its owner alone; the other two users must be able to
        // pass through it to reach the shared one.
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QString shared = base.filePath(QStringLiteral("escuela"));
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("escuela")));
        const QString path = shared + QStringLiteral("/") + kName;
        QVERIFY(putFile(path, imageOf('o')));
        const QStringList owner = asUser(base.path(), 1001, 1500, QStringLiteral("1500"));
        const QStringList member = asUser(base.path(), 1002, 1002, QStringLiteral("1500"));
        // An empty command means that this machine cannot run programs as other users.
        if (owner.isEmpty())
            QSKIP("needs root and setpriv to run two users");
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), 1001, 1500), 0);
        // With 0755 on the folder and 0660 on the file, user 1002 can write the data through group
        // 1500 but cannot create a note beside it.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 1001, 1500), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0660), 0);
        // The first element of who is the program to run and the rest are its arguments, followed
        // by the role and the path. The channels stay apart because "ready" is read from one and
        // the refusal from the other.
        const auto run = [&](const QStringList &who, const QString &what, QProcess &p) {
            p.setProcessChannelMode(QProcess::SeparateChannels);
            p.start(who.first(), who.mid(1) + QStringList{what, path});
            return p.waitForStarted();
        };
        // Both orders count. When the member is first it cannot leave a note in the folder, and
        // the owner must be refused nonetheless.
        for (const bool ownerFirst : {true, false}) {
            QProcess first;
            QVERIFY(run(ownerFirst ? owner : member, QStringLiteral("--hold"), first));
            while (!first.readAllStandardOutput().contains("ready"))
                QVERIFY2(first.waitForReadyRead(20000), first.readAllStandardError().constData());
            QProcess second;
            // Also --hold, so a second copy let in by mistake would sit waiting for input and the
            // wait for its end would run out.
            QVERIFY(run(ownerFirst ? member : owner, QStringLiteral("--hold"), second));
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitCode(), 2);
            QVERIFY(second.readAllStandardError().contains("Otra copia"));
            // Ends the getline() in the child, which then closes the file and returns 0. The next
            // round needs the same file free again.
            first.closeWriteChannel();
            QVERIFY(first.waitForFinished(20000));
            QCOMPARE(first.exitCode(), 0);
        }
    }

    // The note belongs to user 1 with mode 0600, so the child, run as yet another user, cannot
    // read it. Since nobody holds the file, an unreadable note must not stop the open.
    void lockOnlyOtherUsersCanRead()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to leave a lock of another user");
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-bloqueo-XXXXXX"));
        // Open to everyone, since the child has to create the data file here itself.
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0777), 0);
        const QString lock = base.filePath(kName + QStringLiteral(".lock"));
        QVERIFY(putFile(lock, QByteArray("999999\nludravenique\n") + QSysInfo::machineHostName().toUtf8() + '\n'));
        QCOMPARE(::chown(QFile::encodeName(lock).constData(), 1, 1), 0);
        QCOMPARE(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
        QByteArray output;
        QCOMPARE(runAsNobody(base.path(), {QStringLiteral("--open"), base.path()}, &output), 0);
    }

    void leftoversOfInterruptedSavesAreRemoved()
    {
        // Partial backups too: a backup's name and a temporary ending.
        const QString backup = QStringLiteral("ludravenique-respaldos/ludravenique-2026-12-20_10-00-00.000Z.dat");
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("ludravenique-respaldos")));
        // These have the shape of an unfinished save: the data file's name with .nuevo- and six
        // characters, or a full backup name with a dot and six characters.
        const QStringList ours{kName + QStringLiteral(".nuevo-a1B2c3"), kName + QStringLiteral(".nuevo-ZZZZZZ"),
                               backup + QStringLiteral(".a1B2c3"), backup + QStringLiteral(".XyZ789")};
        // Each misses by one trait: another file's name, an ending that is not six characters
        // long, a finished backup, and a temporary ending on something that is no backup.
        const QStringList others{QStringLiteral("otro.dat.nuevo-a1B2c3"), kName + QStringLiteral(".nuevo-copia-mia"),
                                 backup, QStringLiteral("ludravenique-respaldos/nota.txt.a1B2c3")};
        // The content is cut at a thousand bytes per character of the name, so 29 characters give
        // at most 29,000 bytes. The files thus differ in length, as interrupted writes would.
        for (const QString &name : ours + others)
            QVERIFY(putFile(dir_->filePath(name), imageOf('t').left(name.size() * 1000)));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        for (const QString &name : ours)
            QVERIFY2(!QFile::exists(dir_->filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir_->filePath(name)), qPrintable(name));
    }

    // Counterpart of the test above: the same kind of name, but the open is refused, and a refused
    // open must not tidy up, because the file may be the holder's save in progress.
    void leftoversStayWhileAnotherCopyHoldsTheFile()
    {
        Trastornos first{DataFile(path_)};
        const auto firstRecords = std::make_unique<Registros>();
        QVERIFY(!first.open(*firstRecords));
        const QString temp = dir_->filePath(kName + QStringLiteral(".nuevo-a1B2c3"));
        QVERIFY(putFile(temp, imageOf('t'))); // as if the first copy were saving now
        Trastornos second{DataFile(path_)};
        const auto secondRecords = std::make_unique<Registros>();
        QVERIFY(second.open(*secondRecords).has_value());
        QVERIFY(QFile::exists(temp));
    }

    // The first column holds mount options for a tmpfs, the second the words that the message must
    // contain.
    void fullOrReadOnlyDiskSaysSo_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("said");
        QTest::newRow("read-only") << "ro,size=1m"
                                   << "solo lectura";
        // Reading needs no room: the refusal comes with the first save, with nothing lost.
        QTest::newRow("full") << "size=64k"
                              << "el disco está lleno";
    }

    void fullOrReadOnlyDiskSaysSo()
    {
        QFETCH(QString, options);
        QFETCH(QString, said);
        const QByteArray point = QFile::encodeName(dir_->path());
        // Covers the test folder with a tiny file system of its own. Mounting needs privileges, so
        // the test is skipped where it is refused.
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, options.toLatin1().constData()) != 0)
            QSKIP("this machine does not allow mounting a small tmpfs");
        // Unmounts on each way out, failed checks included. It is declared before t, so t is
        // destroyed first and no longer has files open there when the unmount runs.
        const auto unmount = qScopeGuard([&] { ::umount(point.constData()); });
        if (!options.startsWith(QLatin1String("ro"))) {
            QFile filler(dir_->filePath(QStringLiteral("relleno")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // The flush is what notices the full disk, since write() alone may only fill QFile's
            // buffer. In 64k at most 16 blocks of 4096 bytes fit, so the loop ends soon.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        const auto failure = t.open(*tRecords);
        // On a read-only disk the open itself is refused. The message must name that cause and
        // neither blame the folder's permissions nor speak of data kept in memory, as nothing has
        // been entered yet.
        if (options.startsWith(QLatin1String("ro"))) {
            QVERIFY(failure.has_value());
            QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
            QVERIFY(!failure->message.contains(QStringLiteral("no permite crear")));
            QVERIFY(!failure->message.contains(QStringLiteral("siguen en la memoria")));
            return;
        }
        QVERIFY(!failure.has_value());
        *tRecords = *tableOf('n');
        // The first write that needs room. The error has to give the cause and also tell the user
        // that the records are still in memory.
        const auto error = t.saveAll(*tRecords);
        QVERIFY(error.has_value());
        QVERIFY2(error->message().contains(said), qPrintable(error->message()));
        QVERIFY(error->message().contains(QStringLiteral("siguen en la memoria")));
        t.close();
    }

private:
    // Returns true only once the other process really holds path. If that process is refused it
    // exits without the word, the wait for output fails and the result is false.
    bool startHolder(const QString &path)
    {
        holder_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), path});
        if (!holder_.waitForStarted())
            return false;
        while (!holder_.readAllStandardOutput().contains("ready"))
            if (!holder_.waitForReadyRead(20000))
                return false;
        return true;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString lock_;
    std::unique_ptr<StateHome> state_;
    QProcess sleeper_;
    QProcess holder_;
};

// Written out instead of using QTEST_MAIN because the tests start this very program again as their
// other copy. Exactly three arguments with a known role lead to a child; anything else goes to the
// test runner with its usual options.
int main(int argc, char *argv[])
{
    // Has to exist before the arguments are read, and the tests rely on it for the path and
    // process number of this program.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--open"))
        return openChild(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--hold"))
        return holdChild(args.at(2));
    TestDataLock test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_datalock.moc"
