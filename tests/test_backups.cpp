// What the program keeps so that no save is final: a dated backup before
// the first save of a run and every save of all records, thinned out by age
// without losing the last copy of an erased evaluation; a recovery file of
// unsaved work, offered only for the file it was made against; the backup
// offered after a torn save, or a warning where there is none to trust.
#include "core/backups.h"
#include "core/recoveryfile.h"
#include "core/trastornos.h"
#include "datafixtures.h"

#include "core/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace fixtures;

namespace
{

// The backup folder and the backup names in the tests below spell this stem out again, so a change
// here has to be made in those literals too.
const QString kName = QStringLiteral("ludravenique.dat");

// The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits along with the
// permissions, so a comparison with 0700 also fails on an unexpected setgid bit.
mode_t modeOf(const QString &path)
{
    return lstatOf(path).st_mode & 07777;
}

// Fields of fixed width, from the year down to the millisecond and in UTC, make the order of names
// the order of times. For 5 March 2024, 08:07:06.005 UTC, the result is
// ludravenique-2024-03-05_08-07-06.005Z.dat.
QString backupName(const QDateTime &when)
{
    return QStringLiteral("ludravenique-") + when.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) +
           QStringLiteral("Z.dat");
}

// Records count from 1: for n = 4 the bytes from 3 * kLength up to 4 * kLength are replaced by as
// many copies of c, so the size of the image does not change. The image is taken by value, and the
// caller's own stays as it was.
QByteArray withRecord(QByteArray image, int n, char c)
{
    image.replace(qsizetype(n - 1) * Registro::kLength, Registro::kLength, QByteArray(Registro::kLength, c));
    return image;
}

} // namespace

class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so no backup, mark or recovery file of one case can reach the next.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(kName);
        folder_ = dir_->filePath(QStringLiteral("ludravenique-respaldos"));
        // Assignment alone would build the new StateHome while the old one still existed, and the
        // old one's destructor would then put its values back over the new one's.
        state_.reset(); // the previous one first: each puts back what it found
        state_ = std::make_unique<StateHome>();
    }

    void cleanup()
    {
        if (std::exchange(mounted_, false))
            ::umount(QFile::encodeName(dir_->path()).constData());
    }

    void firstSaveOfARunKeepsTheFileAsItWas()
    {
        QVERIFY(putFile(path_, withRecord(imageOf('\0'), 4, 'e')));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        // «Borrar» and «Guardar Registro» on the only copy of an evaluation.
        tRecords->at(4) = tableOf(' ')->at(4);
        QVERIFY(!t.saveOne(4, tRecords->at(4)));
        tRecords->at(5) = tableOf('f')->at(5);
        QVERIFY(!t.saveOne(5, tRecords->at(5)));
        const QStringList kept = backups::list(path_);
        QCOMPARE(kept.size(), 1); // once a run, not at every record
        QCOMPARE(contentOf(kept.first()), withRecord(imageOf('\0'), 4, 'e'));
        QVERIFY(t.takeNotice().isEmpty());
    }

    // «Borrar» + «Guardar Registro», or a new child typed over one, later in the same run:
    // what was saved before is in a backup all the same, and nothing twice.
    void everyOverwrittenEvaluationIsKept()
    {
        QVERIFY(putFile(path_, withRecord(imageOf('\0'), 4, 'e')));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        const auto save = [&](char c) {
            tRecords->at(4) = tableOf(c)->at(4);
            return !t.saveOne(4, tRecords->at(4));
        };
        QVERIFY(save('f')); // the first save keeps e
        QVERIFY(save(' ')); // erased: f is kept first
        QVERIFY(save('g')); // over an empty record: nothing to keep
        QVERIFY(save('h')); // a new child over g: g is kept
        QVERIFY(save('h')); // the same again: nothing new
        const QStringList kept = backups::list(path_);
        QStringList held;
        for (const QString &backup : kept)
            held << QString(QLatin1Char(contentOf(backup).at(3 * Registro::kLength)));
        QCOMPARE(held, (QStringList{QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")}));
        QVERIFY(t.takeNotice().isEmpty());
    }

    void everySaveAllKeepsThePreviousFile()
    {
        QVERIFY(putFile(path_, imageOf('a')));
        QCOMPARE(::chmod(QFile::encodeName(path_).constData(), 0600), 0); // a private file keeps private backups
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        for (char c : {'b', 'c', 'c'}) {
            *tRecords = *tableOf(c);
            QVERIFY(!t.saveAll(*tRecords));
        }
        // Each save kept what the file held before it: a, b, then c.
        const QStringList kept = backups::list(path_);
        QCOMPARE(kept.size(), 3);
        QCOMPARE(contentOf(kept.at(0)), imageOf('a'));
        QCOMPARE(contentOf(kept.at(1)), imageOf('b'));
        QCOMPARE(contentOf(kept.at(2)), imageOf('c'));
        // One more save of the same content adds nothing.
        QVERIFY(!t.saveAll(*tRecords));
        QCOMPARE(backups::list(path_), kept);
        // Sorting by name sorts by time.
        QStringList byName = kept;
        byName.sort();
        QCOMPARE(byName, kept);
        QVERIFY(backups::timeOf(kept.at(0)) <= backups::timeOf(kept.at(2)));
        QCOMPARE(modeOf(folder_), mode_t(0700));
        for (const QString &backup : kept)
            QCOMPARE(modeOf(backup), mode_t(0600));
        QCOMPARE(QDir(folder_).entryList(QDir::Files).size(), 3); // no temporary left
    }

    // All these files are written within moments of each other, so their ages can come only from
    // their names. That lets the test lay out weeks of backups without waiting, and rotate()
    // receives the matching present time as an argument.
    void rotationKeepsTheLastTwentyAndTheFirstOfEachDay()
    {
        QVERIFY(QDir().mkpath(folder_));
        // Noon, so that no day boundary falls among the backups of one day.
        const QDateTime now(QDate::currentDate(), QTime(12, 0), QTimeZone::utc());
        QStringList today;
        const auto make = [&](const QDateTime &when) {
            const QString name = QStringLiteral("ludravenique-") +
                                 when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + QStringLiteral("Z.dat");
            // QVERIFY leaves the enclosing function with a bare return, which does not compile in
            // a lambda that returns a path; a failed write therefore ends the whole run.
            if (!putFile(QDir(folder_).filePath(name), "x"))
                qFatal("cannot write a backup");
            return QDir(folder_).filePath(name);
        };
        // One backup a minute, from 25 minutes before noon to one minute before it: 11:35 to
        // 11:59, oldest first.
        for (int i = 0; i < 25; ++i)
            today.append(make(now.addSecs(-60 * (25 - i))));
        QStringList firstOfDay; // the state before that day's work
        for (int day = 1; day <= 40; ++day) {
            for (int k = 0; k < 3; ++k) {
                // The three of each day are made at 13:00, 12:59 and 12:58, newest first, so the
                // one with k == 2 is the first of its day. Days beyond kKeepDays are expected to
                // lose all three.
                const QString made = make(now.addDays(-day).addSecs(3600 - 60 * k));
                if (k == 2 && day <= backups::kKeepDays)
                    firstOfDay.append(made);
            }
        }
        QVERIFY(putFile(QDir(folder_).filePath(QStringLiteral("nota.txt")), "mía")); // not a backup: left alone
        backups::rotate(path_, now);
        // Of today's 25, mid(5) takes the 20 newest and mid(0, 1) the 11:35 one, which stays as
        // the first of its day although it is outside the last 20. One more is added for each
        // earlier day within the limit.
        QStringList expected = today.mid(5) + today.mid(0, 1) + firstOfDay;
        expected.sort();
        QCOMPARE(backups::list(path_), expected);
        QCOMPARE(expected.size(), backups::kKeepLast + backups::kKeepDays + 1);
        QVERIFY(QFile::exists(QDir(folder_).filePath(QStringLiteral("nota.txt"))));
    }

    // The first backup is the only one with record 9 full of 'z'. Twice kKeepLast further backups
    // would push it out if only the newest counted. With kKeepLast at 20 those are 40 saves, from
    // 08:01 to 08:40, touching records 11 to 50.
    void lastCopyOfAnErasedRecordIsKept()
    {
        // Record 9 erased and saved, then a busy day of saves of other records.
        const QDateTime start(QDate::currentDate(), QTime(8, 0), QTimeZone::utc());
        QByteArray image = withRecord(imageOf(' '), 9, 'z');
        QVERIFY(putFile(path_, image));
        QVERIFY(!backups::keep(path_, nullptr, start));
        image = withRecord(image, 9, ' ');
        for (int i = 1; i <= 2 * backups::kKeepLast; ++i) {
            image = withRecord(image, 10 + i, 'q');
            QVERIFY(putFile(path_, image));
            // The time is passed in so that each backup gets its own minute and name. Every image
            // differs from the one before, since an unchanged one would add no backup.
            QVERIFY(!backups::keep(path_, nullptr, start.addSecs(60 * i)));
        }
        const QStringList kept = backups::list(path_);
        // Record 9 starts after eight whole records, at byte 8 * kLength.
        const auto holds = [](const QString &backup) {
            return contentOf(backup).mid(8 * Registro::kLength, Registro::kLength) ==
                   QByteArray(Registro::kLength, 'z');
        };
        QCOMPARE(std::count_if(kept.begin(), kept.end(), holds), 1);
        // Nothing here calls rotate(), so keep() itself has to thin the folder down to the last
        // kKeepLast plus the one that still holds the erased record.
        QCOMPARE(kept.size(), backups::kKeepLast + 1);
    }

    // Old backups that each hold a record the file has lost: the newest of
    // them stay, up to the bound, and the oldest go.
    void lostRecordsAreKeptWithinTheBound()
    {
        QVERIFY(QDir().mkpath(folder_));
        const QDateTime now(QDate::currentDate(), QTime(12, 0), QTimeZone::utc());
        QVERIFY(putFile(path_, imageOf(' ')));
        const int made = backups::kMaxKept + 30;
        QStringList names;
        for (int i = 1; i <= made; ++i) {
            const QString name = QDir(folder_).filePath(backupName(now.addDays(-60).addSecs(60 * i)));
            QVERIFY(putFile(name, withRecord(imageOf(' '), i, 'z')));
            names << name;
        }
        backups::rotate(path_, now);
        QCOMPARE(backups::list(path_), names.mid(made - backups::kMaxKept));
    }

    // Room made on a full disk: the oldest backups go first, and the one the
    // save has just made is never dropped as one of them.
    void roomIsMadeFromTheOldestButTheSpare()
    {
        QVERIFY(QDir().mkpath(folder_));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList names;
        for (int age = 3; age >= 1; --age) {
            names << QDir(folder_).filePath(backupName(now.addSecs(-60 * age)));
            QVERIFY(putFile(names.last(), imageOf(char('0' + age))));
        }
        const QString spare = QFileInfo(names.last()).fileName();
        QVERIFY(backups::dropOldest(path_, spare));
        QCOMPARE(backups::list(path_), names.mid(1));
        QVERIFY(backups::dropOldest(path_, spare));
        QVERIFY(!backups::dropOldest(path_, spare));
        QCOMPARE(backups::list(path_), names.mid(2));
    }

    void nearlyFullDiskStillSaves()
    {
        if (const QString why = mountSmallDisk(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(putFile(path_, imageOf('o')));
        QVERIFY(putOlderBackups());
        QVERIFY(fillDiskLeaving(0));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        *tRecords = *tableOf('n');
        const auto error = t.saveAll(*tRecords);
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(contentOf(path_), imageOf('n'));
        const QString notice = t.takeNotice();
        QVERIFY2(notice.contains(QStringLiteral("respaldo")) && notice.contains(QStringLiteral("casi lleno")),
                 qPrintable(notice));
        // The newest backup went last.
        const QStringList kept = backups::list(path_);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(contentOf(kept.first()), imageOf('1'));
        t.close();
    }

    // Room for the backup the save makes but not then for the new file: the
    // data comes first, and the backup just made goes.
    void fullDiskDropsTheNewBackupForTheData()
    {
        if (const QString why = mountSmallDisk(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(putFile(path_, imageOf('o')));
        QVERIFY(QDir().mkpath(folder_));
        // Room for one copy of the records and a little more, not for two.
        QVERIFY(fillDiskLeaving(64 * 4096));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        *tRecords = *tableOf('n');
        const auto error = t.saveAll(*tRecords);
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(contentOf(path_), imageOf('n'));
        QVERIFY(backups::list(path_).isEmpty());
        const QString notice = t.takeNotice();
        QVERIFY2(notice.contains(QStringLiteral("casi lleno")), qPrintable(notice));
        t.close();
    }

    // Room for the backup the save makes, then for the new file only once an older backup
    // goes: the older ones go first, and the backup of what the save replaces stays.
    void fullDiskKeepsTheNewBackupWhileOlderOnesCanGo()
    {
        if (const QString why = mountSmallDisk(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(putFile(path_, imageOf('o')));
        QVERIFY(putOlderBackups());
        // Room for one copy of the records and a little more, not for two.
        QVERIFY(fillDiskLeaving(64 * 4096));
        Trastornos t{DataFile(path_)};
        const auto records = std::make_unique<Registros>();
        QVERIFY(!t.open(*records));
        *records = *tableOf('n');
        const auto error = t.saveAll(*records);
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(contentOf(path_), imageOf('n'));
        const QStringList kept = backups::list(path_);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(contentOf(kept.first()), imageOf('1'));
        QCOMPARE(contentOf(kept.last()), imageOf('o'));
        t.close();
    }

    // The save of all needs room for a whole new copy; one record written in place needs none.
    void fullDiskTellsThatOneRecordStillSaves()
    {
        if (const QString why = mountSmallDisk(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(putFile(path_, imageOf('o')));
        QVERIFY(fillDiskLeaving(0));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        *tRecords = *tableOf('n');
        const auto error = t.saveAll(*tRecords);
        QVERIFY(error.has_value());
        QVERIFY2(error->message().contains(QStringLiteral("«Guardar Registro» escribe cada evaluación en su lugar")),
                 qPrintable(error->message()));
        QCOMPARE(contentOf(path_), imageOf('o'));
        const auto one = t.saveOne(3, tRecords->at(3));
        QVERIFY2(!one, one ? qPrintable(one->message()) : "");
        QCOMPARE(contentOf(path_), withRecord(imageOf('o'), 3, 'n'));
        t.close();
    }

    // A save of all with no room leaves the unsaved work, as last kept, offered over the file as it stayed.
    void fullDiskKeepsTheUnsavedWorkOffered()
    {
        if (const QString why = mountSmallDisk(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(putFile(path_, imageOf('o')));
        QVERIFY(fillDiskLeaving(0));
        {
            Trastornos t{DataFile(path_)};
            const auto tRecords = std::make_unique<Registros>();
            QVERIFY(!t.open(*tRecords));
            auto pending = std::make_unique<Registros>(*tableOf('n'));
            pending->at(7) = tableOf('m')->at(7); // typed, not to be saved
            QVERIFY(t.keepRecovery(*pending, 7, true));
            *tRecords = *tableOf('n');
            tRecords->at(9) = tableOf('x')->at(9); // changed after it was kept
            QVERIFY(t.saveAll(*tRecords).has_value());
            QCOMPARE(contentOf(path_), imageOf('o'));
            // Made against the file as it stayed only, not as the save would have left it.
            const QString canonical = t.dataFile().fileName();
            QVERIFY(!recovery::read(canonical, fileio::checksum(DataFile::image(*tRecords))).table);
            QVERIFY(recovery::read(canonical, fileio::checksum(imageOf('o'))).table);
            t.close();
        }
        Trastornos next{DataFile(path_)};
        const auto nextRecords = std::make_unique<Registros>();
        QVERIFY(!next.open(*nextRecords));
        QVERIFY(next.offer());
        QCOMPARE(next.offer()->source, Trastornos::Offer::Recovery);
        QCOMPARE(next.acceptOffer(*nextRecords), 7);
        auto kept = std::make_unique<Registros>(*tableOf('n'));
        kept->at(7) = tableOf('m')->at(7);
        QCOMPARE(*nextRecords, *kept);
        next.close();
    }

    // Users 1001 and 1002 share only group 1500. The member saves first, so the backup folder is
    // made by someone who does not own the data file, and the owner must still be able to add to
    // it.
    void sharedGroupFolderKeepsBackupsForEveryone()
    {
        // A member of the file's group saves first, then its owner.
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-grupo-XXXXXX"));
        // QTemporaryDir creates its folder for the current user alone; the two other users need to
        // be able to pass through it.
        QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        const QStringList owner = asUser(base.path(), 1001, 1001, QStringLiteral("1500"));
        const QStringList member = asUser(base.path(), 1002, 1002, QStringLiteral("1500"));
        if (owner.isEmpty())
            QSKIP("needs root and setpriv to run two users");
        const QString shared = base.filePath(QStringLiteral("escuela"));
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("escuela")));
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), 1001, 1500), 0);
        // The setgid bit makes new entries take the folder's group, 1500, instead of the primary
        // group of whoever creates them.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
        const QString path = shared + QStringLiteral("/") + kName;
        QVERIFY(putFile(path, imageOf('o')));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 1001, 1500), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0660), 0);
        for (const QStringList &who : {member, owner}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The user number after the '=' picks the letter: 1002 % 26 is 14, so the member
            // writes 'O', and 1001 % 26 is 13, so the owner writes 'N'.
            const QString fill(QLatin1Char(char('A' + who.at(1).section(QLatin1Char('='), 1).toInt() % 26)));
            child.start(who.first(), who.mid(1) + QStringList{QStringLiteral("--save-all"), path, fill});
            QVERIFY(child.waitForFinished(20000));
            const QByteArray said = child.readAll();
            // Standard error is merged into the output, so even a successful save fails here if it
            // printed anything, such as a notice that no backup was made.
            QVERIFY2(child.exitCode() == 0 && said.isEmpty(), said.constData()); // a backup for each
        }
        const QString folder = shared + QStringLiteral("/ludravenique-respaldos");
        const struct stat dir = lstatOf(folder);
        QCOMPARE(dir.st_gid, gid_t(1500));
        QCOMPARE(dir.st_mode & 0070, mode_t(0070));
        const QStringList kept = backups::list(path);
        QCOMPARE(kept.size(), 2);
        for (const QString &backup : kept) {
            QCOMPARE(lstatOf(backup).st_gid, gid_t(1500));
            QCOMPARE(modeOf(backup), mode_t(0660));
        }
        // The first backup holds the original 'o'; the last was taken before the owner's save and
        // so holds the member's 'O'.
        QCOMPARE(contentOf(kept.last()), imageOf(char('A' + 1002 % 26)));
    }

    void newFilesArePrivateExistingOnesKeepTheirMode()
    {
        // Created by an opening (the first, or one after the file went), and the recovery file.
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        QCOMPARE(modeOf(path_), mode_t(0600));
        t.close();
        QVERIFY(QFile::remove(path_));
        QVERIFY(!t.open(*tRecords));
        QVERIFY(!t.saveAll(*tableOf('n')));
        QCOMPARE(modeOf(path_), mode_t(0600));
        QVERIFY(recovery::write(path_, *tableOf('r'), 1, fileio::checksum(imageOf('n'))));
        QCOMPARE(modeOf(recovery::pathFor(path_)), mode_t(0600));
        QCOMPARE(modeOf(recovery::folder()), mode_t(0700));
        QCOMPARE(::chmod(QFile::encodeName(path_).constData(), 0664), 0);
        QVERIFY(!t.saveAll(*tableOf('m')));
        QCOMPARE(modeOf(path_), mode_t(0664));
    }

    void recoveryOnlyForTheFileItWasMadeAgainst_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the same file, untouched") << "none" << true;
        QTest::newRow("another file moved into its place") << "moved" << false;
        QTest::newRow("another file copied over it") << "copied" << false;
        QTest::newRow("the data file gone") << "gone" << false;
        QTest::newRow("old place, this user's own") << "old place" << true;
        QTest::newRow("old place, older than the file") << "old place, older" << false;
        QTest::newRow("old place, another user's") << "old place, foreign" << false;
    }

    void recoveryOnlyForTheFileItWasMadeAgainst()
    {
        QFETCH(QString, change);
        QFETCH(bool, offered);
        const QByteArray school = imageOf('a');
        QVERIFY(putFile(path_, school));
        QString recoveryFile;
        if (change.startsWith(QLatin1String("old place"))) {
            // As earlier versions left it, beside the data file.
            recoveryFile = recovery::oldPathFor(path_);
            QVERIFY(putFile(recoveryFile, "LUDRAVENIQUE RECUPERACION 1 registro 2\n" + imageOf('r')));
            const struct utimbuf old {
                ::time(nullptr) - 3600, ::time(nullptr) - 3600
            };
            if (change.endsWith(QLatin1String("older")))
                QCOMPARE(::utime(QFile::encodeName(recoveryFile).constData(), &old), 0);
            if (change.endsWith(QLatin1String("foreign"))) {
                if (::geteuid() != 0)
                    QSKIP("needs root to leave a file of another user");
                QCOMPARE(::chown(QFile::encodeName(recoveryFile).constData(), 65534, 65534), 0);
            }
        } else {
            QVERIFY(recovery::write(path_, *tableOf('r'), 2, fileio::checksum(school), &recoveryFile));
            QVERIFY2(recoveryFile.startsWith(state_->path()),
                     qPrintable(recoveryFile + QLatin1Char(' ') + state_->path()));
        }
        const QString other = dir_->filePath(QStringLiteral("otra-escuela.dat"));
        if (change == QLatin1String("moved")) {
            QVERIFY(putFile(other, imageOf('b')));
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path_).constData()), 0);
        } else if (change == QLatin1String("copied")) {
            QVERIFY(putFile(path_, imageOf('b'))); // the same inode, another school's records
        } else if (change == QLatin1String("gone")) {
            QVERIFY(QFile::remove(path_));
        }
        const QByteArray before = contentOf(path_);
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        QCOMPARE(t.offer() != nullptr, offered);
        if (offered) {
            QCOMPARE(t.offer()->source, Trastornos::Offer::Recovery);
            QCOMPARE(t.offer()->differing.size(), Registros::kCount);
            QCOMPARE(t.acceptOffer(*tRecords), 2);
            QCOMPARE(*tRecords, *tableOf('r'));
            QCOMPARE(contentOf(path_), before); // nothing written until the user saves
            QVERIFY(!t.saveAll(*tRecords));
            QVERIFY(!QFile::exists(recoveryFile));
        } else {
            QCOMPARE(contentOf(path_), before);
            // Never another user's: it stays.
            if (change.endsWith(QLatin1String("foreign")))
                QVERIFY(QFile::exists(recoveryFile));
        }
    }

    // Killed right after «Guardar Registro» of one record: the unsaved work in the others is still offered.
    void recoverySurvivesASaveOfOneRecord()
    {
        QVERIFY(putFile(path_, imageOf('a')));
        {
            Trastornos t{DataFile(path_)};
            const auto tRecords = std::make_unique<Registros>();
            QVERIFY(!t.open(*tRecords));
            auto pending = std::make_unique<Registros>(*tRecords);
            pending->at(2) = tableOf('m')->at(2);
            pending->at(3) = tableOf('m')->at(3);
            QVERIFY(t.keepRecovery(*pending, 2, true));
            tRecords->at(2) = pending->at(2);
            QVERIFY(!t.saveOne(2, tRecords->at(2)));
            // Ended here, before the unsaved work was kept again.
        }
        QCOMPARE(contentOf(path_), withRecord(imageOf('a'), 2, 'm'));
        Trastornos next{DataFile(path_)};
        const auto nextRecords = std::make_unique<Registros>();
        QVERIFY(!next.open(*nextRecords));
        QVERIFY(next.offer());
        QCOMPARE(next.offer()->source, Trastornos::Offer::Recovery);
        QCOMPARE(next.offer()->differing, QList<int>{3});
        QCOMPARE(next.acceptOffer(*nextRecords), 2);
        QCOMPARE(nextRecords->at(3), tableOf('m')->at(3));
    }

    // A recovery file that cannot be written is told once, with the cause and what is at risk.
    void recoveryThatCannotBeKeptIsTold_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("cause");
        QTest::newRow("state folder under a plain file") << "plain file"
                                                         << "debería ser una carpeta";
        QTest::newRow("no home") << "no home"
                                 << "HOME";
    }

    void recoveryThatCannotBeKeptIsTold()
    {
        QFETCH(QString, where);
        QFETCH(QString, cause);
        QVERIFY(putFile(path_, imageOf('a')));
        const QByteArray home = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
        if (where == QLatin1String("plain file")) {
            const QString plain = dir_->filePath(QStringLiteral("llano"));
            QVERIFY(putFile(plain, "x"));
            qputenv("XDG_STATE_HOME", QFile::encodeName(plain + QStringLiteral("/estado")));
        } else {
            qunsetenv("XDG_STATE_HOME");
            qputenv("HOME", "/");
        }
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        auto pending = std::make_unique<Registros>(*tRecords);
        pending->at(2) = tableOf('m')->at(2);
        QVERIFY(!t.keepRecovery(*pending, 2, true));
        const QString notice = t.takeNotice();
        QVERIFY2(notice.contains(QStringLiteral("copia de recuperación")) && notice.contains(cause) &&
                     notice.contains(QStringLiteral("se perderá si el programa se cierra de golpe")),
                 qPrintable(notice));
        QVERIFY(!t.keepRecovery(*pending, 2, true));
        QVERIFY(t.takeNotice().isEmpty()); // once a run
    }

    void discardedRecoveryIsGone()
    {
        QVERIFY(putFile(path_, imageOf('\0')));
        QString recoveryFile;
        QVERIFY(recovery::write(path_, *tableOf('r'), 1, fileio::checksum(imageOf('\0')), &recoveryFile));
        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        QVERIFY(t.offer());
        t.discardOffer();
        QVERIFY(!QFile::exists(recoveryFile));
        QCOMPARE(*tRecords, *tableOf('\0'));
    }

    void tornInPlaceWrite_data()
    {
        // The marker says how the mark or its backup is spoiled before opening, and the last
        // column holds phrases that the message must contain.
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("backupOffered");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("with its backup") << "backup" << true << QStringList{QStringLiteral("se interrumpió")};
        QTest::newRow("no backup could be made")
            << "none" << false
            << QStringList{QStringLiteral("puede mezclar"), QStringLiteral("Registro 1: nuevo"),
                           QStringLiteral("Registro 5: nuevo"), QStringLiteral("No se pudo hacer un respaldo")};
        QTest::newRow("a missing backup")
            << "missing" << false << QStringList{QStringLiteral("puede mezclar"), QStringLiteral("no está")};
        QTest::newRow("a backup changed since")
            << "changed" << false << QStringList{QStringLiteral("no es uno de los respaldos")};
        QTest::newRow("a path of the system, as earlier marks held")
            << "path" << false << QStringList{QStringLiteral("no es una de las que escribe el programa")};
        QTest::newRow("a path inside a good mark")
            << "path in mark" << false << QStringList{QStringLiteral("no se ofrece nada")};
    }

    void tornInPlaceWrite()
    {
        QFETCH(QString, marker);
        QFETCH(bool, backupOffered);
        QFETCH(QStringList, said);
        QVERIFY(putFile(path_, imageOf('o')));
        TornNote note;
        if (marker != QLatin1String("none"))
            QVERIFY(!backups::keep(path_, &note));
        if (marker == QLatin1String("missing"))
            QVERIFY(QFile::remove(QDir(folder_).filePath(note.backupName)));
        if (marker == QLatin1String("changed"))
            QVERIFY(putFile(QDir(folder_).filePath(note.backupName), imageOf('\0')));
        if (marker == QLatin1String("path in mark"))
            note.backupName = QStringLiteral("/etc/passwd");
        note.records = {1, 2, 3, 4, 5};
        {
            fileio::Fd fd(::open(QFile::encodeName(path_).constData(), O_RDWR));
            QVERIFY(DataFile::markTorn(fd.get(), path_, note));
        }
        if (marker == QLatin1String("path"))
            QVERIFY(putFile(path_ + QStringLiteral(".escribiendo"), "/etc/passwd"));
        // Cut short after five records.
        QFile torn(path_);
        QVERIFY(torn.open(QIODevice::ReadWrite));
        QVERIFY(torn.write(QByteArray("nuevo").leftJustified(5 * Registro::kLength, 'n')) == 5 * Registro::kLength);
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(torn.seek(qint64(n - 1) * Registro::kLength));
            torn.write(QByteArray("nuevo").leftJustified(Registro::kLength, ' '));
        }
        torn.close();
        const QByteArray tornImage = contentOf(path_);

        Trastornos t{DataFile(path_)};
        const auto tRecords = std::make_unique<Registros>();
        QVERIFY(!t.open(*tRecords));
        QVERIFY(t.offer());
        const QString text = t.offer()->message(*tRecords);
        for (const QString &part : said)
            QVERIFY2(text.contains(part), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("root:")));
        // A mark of earlier versions cannot say which records were being saved.
        QCOMPARE(t.offer()->differing, (marker == QLatin1String("path") ? QList<int>() : QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(t.offer()->source, backupOffered ? Trastornos::Offer::Backup : Trastornos::Offer::TornWarning);
        // Until the user has been told, the mark stays.
        QVERIFY(DataFile::tornWrite(path_));
        t.acceptOffer(*tRecords);
        QCOMPARE(
            *tRecords, backupOffered ? *tableOf('o') : [&] {
                Registros r;
                DataFile::fromImage(tornImage, r);
                return r;
            }());
        QVERIFY(!DataFile::tornWrite(path_));
        QVERIFY(!QFile::exists(path_ + QStringLiteral(".escribiendo")));
    }

private:
    // Backups of the two days before, holding '2' and '1' records, oldest first.
    bool putOlderBackups() const
    {
        if (!QDir().mkpath(folder_))
            return false;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int day = 2; day >= 1; --day)
            if (!putFile(QDir(folder_).filePath(backupName(now.addDays(-day))), imageOf(char('0' + day))))
                return false;
        return true;
    }

    // A 1 MiB file system over the test's folder, for a full disk, taken away
    // after the test; why not, where this machine does not allow it.
    QString mountSmallDisk()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root to mount a small filesystem");
        if (::mount("tmpfs", QFile::encodeName(dir_->path()).constData(), "tmpfs", 0, "size=1m") != 0)
            return QStringLiteral("this machine does not allow mounting a small tmpfs");
        mounted_ = true;
        return {};
    }

    // Fills the small disk mounted on the test's folder, then frees `room` bytes of it.
    bool fillDiskLeaving(qint64 room) const
    {
        const QString fillerPath = dir_->filePath(QStringLiteral("relleno"));
        {
            QFile filler(fillerPath);
            if (!filler.open(QIODevice::WriteOnly))
                return false;
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        return room == 0 || QFile::resize(fillerPath, std::max<qint64>(0, QFileInfo(fillerPath).size() - room));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    bool mounted_ = false;
    QString path_;
    QString folder_;
    std::unique_ptr<StateHome> state_;
};

int main(int argc, char *argv[])
{
    return testMain<TestBackups>(argc, argv);
}
#include "test_backups.moc"
