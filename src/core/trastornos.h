#pragma once

#include "core/datafile.h"

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// The evaluations of the run and the data file they come from and go to. It
// lives for the whole run, whichever windows come and go, and every record
// that is read from or written to the file passes through it.
class Trastornos
{
public:
    explicit Trastornos(DataFile file = DataFile());
    ~Trastornos();
    Trastornos(const Trastornos &) = delete;
    Trastornos &operator=(const Trastornos &) = delete;

    Registros &registros() { return *table_; }
    const Registros &registros() const { return *table_; }
    const DataFile &dataFile() const { return file_; }

    // Why the data file could not be opened, in Spanish.
    struct OpenFailure {
        enum Kind { InUse, Unreadable } kind;
        QString message;
    };
    // Reserves the data file for this copy of the program (two copies on one
    // file would overwrite each other's work) and reads it into the table. On a
    // failure nothing stays reserved.
    [[nodiscard]] std::optional<OpenFailure> open();
    bool isOpen() const { return lock_ != nullptr; }
    // Lets other copies of the program open the file again.
    void close();

    [[nodiscard]] std::optional<FileError> saveOne(int n) const;
    [[nodiscard]] std::optional<FileError> saveAll() const;

    // True when saving all of `pending` would change the file; a never-filled
    // record that only passed through the window (zeros turned into blanks) is
    // no change, and a file that cannot be read counts as changed.
    bool differsFromFile(const Registros &pending) const;

    // For jobs that only look at the evaluations (the command line): open()
    // then reads the file as it is, without reserving, creating or changing
    // it, and every save refuses.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }

private:
    std::optional<FileError> refuseWrite() const;

    DataFile file_;
    std::unique_ptr<Registros> table_; // 233 KB: kept off the stack
    std::unique_ptr<QLockFile> lock_;
    bool readOnly_ = false;
};
