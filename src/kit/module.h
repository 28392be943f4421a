#pragma once

#include <QFunctionPointer>
#include <QString>

// Parts of the program that bring a large library with them (the charts of the
// history, the workbook writer) live in modules of their own, loaded the first
// time they are needed, so that the program does not load those libraries at
// every start. A module is looked for in LUDRAVENIQUE_MODULE_DIR when set, next
// to the program, one folder up (the build folder, for the tests and
// benchmarks), and where the package installs it.
//
// Returns the function `symbol` of the module `name` (without prefix or
// suffix), or nullptr with the reason in Spanish.
QFunctionPointer moduleFunction(const char *name, const char *symbol, QString *why);
