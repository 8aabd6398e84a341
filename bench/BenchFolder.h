#pragma once

// A throw-away folder for a benchmark's files (sandboxes, bundles, generated clips and data).

#include "platform/base/FileUtils.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// A new folder "/tmp/xq-bench-<name>-XXXXXX", removed with everything in it when the program
// ends; empty when none can be made.
inline std::string temporaryFolder(const std::string& name)
{
    struct Folders {
        std::vector<std::string> paths;
        ~Folders()
        {
            for (const auto& path : paths)
                base::FileUtils::removeRecursively(path);
        }
    };
    static Folders folders;
    std::string pattern = "/tmp/xq-bench-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    folders.paths.push_back(pattern);
    return pattern;
}

} // namespace bench
