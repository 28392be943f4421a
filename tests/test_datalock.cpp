// Who may open a data file: a lock nobody holds any more never locks anyone
// out, a live one always does, whatever its age, and a refusal says whose it is.
#include "core/trastornos.h"
#include "datafixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

using namespace fixtures;

namespace
{

const QString kName = QStringLiteral("ludravenique.dat");

int openChild(const QString &folder)
{
    Trastornos t(DataFile(folder + QStringLiteral("/") + kName));
    if (const auto failure = t.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 2;
    }
    return 0;
}

} // namespace

class TestDataLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(kName);
        lock_ = path_ + QStringLiteral(".lock");
    }

    void cleanup()
    {
        if (sleeper_.state() != QProcess::NotRunning) {
            sleeper_.kill();
            sleeper_.waitForFinished();
        }
    }

    void lockFound_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("hourOld");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("said");
        const QString here = QSysInfo::machineHostName() + QStringLiteral("\n");
        QTest::newRow("empty (a power cut)") << QString() << false << true << QStringList();
        QTest::newRow("garbage") << QStringLiteral("\x01\x02 no es un bloqueo") << false << true << QStringList();
        QTest::newRow("owner gone") << QStringLiteral("999999\nludravenique\n") + here << false << true
                                    << QStringList();
        QTest::newRow("live owner") << QStringLiteral("LIVE\nsleep\n") + here << false << false
                                    << QStringList{QStringLiteral("Otra copia"),
                                                   QStringLiteral("ludravenique.dat.lock")};
        QTest::newRow("live owner, an hour old")
            << QStringLiteral("LIVE\nsleep\n") + here << true << false << QStringList{QStringLiteral("Otra copia")};
        QTest::newRow("another computer")
            << QStringLiteral("4321\nludravenique\notro-equipo\n") << true << false
            << QStringList{QStringLiteral("«otro-equipo»"), QStringLiteral("4321"), QStringLiteral("apagado"),
                           QStringLiteral("ludravenique.dat.lock")};
    }

    void lockFound()
    {
        QFETCH(QString, content);
        QFETCH(bool, hourOld);
        QFETCH(bool, opens);
        QFETCH(QStringList, said);
        if (content.startsWith(QLatin1String("LIVE"))) {
            sleeper_.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(sleeper_.waitForStarted());
            content.replace(QStringLiteral("LIVE"), QString::number(sleeper_.processId()));
        }
        QVERIFY(putFile(lock_, content.toUtf8()));
        if (hourOld) {
            const struct utimbuf old {
                ::time(nullptr) - 3600, ::time(nullptr) - 3600
            };
            QCOMPARE(::utime(QFile::encodeName(lock_).constData(), &old), 0);
        }
        Trastornos t{DataFile(path_)};
        const auto failure = t.open();
        QCOMPARE(!failure.has_value(), opens);
        for (const QString &part : said)
            QVERIFY2(failure->message.contains(part), qPrintable(failure->message));
        if (!opens) {
            QVERIFY(!QFile::exists(path_)); // not even created
            QCOMPARE(contentOf(lock_), content.toUtf8());
            return;
        }
        // Our own lock now, removed again on closing.
        QVERIFY(contentOf(lock_).startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + '\n')));
        t.close();
        QVERIFY(!QFile::exists(lock_));
    }

    void lockOnlyOtherUsersCanRead()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to leave a lock of another user");
        QTemporaryDir base(QStringLiteral("/tmp/ludravenique-bloqueo-XXXXXX"));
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
        const QStringList ours{kName + QStringLiteral(".nuevo-a1B2c3"), kName + QStringLiteral(".nuevo-ZZZZZZ")};
        const QStringList others{QStringLiteral("otro.dat.nuevo-a1B2c3"), kName + QStringLiteral(".nuevo-copia-mia")};
        for (const QString &name : ours + others)
            QVERIFY(putFile(dir_->filePath(name), imageOf('t')));
        Trastornos t{DataFile(path_)};
        QVERIFY(!t.open());
        for (const QString &name : ours)
            QVERIFY2(!QFile::exists(dir_->filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir_->filePath(name)), qPrintable(name));
    }

    void leftoversStayWhileAnotherCopyHoldsTheFile()
    {
        Trastornos first{DataFile(path_)};
        QVERIFY(!first.open());
        const QString temp = dir_->filePath(kName + QStringLiteral(".nuevo-a1B2c3"));
        QVERIFY(putFile(temp, imageOf('t'))); // as if the first copy were saving now
        Trastornos second{DataFile(path_)};
        QVERIFY(second.open().has_value());
        QVERIFY(QFile::exists(temp));
    }

    void fullOrReadOnlyDiskSaysSo_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("said");
        QTest::newRow("read-only") << "ro,size=1m"
                                   << "solo lectura";
        QTest::newRow("full") << "size=64k"
                              << "el disco está lleno";
    }

    void fullOrReadOnlyDiskSaysSo()
    {
        QFETCH(QString, options);
        QFETCH(QString, said);
        const QByteArray point = QFile::encodeName(dir_->path());
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, options.toLatin1().constData()) != 0)
            QSKIP("this machine does not allow mounting a small tmpfs");
        const auto unmount = qScopeGuard([&] { ::umount(point.constData()); });
        if (!options.startsWith(QLatin1String("ro"))) {
            QFile filler(dir_->filePath(QStringLiteral("relleno")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Trastornos t{DataFile(path_)};
        const auto failure = t.open();
        QVERIFY(failure.has_value());
        QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
        QVERIFY(!failure->message.contains(QStringLiteral("no permite crear")));
        QVERIFY(!failure->message.contains(QStringLiteral("siguen en la memoria")));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    QString lock_;
    QProcess sleeper_;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--open"))
        return openChild(args.at(2));
    TestDataLock test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_datalock.moc"
