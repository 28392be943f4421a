#pragma once

#include <QObject>
#include <QString>

// Parts of the program that bring a large library with them (the charts of the
// history, the workbook writer) live in modules of their own, loaded through
// Qt's plugin loader the first time they are needed, so that the program does
// not load those libraries at every start. A module is looked for in
// LUDRAVENIQUE_MODULE_DIR when set, next to the program, one folder up (the
// build folder, for the tests and benchmarks), and where the package installs it.
//
// A module takes the core and the kit from the program that loads it (the
// program exports them) instead of carrying copies of its own, so it must come
// from the same build: its metadata names the interface it implements and the
// program's version, and a module of another interface or version is refused
// before it is loaded.

// The module's root object, or nullptr with the reason in Spanish. `name` is
// the file's name without prefix or suffix; `iid` the interface it must implement.
QObject *moduleInstance(const char *name, const char *iid, QString *why);

// The module's implementation of Interface (declared with Q_DECLARE_INTERFACE).
template <typename Interface> Interface *loadModule(const char *name, QString *why)
{
    return qobject_cast<Interface *>(moduleInstance(name, qobject_interface_iid<Interface *>(), why));
}

// What a module's metadata file holds besides the interface: {"version": "<the program's version>"}.
inline constexpr const char *kModuleVersionKey = "version";
// and, for a module whose root object implements more than the interface named
// as its IID, {"interfaces": ["<iid>", …]}: those are checked the same way.
inline constexpr const char *kModuleInterfacesKey = "interfaces";
