#pragma once

#include <QString>

// Hands a document file to the application the desktop associates with its
// type. Returns at once, without waiting for that application.
class DocumentOpener
{
public:
    enum class Result {
        Opened,
        NoOpener,      // the desktop's opener (xdg-open) is not installed
        NoApplication, // no installed application takes the type
        Failed,        // the opener could not be started
    };

    virtual ~DocumentOpener() = default;
    virtual Result open(const QString &path, const QString &mimeType) = 0;
};

// The desktop's own association through xdg-open, the one the program uses.
DocumentOpener &desktopOpener();
