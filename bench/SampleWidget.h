#pragma once

// What the benchmarks that load the sample widget share.

#include <filesystem>
#include <optional>
#include <string>

namespace bench {

// The sample widget of the source tree (examples/widget-sample), found above the program or the
// working directory; nothing when neither lies in the tree.
inline std::optional<std::string> sampleWidgetFolder()
{
    std::error_code error;
    for (std::filesystem::path start : { std::filesystem::read_symlink("/proc/self/exe", error).parent_path(),
             std::filesystem::current_path() }) {
        for (auto folder = start; !folder.empty(); folder = folder.parent_path()) {
            auto candidate = folder / "examples" / "widget-sample";
            if (std::filesystem::exists(candidate / "config.xml"))
                return candidate.string();
            if (folder == folder.parent_path())
                break;
        }
    }
    return std::nullopt;
}

} // namespace bench
