#pragma once
// The main of a Google Benchmark program whose run fails (exit status 1)
// when a benchmark's own check fails, so that the test suite, which runs
// every benchmark at a small size, notices one that no longer works.
#include <benchmark/benchmark.h>

namespace bench {

inline bool& checkFailed()
{
    static bool failed = false;
    return failed;
}

// Ends the benchmark with `why` and marks the run failed.
inline void fail(benchmark::State& state, const char* why)
{
    checkFailed() = true;
    state.SkipWithError(why);
}

inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return checkFailed() ? 1 : 0;
}

}  // namespace bench
