// What the program keeps so that no save is final: a dated backup before
// every save of all records, thinned out by age; a recovery file of unsaved
// work; the backup offered after a torn save. All of it private to its owner.
#include "core/backups.h"
#include "core/recoveryfile.h"
#include "core/trastornos.h"
#include "datafixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <utime.h>

using namespace fixtures;

namespace
{

const QString kName = QStringLiteral("ludravenique.dat");

mode_t modeOf(const QString &path)
{
    return lstatOf(path).st_mode & 07777;
}

} // namespace

class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(kName);
        folder_ = dir_->filePath(QStringLiteral("ludravenique-respaldos"));
    }

    void everySaveAllKeepsThePreviousFile()
    {
        QVERIFY(putFile(path_, imageOf('a')));
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        for (char c : {'b', 'c', 'c'}) {
            t.registros() = *tableOf(c);
            QVERIFY(!t.saveAll());
        }
        // Each save kept what the file held before it: a, b, then c.
        const QStringList kept = backups::list(path_);
        QCOMPARE(kept.size(), 3);
        QCOMPARE(contentOf(kept.at(0)), imageOf('a'));
        QCOMPARE(contentOf(kept.at(1)), imageOf('b'));
        QCOMPARE(contentOf(kept.at(2)), imageOf('c'));
        // One more save of the same content adds nothing.
        QVERIFY(!t.saveAll());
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

    void rotationKeepsTheLastTwentyAndOneADay()
    {
        QVERIFY(QDir().mkpath(folder_));
        // Noon, so that no day boundary falls among the backups of one day.
        const QDateTime now(QDate::currentDate(), QTime(12, 0), QTimeZone::utc());
        QStringList today;
        const auto make = [&](const QDateTime &when) {
            const QString name = QStringLiteral("ludravenique-") +
                                 when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + QStringLiteral("Z.dat");
            if (!putFile(QDir(folder_).filePath(name), "x"))
                qFatal("cannot write a backup");
            return QDir(folder_).filePath(name);
        };
        for (int i = 0; i < 25; ++i)
            today.append(make(now.addSecs(-60 * (25 - i))));
        QStringList newestOfDay;
        for (int day = 1; day <= 40; ++day) {
            for (int k = 0; k < 3; ++k) {
                const QString made = make(now.addDays(-day).addSecs(3600 - 60 * k));
                if (k == 0 && day <= backups::kKeepDays)
                    newestOfDay.append(made);
            }
        }
        QVERIFY(putFile(QDir(folder_).filePath(QStringLiteral("nota.txt")), "mía")); // not a backup: left alone
        backups::rotate(path_, now);
        QStringList expected = today.mid(5) + newestOfDay;
        expected.sort();
        QCOMPARE(backups::list(path_), expected);
        QCOMPARE(expected.size(), backups::kKeepLast + backups::kKeepDays);
        QVERIFY(QFile::exists(QDir(folder_).filePath(QStringLiteral("nota.txt"))));
    }

    void newFilesArePrivateExistingOnesKeepTheirMode()
    {
        // Created by the first opening, by a first save, and the recovery file.
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        QCOMPARE(modeOf(path_), mode_t(0600));
        t.close();
        QVERIFY(QFile::remove(path_));
        QVERIFY(!DataFile(path_).writeAll(*tableOf('n')));
        QCOMPARE(modeOf(path_), mode_t(0600));
        QVERIFY(recovery::write(path_, *tableOf('r'), 1));
        QCOMPARE(modeOf(recovery::pathFor(path_)), mode_t(0600));
        QCOMPARE(::chmod(QFile::encodeName(path_).constData(), 0664), 0);
        QVERIFY(!DataFile(path_).writeAll(*tableOf('m')));
        QCOMPARE(modeOf(path_), mode_t(0664));
    }

    void recoveryFileIsOfferedWhenNewer()
    {
        QVERIFY(putFile(path_, imageOf('\0')));
        {
            Trastornos t{DataFile(path_)};
            QVERIFY(!t.open());
            QVERIFY(!t.offer());
            t.setPendingProbe([](Registros &pending) {
                pending.at(3).setText(Registro::Nombre, QStringLiteral("Ana"));
                pending.at(7).setText(Registro::Edad, QStringLiteral("7"));
                return 3;
            });
            QVERIFY(t.refreshRecovery());
            QCOMPARE(contentOf(path_), imageOf('\0')); // nothing written to the data file
        }                                              // the run ends without saving
        Trastornos next{DataFile(path_)};
        QVERIFY(!next.open());
        QVERIFY(next.offer());
        QCOMPARE(next.offer()->differing, (QList<int>{3, 7}));
        const QString text = next.offer()->message(next.registros());
        QVERIFY2(text.contains(QStringLiteral("Registro 3: Ana")) && text.contains(QStringLiteral("Registro 7")),
                 qPrintable(text));
        QCOMPARE(next.acceptOffer(), 3);
        QCOMPARE(next.registros().at(3).text(Registro::Nombre).trimmed(), QStringLiteral("Ana"));
        QVERIFY(next.differsFromFile(next.registros())); // unsaved until the user saves
        QCOMPARE(contentOf(path_), imageOf('\0'));
        QVERIFY(!next.saveAll());
        QVERIFY(!QFile::exists(recovery::pathFor(path_)));
    }

    void recoveryOlderThanTheFileOrDiscardedIsGone()
    {
        QVERIFY(putFile(path_, imageOf('\0')));
        QVERIFY(recovery::write(path_, *tableOf('r'), 1));
        const struct utimbuf old {
            ::time(nullptr) - 3600, ::time(nullptr) - 3600
        };
        QCOMPARE(::utime(QFile::encodeName(recovery::pathFor(path_)).constData(), &old), 0);
        {
            Trastornos t{DataFile(path_)};
            QVERIFY(!t.open());
            QVERIFY(!t.offer()); // saved after it was written
        }
        QVERIFY(recovery::write(path_, *tableOf('r'), 1));
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        QVERIFY(t.offer());
        t.discardOffer();
        QVERIFY(!QFile::exists(recovery::pathFor(path_)));
        QCOMPARE(t.registros(), *tableOf('\0'));
    }

    void recoveryIsOfferedWhenTheDataFileIsGone()
    {
        QVERIFY(recovery::write(path_, *tableOf('r'), 2));
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open()); // creates an empty data file, newer than the recovery
        QVERIFY(t.offer());
        QCOMPARE(t.offer()->differing.size(), Registros::kCount);
        QCOMPARE(t.acceptOffer(), 2);
    }

    void tornInPlaceWriteOffersTheBackup()
    {
        // A save in place (here: of a hard-linked file) that a crash cut short.
        QVERIFY(putFile(path_, imageOf('o')));
        QString backup;
        QVERIFY(!backups::keep(path_, &backup));
        QVERIFY(putFile(path_ + QStringLiteral(".escribiendo"), QFile::encodeName(backup)));
        QFile torn(path_);
        QVERIFY(torn.open(QIODevice::ReadWrite));
        QVERIFY(torn.write(QByteArray(1000, 'n')) == 1000);
        torn.close();

        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        QVERIFY(t.offer());
        QCOMPARE(t.offer()->source, Trastornos::Offer::Backup);
        QVERIFY(t.offer()->message(t.registros()).contains(QStringLiteral("se interrumpió")));
        QCOMPARE(t.offer()->differing, (QList<int>{1, 2, 3, 4, 5}));
        t.acceptOffer();
        QCOMPARE(t.registros(), *tableOf('o'));
        QVERIFY(!DataFile::tornWrite(path_));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString folder_;
};

QTEST_GUILESS_MAIN(TestBackups)
#include "test_backups.moc"
