#pragma once

// What the scrolling benchmarks share: resident memory of this process and of its children
// (WebKit's web and network processes), and per-frame wall-clock times reported as the counters
// "median_ms", "worst_ms" and "rss_mib".

#include "bench/ProcessTree.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The resident sets of every process below this one.
inline long childrenResidentKiB()
{
    long total = 0;
    for (long pid : descendantProcesses(getpid()))
        total += residentKiB(std::to_string(pid));
    return total;
}

struct FrameTimes {
    std::vector<double> ms;

    void report(benchmark::State& state, double rssMiB)
    {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
        state.counters["rss_mib"] = rssMiB;
    }
};

template <typename Function> double timeMs(Function&& function)
{
    auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
