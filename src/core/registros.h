#pragma once

#include "core/registro.h"

#include <array>
#include <stdexcept>

// The record table: slots 0 to 1000, of which 1 to 1000 mirror the records of
// the data file. Slot 0 exists but is never used. One table lives for the
// whole run of the program; windows come and go around it.
class Registros
{
public:
    static constexpr int kCount = 1000;

    Registro &at(int n) { return slots_.at(checked(n)); }
    const Registro &at(int n) const { return slots_.at(checked(n)); }
    bool operator==(const Registros &) const = default;

private:
    static std::size_t checked(int n)
    {
        if (n < 0 || n > kCount)
            throw std::out_of_range("Registros slot");
        return static_cast<std::size_t>(n);
    }
    std::array<Registro, kCount + 1> slots_{};
};
