#pragma once

// Small helpers for tests of the data file that work below the windows.
#include "core/datafile.h"
#include "core/trastornos.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures
{

inline std::unique_ptr<Registros> tableOf(char c)
{
    auto t = std::make_unique<Registros>();
    for (int n = 1; n <= Registros::kCount; ++n)
        std::fill(t->at(n).data(), t->at(n).data() + Registro::kLength, c);
    return t;
}

inline QByteArray imageOf(char c)
{
    return QByteArray(DataFile::kImageSize, c);
}

inline QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline struct stat lstatOf(const QString &path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// Runs this test program again as the unprivileged user nobody, from a copy
// that user can reach; root ignores permissions, so only this shows them.
inline int runAsNobody(const QString &reachableFolder, const QStringList &args, QByteArray *output = nullptr)
{
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    const QString exe = reachableFolder + QStringLiteral("/helper");
    QFile::remove(exe);
    if (runuser.isEmpty() || !QFile::copy(QCoreApplication::applicationFilePath(), exe))
        return -1;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runuser, QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), exe} + args);
    child.waitForFinished(60000);
    if (output)
        *output = child.readAll();
    QFile::remove(exe);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// A state folder of its own for the recovery files while it lives, so that a
// test never touches the user's real one.
class StateHome
{
public:
    StateHome() : previous_(qgetenv("XDG_STATE_HOME")) { qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path())); }
    ~StateHome() { qputenv("XDG_STATE_HOME", previous_); }
    StateHome(const StateHome &) = delete;
    StateHome &operator=(const StateHome &) = delete;
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// The command that runs this test program again as another user, with the
// given primary and supplementary groups, from a copy in `reachableFolder`;
// empty where that cannot be done (no setpriv, not root).
inline QStringList asUser(const QString &reachableFolder, uid_t uid, gid_t gid, const QString &groups)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString exe = reachableFolder + QStringLiteral("/helper");
    if (setpriv.isEmpty() || ::geteuid() != 0 ||
        (!QFile::exists(exe) && !QFile::copy(QCoreApplication::applicationFilePath(), exe)))
        return {};
    return {setpriv,
            QStringLiteral("--reuid=%1").arg(uid),
            QStringLiteral("--regid=%1").arg(gid),
            groups.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + groups,
            QStringLiteral("--"),
            exe};
}

// The child's side of a test run as another user: opens the data file,
// fills every record with `fill` and saves all; what the save had to tell
// besides (a backup it could not make) goes to the output.
inline int saveAllChild(const QString &path, char fill)
{
    Trastornos t{DataFile(path)};
    const auto tRecords = std::make_unique<Registros>();
    if (const auto failure = t.open(*tRecords)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure->message));
        return 2;
    }
    *tRecords = *tableOf(fill);
    if (const auto error = t.saveAll(*tRecords)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message()));
        return 1;
    }
    std::printf("%s", qPrintable(t.takeNotice()));
    return 0;
}

// The test program's start: the test itself, or the child's side when run
// with "--save-all path fill".
template <typename Test> int testMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--save-all") && args.at(3).size() == 1)
        return saveAllChild(args.at(2), args.at(3).at(0).toLatin1());
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace fixtures
