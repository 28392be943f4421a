#pragma once

#include "core/fileio.h"

#include <QString>

// Keeps a second copy of the program off a data file: a file beside the data
// file naming the process that holds it ("pid\nprogram\nhost\n"), created
// whole in one step and held with flock for as long as the lock is held. A
// lock whose owner is gone (a crash, a power cut) is cleared, whatever its age
// or content; one from another computer is left alone and explained.
class DataLock
{
public:
    // What stands in the way, or that nothing does.
    struct Outcome {
        enum Kind { Acquired, HeldHere, HeldElsewhere, Failed } kind = Failed;
        qint64 pid = 0; // the holder's process, 0 when unknown
        QString host;   // the holder's computer, for HeldElsewhere
        int error = 0;  // errno, for Failed
    };

    // `dataPath` is the canonical data file; the lock is `dataPath` + ".lock".
    explicit DataLock(QString dataPath);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    Outcome acquire();
    void release();
    bool isHeld() const { return held_.valid(); }
    const QString &path() const { return lockPath_; }

private:
    enum class Look { Stale, Retry, Held };
    Look inspect(Outcome &outcome);
    Outcome create();

    QString dataPath_;
    QString lockPath_;
    fileio::Fd held_;
    bool onDataFile_ = false; // a folder that takes no lock file: the data file itself is locked
};
