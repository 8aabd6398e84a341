/*
 * Takes its figures from the /proc file system. Thread and descriptor counts come from the number
 * of entries in a folder, and memory figures from fields of the statm and status files. Each call
 * reads afresh and keeps nothing between calls, so a test compares figures taken before and after.
 * A folder or file that cannot be opened gives 0 or an empty list.
 */
#include "tests/support/ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

namespace xqtest {

namespace {

    size_t processFolderEntries(const char* folder)
    {
        size_t count = 0;
        if (DIR* listing = ::opendir(folder)) {
            while (dirent* entry = ::readdir(listing)) {
                // Skips "." and "..", which are not threads or descriptors.
                if (entry->d_name[0] != '.')
                    ++count;
            }
            ::closedir(listing);
        }
        return count;
    }

    // A size field of a /proc status file ("VmHWM:   1234 kB"), in bytes; 0 when it is not there.
    int64_t statusBytes(const std::string& path, std::string_view field)
    {
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with(field))
                return std::stoll(line.substr(field.size())) * 1024;
        }
        return 0;
    }

} // namespace

size_t threadCount()
{
    return processFolderEntries("/proc/self/task");
}

size_t openDescriptorCount()
{
    size_t count = processFolderEntries("/proc/self/fd");
    // The listing's own descriptor was open while counting, so it is taken off; the check keeps a
    // failed listing at 0 instead of wrapping round.
    return count > 0 ? count - 1 : 0;
}

std::vector<std::string> openDescriptorTargets()
{
    std::vector<std::string> targets;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(listing);
        while (dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.' || std::to_string(own) == entry->d_name)
                continue;
            char target[512];
            std::string path = std::string("/proc/self/fd/") + entry->d_name;
            // readlink adds no terminating null, so the length builds the string. Targets are cut
            // at 511 bytes.
            ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
            targets.push_back(length > 0 ? std::string(target, size_t(length)) : "?");
        }
        ::closedir(listing);
    }
    std::sort(targets.begin(), targets.end());
    return targets;
}

int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    int64_t resident = 0;
    statm >> pages >> resident;
    // The second statm field counts pages: 2500 pages of 4096 bytes make 10240000.
    return resident * ::sysconf(_SC_PAGESIZE);
}

int64_t peakResidentBytes()
{
    // The file's figure is in kB: 1234 becomes 1234 * 1024 = 1263616 bytes.
    return statusBytes("/proc/self/status", "VmHWM:");
}

int64_t residentBytesOf(int pid)
{
    return statusBytes("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
}

} // namespace xqtest
