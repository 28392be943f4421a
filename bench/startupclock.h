#pragma once

#include <QtGlobal>

#include <time.h>

#include <cstdio>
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

// Prints "frame_ms <milliseconds since launch>" on standard output.
inline void reportFrame()
{
    const char *t0 = std::getenv("LUDRAVENIQUE_BENCH_T0_NS");
    const qint64 start = t0 ? std::strtoll(t0, nullptr, 10) : 0;
    std::printf("frame_ms %.3f\n", double(monotonicNs() - start) / 1e6);
    std::fflush(stdout);
}

} // namespace bench
