/*
 * Keeps one container root for the whole process and derives the directory paths from it. Until
 * setRoot() succeeds, current() works out the default root again on each call and creates the
 * directories whenever it differs from the stored one. After a successful setRoot() the default is
 * no longer consulted. One mutex guards both ways of changing the shared root.
 */
#include "platform/base/Sandbox.h"

#include "platform/base/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace base {

namespace {

    std::mutex& sandboxMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    Sandbox& instance()
    {
        // Never deleted, so references from current() stay valid even while static destructors
        // run.
        static Sandbox* sandbox = new Sandbox;
        return *sandbox;
    }

    std::string absolutePath(const std::string& path)
    {
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        std::string result = (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
        // "/data/app/../box/" is "/data/box/" once normalised and "/data/box" here; the size test
        // keeps a bare "/" from becoming empty.
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
        return result;
    }

} // namespace

Sandbox& Sandbox::current()
{
    std::lock_guard lock(sandboxMutex());
    Sandbox& sandbox = instance();
    if (!sandbox.m_explicitRoot) {
        std::string root = defaultRootPath();
        if (root != sandbox.m_root) {
            sandbox.m_root = std::move(root);
            sandbox.createDirectories();
        }
    }
    return sandbox;
}

bool Sandbox::setRoot(const std::string& path)
{
    if (path.empty())
        return false;
    // Tried on a local object first, so a failure leaves the shared root untouched.
    Sandbox candidate;
    candidate.m_root = absolutePath(path);
    if (!candidate.createDirectories())
        return false;
    std::lock_guard lock(sandboxMutex());
    Sandbox& sandbox = instance();
    sandbox.m_root = std::move(candidate.m_root);
    sandbox.m_explicitRoot = true;
    return true;
}

std::string Sandbox::defaultRootPath()
{
    std::string base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as it would depend on the working directory; HOME gets the same
    // test below, with /tmp as the fallback.
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = FileUtils::joinPath(home && home[0] == '/' ? home : "/tmp", ".local/share");
    }
    std::string identifier = FileUtils::safeFileName(Bundle::main().bundleIdentifier(), "xqshell");
    return FileUtils::joinPath(FileUtils::joinPath(base, "xqshell"), identifier);
}

std::string Sandbox::documentsPath() const
{
    return FileUtils::joinPath(m_root, "Documents");
}
std::string Sandbox::libraryPath() const
{
    return FileUtils::joinPath(m_root, "Library");
}
std::string Sandbox::cachesPath() const
{
    return FileUtils::joinPath(m_root, "Library/Caches");
}
std::string Sandbox::preferencesPath() const
{
    return FileUtils::joinPath(m_root, "Library/Preferences");
}
std::string Sandbox::tmpPath() const
{
    return FileUtils::joinPath(m_root, "tmp");
}

bool Sandbox::createDirectories() const
{
    bool made = true;
    // The call stands before `&& made` so that one failure doesn't skip the remaining directories.
    for (const std::string& path : { documentsPath(), libraryPath(), cachesPath(), tmpPath() })
        made = FileUtils::createDirectory(path) && made;
    return made;
}

} // namespace base
