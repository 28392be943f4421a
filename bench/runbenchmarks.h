#pragma once

#include <benchmark/benchmark.h>

// The benchmarks of this program, run as Google Benchmark's own main() runs
// them, once the program's application object is made.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
