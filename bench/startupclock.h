#pragma once

#include <QtGlobal>

#include <time.h>

#include <cstdlib>

// The start-up programs report how long after their launch a frame appeared.
// The launcher reads the system-wide monotonic clock just before it starts the
// program and hands the reading over in LUDRAVENIQUE_BENCH_T0_NS.
namespace bench
{

inline qint64 monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline qint64 launchNs()
{
    const char *t0 = std::getenv("LUDRAVENIQUE_BENCH_T0_NS");
    return t0 ? std::strtoll(t0, nullptr, 10) : 0;
}

inline double msBetween(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

} // namespace bench
