#pragma once

#include <string>

namespace base {

// Facts of the running process.
class ProcessInfo {
public:
    // A new globally unique text at every call, as the platform writes it: an upper-case UUID
    // ("8-4-4-4-12" hexadecimal digits). Names of temporary files are made of it. Any thread.
    static std::string globallyUniqueString();
};

} // namespace base
