// What the fuzz targets share: a failed property stops the run, and file-touching targets work in
// a temporary main bundle and sandbox instead of the user's data.
#pragma once

#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A property that does not hold is a finding: abort so that libFuzzer keeps the input.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The same, telling what failed first (bytes as they are).
inline void check(bool condition, std::string_view what)
{
    if (condition)
        return;
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// A file helper that failed: its reason is the finding's text.
inline void check(const base::Status& status)
{
    check(static_cast<bool>(status), status.error());
}

// A directory made on first use and removed when the process ends: in memory (/dev/shm) where
// there is such a file system, since targets write files on every run.
inline const std::string& temporaryRoot()
{
    // Kept until the exit handler that removes the directory has run.
    static const std::string& path = *[] {
        std::string parent = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) && g_access("/dev/shm", W_OK) == 0
            ? std::string("/dev/shm")
            : std::string(g_get_tmp_dir());
        auto* made = new std::string(parent + "/xq-fuzz-XXXXXX");
        check(g_mkdtemp(made->data()) != nullptr);
        std::atexit([] { base::FileUtils::removeRecursively(temporaryRoot()); });
        return made;
    }();
    return path;
}

// The main bundle at <root>/bundle (with an Info.json) and the sandbox at <root>/sandbox.
inline void useTemporarySandbox()
{
    static const bool done = [] {
        const std::string& root = temporaryRoot();
        std::string bundle = root + "/bundle";
        check(base::FileUtils::createDirectory(bundle));
        check(base::FileUtils::writeAtomically(
            bundle + "/Info.json", R"({"CFBundleIdentifier":"com.xq.fuzz"})"));
        base::Bundle::setMainBundlePath(bundle);
        check(base::Sandbox::setRoot(root + "/sandbox"));
        return true;
    }();
    (void)done;
}

inline std::string_view textOf(const uint8_t* data, size_t size)
{
    return { reinterpret_cast<const char*>(data), size };
}

} // namespace fuzz
