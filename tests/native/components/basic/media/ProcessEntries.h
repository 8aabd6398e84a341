#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace mediapagetest {

// Entries of a folder of /proc/self: threads in "/proc/self/task", open descriptors in
// "/proc/self/fd" (the listing's own descriptor left out).
inline size_t procEntries(std::string_view folder)
{
    size_t count = 0;
    if (DIR* listing = ::opendir(std::string(folder).c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(listing);
    }
    return folder == "/proc/self/fd" && count > 0 ? count - 1 : count;
}

} // namespace mediapagetest
