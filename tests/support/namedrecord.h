#pragma once

#include "core/registro.h"

#include <QString>

// An evaluation with only its name, every other field blank, as the windows write one.
inline Registro named(const QString &name)
{
    Registro r;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        r.setText(f, QString());
    r.setText(Registro::Nombre, name);
    return r;
}
