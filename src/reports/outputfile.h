#pragma once

#include <QFile>
#include <QString>

#include <optional>

// A file the program hands out (a PDF, a workbook), written beside its final
// name and put in place only once complete: a failed or interrupted write
// never leaves a half file under the name the user chose. What it holds is
// children's health data: a new file is private to its owner, and a file it
// replaces keeps its mode, owner and group.
class OutputFile
{
public:
    explicit OutputFile(QString target);
    ~OutputFile(); // removes the unfinished file unless it was committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the chosen name and makes the unfinished file; a failure is a
    // Spanish sentence naming the file and the cause.
    [[nodiscard]] std::optional<QString> open();

    // The unfinished file, for writers that take a device or a file name.
    QFile &device() { return file_; }
    // Writes bytes straight to the unfinished file; a failure says why in Spanish.
    [[nodiscard]] std::optional<QString> write(const QByteArray &bytes);
    QString temporaryPath() const { return temporary_; }

    // Saves what was written to the disk and gives the file its chosen name.
    [[nodiscard]] std::optional<QString> commit();

    // The user's words for a failure to write `target` because of `cause`.
    static QString failure(const QString &target, const QString &cause);
    // Why the unfinished file could not be written, in the user's words.
    QString writeCause() const;
    // A writer's failure on this file: the file's own error where it has one
    // (it says more than the writer's bare refusal: a full disk, for one),
    // else `otherwise`; a sentence naming the file.
    QString writerFailure(const QString &otherwise) const;

private:
    void discard();

    QString target_;
    QString temporary_;
    QFile file_;
    qint64 written_ = 0;
    bool committed_ = false;
};
