#pragma once

#include <QString>
#include <QTemporaryDir>

// Working copies of the documents compiled into the program. The shipped
// document is never handed out itself: every opening gets a fresh, writable
// copy in its own folder, so whatever the user types into one copy is gone at
// the next opening and the document starts blank again.
class DocumentCopies
{
public:
    DocumentCopies();

    // The copies of this run, in one temporary folder of their own.
    static DocumentCopies &forRun();

    // Copies the resource to a new folder under the given file name; returns
    // the copy's path, or an empty string with the reason in *error.
    QString freshCopy(const QString &resource, const QString &fileName, QString *error = nullptr);

    // The folder that holds this run's copies.
    QString folder() const { return root_.path(); }

private:
    QTemporaryDir root_;
    int made_ = 0;
};
