// Extracts arbitrary bytes as a zip archive into a fresh folder and checks that nothing was
// written outside it, also through a symbolic link to a sibling folder placed in the destination
// beforehand: the folder's parent holds only the archive, the destination and an empty
// sentinel folder afterwards, and no file that an entry name points at outside the destination
// (absolute names, ".." climbing out) appeared or changed. Everything lives in memory-backed
// temporary storage and is removed after each run.
#include "XQEngine/Libs/XQZipArchive.h"
#include "platform/base/FileUtils.h"
#include "tests/fuzz/FuzzSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fuzz::check;

namespace {

// Archives that inflate to more than this are not extracted (the fuzzer would fill memory), and
// no single file may grow past it.
constexpr zip_uint64_t extractedLimit = 16 * 1024 * 1024;

struct Seen {
    std::string path;
    bool exists = false;
    struct stat status { };
};

bool sameStatus(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode;
}

Seen look(const std::string& path)
{
    Seen seen { path };
    seen.exists = ::lstat(path.c_str(), &seen.status) == 0;
    return seen;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    auto [folderEnd, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)at;
    return folderEnd == folder.end();
}

// The places outside the destination that the archive's entry names point at, read as raw
// bytes with either separator; none when the archive inflates too far.
std::optional<std::vector<std::string>> targetsOutside(
    const std::string& archivePath, const fs::path& destination)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return std::vector<std::string>();
    std::vector<std::string> outside;
    zip_uint64_t total = 0;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) == 0
            && (stat.valid & ZIP_STAT_SIZE))
            total += stat.size;
        const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (!raw)
            continue;
        std::string name(raw);
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        for (const std::string& spelled : { name, slashed }) {
            fs::path target = fs::path(spelled).is_absolute() ? fs::path(spelled) : destination / spelled;
            target = target.lexically_normal();
            if (!isInside(target, destination))
                outside.push_back(target.string());
        }
    }
    zip_discard(archive);
    if (total > extractedLimit)
        return std::nullopt;
    return outside;
}

// The work folder's entries, sorted.
std::vector<std::string> entriesOf(const std::string& folder)
{
    auto names = base::FileUtils::listDirectory(folder).value_or(std::vector<std::string>());
    std::sort(names.begin(), names.end());
    return names;
}

void limitFileSize()
{
    static const bool done = [] {
        // A write past the limit fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            extractedLimit, extractedLimit
        };
        check(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        return true;
    }();
    (void)done;
}

} // namespace

// libzip 1.7 keeps a few hundred bytes when zip_fopen_index_encrypted fails on a damaged entry;
// the archive reader cannot free what the library never hands back. The library has no frame
// pointers, so the suppression needs the slow unwinder to see the function in the stack.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:zip_fopen_index_encrypted\n";
}
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    limitFileSize();
    const std::string work = fuzz::temporaryRoot() + "/zip";
    const std::string archive = work + "/in.zip";
    const std::string destination = work + "/dest";
    const std::string sentinel = work + "/sentinel";
    base::FileUtils::removeRecursively(work);
    check(base::FileUtils::createDirectory(destination) && base::FileUtils::createDirectory(sentinel));
    check(base::FileUtils::writeAtomically(archive, std::span<const uint8_t>(data, size)));
    // A link already in the destination that leads out of it, to the sentinel.
    std::error_code linked;
    fs::create_directory_symlink("../sentinel", destination + "/link", linked);
    check(!linked);

    auto targets = targetsOutside(archive, fs::path(destination).lexically_normal());
    if (!targets) {
        base::FileUtils::removeRecursively(work);
        return 0;
    }
    std::vector<Seen> before;
    for (const auto& target : *targets)
        before.push_back(look(target));
    const std::vector<std::string> rootBefore = entriesOf(fuzz::temporaryRoot());

    (void)XQZipArchive::unzipFile(archive, destination);
    (void)XQZipArchive::unzipFile(archive, std::string("secret"), destination, nullptr);

    check(entriesOf(work) == std::vector<std::string>({ "dest", "in.zip", "sentinel" }));
    check(entriesOf(sentinel).empty());
    check(entriesOf(fuzz::temporaryRoot()) == rootBefore);
    for (const auto& seen : before) {
        Seen now = look(seen.path);
        check(now.exists == seen.exists && (!now.exists || sameStatus(now.status, seen.status)));
    }
    base::FileUtils::removeRecursively(work);
    return 0;
}
