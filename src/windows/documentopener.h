#pragma once

#include <QString>

// Hands a document file to the application the desktop associates with its
// type. Returns at once, without waiting for that application.
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;
    // False when no application could be started for the file.
    virtual bool open(const QString &path) = 0;
};

// The desktop's own association, the one the program uses.
DocumentOpener &desktopOpener();
