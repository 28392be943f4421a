#pragma once

#include "core/registros.h"

#include <QString>

// A table with all 1000 evaluations filled in as a user would leave them, so
// that the benchmarks work on the largest data file the program keeps.
namespace bench
{

Registros fullTable();

// Writes the full table as ludravenique.dat (233,000 bytes) into folder.
bool writeFullDataFile(const QString &folder);

} // namespace bench
