#pragma once

#include <QString>

// The cause of a failed system call in Spanish, in the program's own words for
// the causes users meet most, the system's text for the rest (which is English
// where no Spanish locale is installed).
QString errnoText(int err);
