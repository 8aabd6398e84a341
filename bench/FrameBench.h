#pragma once

// What the scrolling benchmarks share: resident memory of this process and of its children
// (WebKit's web and network processes), and per-frame wall-clock times reported as the counters
// "median_ms", "worst_ms" and "rss_mib".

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

inline long residentKiB(const std::string& pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// The resident sets of every process below this one.
inline long childrenResidentKiB()
{
    std::map<long, std::vector<long>> children;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry->path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && state != 'Z')
            children[parent].push_back(std::stol(name));
    }
    long total = 0;
    std::vector<long> pending = children[getpid()];
    while (!pending.empty()) {
        long pid = pending.back();
        pending.pop_back();
        total += residentKiB(std::to_string(pid));
        for (long child : children[pid])
            pending.push_back(child);
    }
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
