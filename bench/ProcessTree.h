#pragma once

// What the benchmarks read of other processes in /proc: the processes below one (a program's
// WebKit web and network processes, and what starts them) and a process's resident memory.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Resident memory of the process, in KiB (VmRSS); 0 when it has gone.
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

// Every live process below `pid`, children before their own children.
inline std::vector<long> descendantProcesses(long pid)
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
    std::vector<long> found;
    std::vector<long> pending = children[pid];
    while (!pending.empty()) {
        long next = pending.back();
        pending.pop_back();
        found.push_back(next);
        for (long child : children[next])
            pending.push_back(child);
    }
    return found;
}

} // namespace bench
