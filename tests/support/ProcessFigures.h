#pragma once

// What this process holds now, read from /proc/self: for tests that check a page's input leaves
// threads, descriptors and memory bounded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xqtest {

// Threads of this process ("/proc/self/task").
size_t threadCount();
// Open descriptors of this process ("/proc/self/fd", the listing's own left out).
size_t openDescriptorCount();
// What each open descriptor names ("socket:[123]", "pipe:[4]", a path), sorted: for a failure
// to say which descriptors a check found more of.
std::vector<std::string> openDescriptorTargets();
// Resident memory now, in bytes.
int64_t residentBytes();
// The resident memory of another running process (VmRSS), in bytes; 0 once it has gone.
int64_t residentBytesOf(int pid);
// The most resident memory the process has held so far, in bytes (VmHWM).
int64_t peakResidentBytes();

} // namespace xqtest
