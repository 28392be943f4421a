#pragma once

#include <QString>

class QFileDevice;

// The cause of a failed system call in Spanish, in the program's own words:
// the system's text would be English where no Spanish locale is installed,
// and "Unknown error" for a number it does not know.
QString errnoText(int err);

// The same for a failed Qt file operation. Qt's text is English, and after a
// short write (a disk that fills up half way) it names no cause at all; the
// file system is asked whether it is full.
QString fileErrorText(const QFileDevice &file);
