#include "tests/support/ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace xqtest {

namespace {

    size_t processFolderEntries(const char* folder)
    {
        size_t count = 0;
        if (DIR* listing = ::opendir(folder)) {
            while (dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] != '.')
                    ++count;
            }
            ::closedir(listing);
        }
        return count;
    }

} // namespace

size_t threadCount()
{
    return processFolderEntries("/proc/self/task");
}

size_t openDescriptorCount()
{
    size_t count = processFolderEntries("/proc/self/fd");
    return count > 0 ? count - 1 : 0;
}

int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    int64_t resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

int64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

} // namespace xqtest
