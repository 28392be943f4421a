#pragma once

#include "core/fileio.h"

#include <QString>

#include <sys/types.h>

// Keeps a second copy of the program off a data file. What decides is a lock
// on the data file itself (an open-file-description lock on its inode), which
// every copy takes whatever name, folder or hard link led it there, and which
// the system lets go when its holder ends, however it ends. Beside the file,
// a small note ("pid\nprogram\nhost\nstart\nboot\n") only tells another copy
// who holds it; a note without a lock means nothing. Anyone who may read
// the file can hold a read lock on it, which keeps the write lock away: such
// a reader is no copy of the program, and then a lock on a file that only
// writers can open (in the backups folder) decides instead; once that file
// is there, every copy takes its lock too.
class DataLock
{
public:
    // What stands in the way, or that nothing does.
    struct Outcome {
        enum Kind { Acquired, HeldHere, HeldElsewhere, Failed } kind = Failed;
        qint64 pid = 0;     // the holder's process, 0 when it cannot be told for sure
        QString host;       // the holder's computer, for HeldElsewhere
        int error = 0;      // errno, for Failed
        QString notRegular; // for Failed: what the data file's name holds instead of a file
    };

    // `dataPath` is the canonical data file; the note is `dataPath` + ".lock".
    explicit DataLock(QString dataPath);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    // Opens the data file (created empty and private when absent) and locks it.
    Outcome acquire();
    void release();
    bool isHeld() const { return held_.valid(); }
    // The data file as it was opened and locked, for reading and writing; -1 when not held.
    int fd() const { return held_.get(); }
    const QString &path() const { return notePath_; }

    // A save that replaces the data file by a rename locks the new file before
    // the rename, so that no other copy can take it in between; settle() then
    // keeps the lock of whichever file now has the name.
    bool lockReplacement(int fd);
    void settle(bool replaced);

private:
    bool lockFd(int fd) const;
    // Whether a copy of the program holds the data file: a write lock, which a mere reader cannot take.
    static bool writerHolds(int fd);
    void writeNote();
    Outcome holder() const;

    QString dataPath_;
    QString notePath_;
    fileio::Fd held_;
    fileio::Fd pending_;
    fileio::Fd writers_; // the lock of the backups folder's writers' file, where it is in use
    dev_t noteDev_ = 0;
    ino_t noteIno_ = 0;
};
