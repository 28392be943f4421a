#pragma once

#include <QString>

// Which server of the centre holds the evaluations, when one does: the
// --servidor value when given, else LUDRAVENIQUE_SERVIDOR, else the key
// servidor of the user's settings file; empty when none is set, and the
// program then works on its data file. Read without loading the server's
// module, so that a start without a server costs nothing more.
QString configuredServer(const QString &commandLineValue);
