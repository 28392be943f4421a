#pragma once

#include "core/registros.h"

#include <QString>

#include <memory>

// The unsaved state of a run, kept beside the data file while there are
// unsaved changes, so that a run that ends without saving (a signal, a lost
// session, a crash) loses at most the last moments of typing. It holds the
// whole table, the boxes of the record shown stored into its slot, and which
// record was shown: a header line, then 233,000 bytes laid out like the data file.
namespace recovery
{

QString pathFor(const QString &canonicalData);

struct State {
    std::unique_ptr<Registros> table;
    int shown = 1;
};

// Written whole in one rename, flushed, private to its owner. False with errno set.
bool write(const QString &canonicalData, const Registros &table, int shown);
// Nothing when there is no recovery file or it is not one.
State read(const QString &canonicalData);
void remove(const QString &canonicalData);
// True when it exists and is newer than the data file (or there is no data file).
bool isNewerThanData(const QString &canonicalData);

} // namespace recovery
