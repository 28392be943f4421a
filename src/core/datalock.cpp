#include "core/datalock.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using fileio::Fd;
using fileio::nativePath;

namespace
{

QByteArray ownProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Whether a copy of this program runs as the given user, not counting this one.
bool programRunningAs(uid_t uid)
{
    const QByteArray name = ownProcessName();
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number || pid == self)
            continue;
        struct stat st {
        };
        if (::stat(nativePath(QStringLiteral("/proc/") + pid).constData(), &st) != 0 || st.st_uid != uid)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

} // namespace

DataLock::DataLock(QString dataPath) : dataPath_(std::move(dataPath)), lockPath_(dataPath_ + QStringLiteral(".lock")) {}

DataLock::~DataLock()
{
    release();
}

void DataLock::release()
{
    if (!held_.valid())
        return;
    if (!onDataFile_) {
        // Only our own lock goes, never one that replaced it.
        struct stat mine {
        };
        struct stat there {
        };
        if (::fstat(held_.get(), &mine) == 0 && ::stat(nativePath(lockPath_).constData(), &there) == 0 &&
            mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
            ::unlink(nativePath(lockPath_).constData());
    }
    held_.close();
    onDataFile_ = false;
}

DataLock::Outcome DataLock::acquire()
{
    Outcome outcome;
    for (int attempt = 0; attempt < 5; ++attempt) {
        outcome = create();
        if (outcome.kind != Outcome::HeldHere || outcome.pid != -1)
            return outcome;
        // -1: a lock is there; see whose it is.
        outcome = Outcome{};
        const Look look = inspect(outcome);
        if (look == Look::Held)
            return outcome;
    }
    return Outcome{Outcome::HeldHere, 0, {}, 0};
}

DataLock::Outcome DataLock::create()
{
    const QByteArray target = nativePath(lockPath_);
    const QByteArray content =
        QByteArray::number(qint64(::getpid())) + '\n' + ownProcessName() + '\n' + hostName().toUtf8() + '\n';

    QByteArray temp = target + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        if (err == EACCES || err == EPERM) {
            // The folder takes no new file; lock the data file itself, which other copies do likewise.
            Fd data(::open(nativePath(dataPath_).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            if (data.valid()) {
                if (::flock(data.get(), LOCK_EX | LOCK_NB) != 0)
                    return Outcome{Outcome::HeldHere, 0, {}, 0};
                held_ = std::move(data);
                onDataFile_ = true;
                return Outcome{Outcome::Acquired, 0, {}, 0};
            }
        }
        return Outcome{Outcome::Failed, 0, {}, err};
    }
    const auto failed = [&] {
        const int err = errno;
        ::unlink(temp.constData());
        return Outcome{Outcome::Failed, 0, {}, err};
    };
    // Readable by all, so that another user can be told who holds the file.
    if (::fchmod(fd.get(), 0644) != 0 || !fileio::writeFully(fd.get(), content.constData(), content.size(), 0) ||
        ::fsync(fd.get()) != 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return failed();
    // The link appears whole or not at all: a lock file never shows half its content.
    if (::link(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        if (err == EEXIST)
            return Outcome{Outcome::HeldHere, -1, {}, 0};
        if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP)
            return Outcome{Outcome::Failed, 0, {}, err};
        // A filesystem without hard links: create the name exclusively.
        fd = Fd(::open(target.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.valid())
            return errno == EEXIST ? Outcome{Outcome::HeldHere, -1, {}, 0} : Outcome{Outcome::Failed, 0, {}, errno};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            !fileio::writeFully(fd.get(), content.constData(), content.size(), 0) || ::fsync(fd.get()) != 0) {
            const int e = errno;
            ::unlink(target.constData());
            return Outcome{Outcome::Failed, 0, {}, e};
        }
    } else {
        ::unlink(temp.constData());
    }
    fileio::syncFolder(fileio::folderOf(lockPath_));
    held_ = std::move(fd);
    onDataFile_ = false;
    return Outcome{Outcome::Acquired, 0, {}, 0};
}

DataLock::Look DataLock::inspect(Outcome &outcome)
{
    const QByteArray target = nativePath(lockPath_);
    Fd fd(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {
    };
    if (!fd.valid()) {
        if (errno == ENOENT)
            return Look::Retry; // gone meanwhile
        if (errno != EACCES || ::stat(target.constData(), &st) != 0) {
            outcome = Outcome{Outcome::Failed, 0, {}, errno};
            return Look::Held;
        }
        // Unreadable to us: stale unless its owner runs this program now.
        if (programRunningAs(st.st_uid)) {
            outcome = Outcome{Outcome::HeldHere, 0, {}, 0};
            return Look::Held;
        }
        ::unlink(target.constData());
        return Look::Stale;
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        outcome = Outcome{Outcome::Failed, 0, {}, EEXIST};
        return Look::Held;
    }
    char buffer[512];
    const qint64 n = fileio::readUpTo(fd.get(), buffer, sizeof buffer, 0);
    const QList<QByteArray> lines = QByteArray(buffer, int(std::max<qint64>(n, 0))).split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&number);
    const QString host = QString::fromUtf8(lines.value(2).trimmed());

    bool stale = false;
    if (!number || pid <= 0) {
        // Empty or garbage (a power cut, another program): stale when nobody holds it.
        stale = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        if (!stale) {
            outcome = Outcome{Outcome::HeldHere, 0, {}, 0};
            return Look::Held;
        }
    } else if (!host.isEmpty() && host != hostName()) {
        outcome = Outcome{Outcome::HeldElsewhere, pid, host, 0};
        return Look::Held;
    } else if (alive(pid)) {
        // However old the file: a live owner holds it.
        outcome = Outcome{Outcome::HeldHere, pid, {}, 0};
        return Look::Held;
    } else if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        outcome = Outcome{Outcome::HeldHere, 0, {}, 0};
        return Look::Held;
    }
    // Ours now (flocked): remove it unless the name already points elsewhere.
    struct stat there {
    };
    if (::stat(target.constData(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
        ::unlink(target.constData());
    return Look::Stale;
}
