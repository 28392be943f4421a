#include "core/datalock.h"

#include "core/backups.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using fileio::Fd;
using fileio::nativePath;

namespace
{

// What the system tells of a process: files that give no size, read to a bound.
QByteArray readProc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.read(4096) : QByteArray();
}

QByteArray firstLine(const QString &path)
{
    const QByteArray content = readProc(path);
    return content.left(content.indexOf('\n')).trimmed();
}

// When a process started, in clock ticks since the computer started; empty when it is gone.
QByteArray startOf(qint64 pid)
{
    const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return {};
    // The name in parentheses may hold blanks; the fields after it are counted from its end.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(19);
}

QByteArray processName(qint64 pid)
{
    return firstLine(QStringLiteral("/proc/%1/comm").arg(pid));
}

QByteArray bootId()
{
    return firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

DataLock::DataLock(QString dataPath) : dataPath_(std::move(dataPath)), notePath_(dataPath_ + QStringLiteral(".lock")) {}

DataLock::~DataLock()
{
    release();
}

bool DataLock::lockFd(int fd) const
{
    struct flock whole {
    };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return true;
    // A system without such locks: a whole-file lock of the older kind, which every copy then takes alike.
    if (errno == EINVAL)
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    return false;
}

DataLock::Outcome DataLock::acquire()
{
    release();
    // A save of another copy may rename a new file into place meanwhile: then the lock is on the old one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Outcome outcome;
        // Created private: what it will hold is children's health data.
        Fd fd = fileio::openRegular(dataPath_, O_RDWR | O_CREAT, 0600, &outcome.notRegular);
        if (!fd.valid()) {
            outcome.error = errno;
            return outcome;
        }
        bool readersOnly = false;
        if (!lockFd(fd.get())) {
            if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK) {
                outcome.error = errno;
                return outcome;
            }
            if (writerHolds(fd.get()))
                return holder();
            readersOnly = true;
        }
        // Taken whenever the writers' file is there, so that a copy that came while a reader
        // held the data file and one that came after are kept apart all the same.
        Fd writers = backups::openWritersLock(dataPath_, readersOnly);
        if (writers.valid() ? !lockFd(writers.get()) : readersOnly)
            return holder();
        struct stat mine {
        };
        struct stat named {
        };
        if (::fstat(fd.get(), &mine) != 0)
            return Outcome{Outcome::Failed, 0, {}, errno, {}};
        if (::stat(nativePath(dataPath_).constData(), &named) != 0 || !sameFile(mine, named))
            continue;
        held_ = std::move(fd);
        writers_ = std::move(writers);
        writeNote();
        return Outcome{Outcome::Acquired, 0, {}, 0, {}};
    }
    return Outcome{Outcome::HeldHere, 0, {}, 0, {}};
}

void DataLock::writeNote()
{
    const QByteArray note = QByteArray::number(qint64(::getpid())) + '\n' + processName(::getpid()) + '\n' +
                            hostName().toUtf8() + '\n' + startOf(::getpid()) + '\n' + bootId() + '\n';
    // Only a courtesy to whoever is refused: a note that cannot be written, or
    // is lost in a power cut, costs nothing, so it is not flushed to the disk.
    // Readable by all, so that another user can be told who holds the file.
    struct stat st {
    };
    if (fileio::replaceSmallFile(notePath_, note, false, 0644) &&
        ::lstat(nativePath(notePath_).constData(), &st) == 0) {
        noteDev_ = st.st_dev;
        noteIno_ = st.st_ino;
    }
}

DataLock::Outcome DataLock::holder() const
{
    Outcome outcome{Outcome::HeldHere, 0, {}, 0, {}};
    QByteArray note;
    if (!fileio::readSmallFile(notePath_, 4096, note))
        return outcome;
    const QList<QByteArray> lines = note.split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&number);
    const QString host = QString::fromUtf8(lines.value(2).trimmed());
    if (!number || pid <= 0)
        return outcome;
    if (!host.isEmpty() && host != hostName())
        return Outcome{Outcome::HeldElsewhere, pid, host, 0, {}};
    // Numbers are reused: the process is named only when it is this program, started when the note says.
    const QByteArray start = lines.value(3).trimmed();
    if (!start.isEmpty() && startOf(pid) == start && processName(pid) == processName(::getpid()) &&
        lines.value(4).trimmed() == bootId())
        outcome.pid = pid;
    return outcome;
}

bool DataLock::writerHolds(int fd)
{
    // A read lock meets only write locks: the answer names one, or none.
    struct flock probe {
    };
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return true; // cannot tell: taken as held, as before
    return probe.l_type != F_UNLCK;
}

bool DataLock::lockReplacement(int fd)
{
    pending_ = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (pending_.valid() && lockFd(pending_.get()))
        return true;
    pending_ = Fd();
    return false;
}

void DataLock::settle(bool replaced)
{
    if (!replaced) {
        pending_ = Fd();
        return;
    }
    if (pending_.valid()) {
        held_ = std::move(pending_);
        return;
    }
    // The new file could not be locked beforehand: lock it now.
    Fd fd = fileio::openRegular(dataPath_, O_RDWR, 0, nullptr);
    if (fd.valid() && lockFd(fd.get()))
        held_ = std::move(fd);
}

void DataLock::release()
{
    pending_ = Fd();
    if (!held_.valid())
        return;
    // Only our own note goes, never one that replaced it.
    struct stat there {
    };
    if (noteIno_ != 0 && ::lstat(nativePath(notePath_).constData(), &there) == 0 && there.st_dev == noteDev_ &&
        there.st_ino == noteIno_)
        ::unlink(nativePath(notePath_).constData());
    noteDev_ = 0;
    noteIno_ = 0;
    held_.close();
    writers_ = Fd();
}
