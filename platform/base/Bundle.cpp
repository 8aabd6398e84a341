/*
 * Treats a directory as a bundle: the constructor reads its information keys once, and later calls
 * look up keys in memory and resource files on disk. The main bundle is a single object created on
 * first use; setting another path assigns into that object, so its address stays the same.
 */
#include "platform/base/Bundle.h"

#include "platform/base/FileUtils.h"

#include <filesystem>
#include <mutex>

namespace base {

namespace {

    std::mutex& mainBundleMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::string programDirectory()
    {
        std::error_code error;
        auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        // Where the link to the running program cannot be read, the current directory stands in.
        if (error)
            return std::filesystem::current_path(error).string();
        return program.parent_path().string();
    }

    // A relative path that stays inside the directory it is taken from.
    bool staysInside(std::string_view relative)
    {
        if (relative.empty())
            return true;
        std::filesystem::path path(relative);
        if (path.is_absolute())
            return false;
        // Judged by the parts of the text alone: "a/../b" is refused although it would end up
        // inside.
        for (const auto& part : path) {
            if (part == "..")
                return false;
        }
        return true;
    }

} // namespace

Bundle& Bundle::main()
{
    static Bundle* bundle = new Bundle(programDirectory());
    return *bundle;
}

void Bundle::setMainBundlePath(const std::string& path)
{
    // Built before the lock is taken, so the file is read outside it; the lock covers just the
    // assignment.
    Bundle replacement(path);
    std::lock_guard lock(mainBundleMutex());
    main() = std::move(replacement);
}

Bundle::Bundle(std::string path)
    : m_path(std::move(path))
    , m_info(Value::object())
{
    // "/app//" becomes "/app", while a lone "/" is kept.
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
    if (auto text = FileUtils::readText(FileUtils::joinPath(m_path, "Info.json"))) {
        Value info = parseJSON(*text);
        // Other JSON, such as an array, is dropped: the lookups by key rely on m_info being an
        // object.
        if (info.is_object())
            m_info = std::move(info);
    }
}

Value Bundle::infoValue(std::string_view key) const
{
    auto it = m_info.find(key);
    return it == m_info.end() ? Value() : *it;
}

std::string Bundle::bundleIdentifier() const
{
    auto it = m_info.find("CFBundleIdentifier");
    return it != m_info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> Bundle::pathForResource(
    std::string_view name, std::string_view type, std::string_view directory) const
{
    // `type` is added to the file name after these checks, so it may not bring a slash of its own.
    if (name.empty() || !staysInside(name) || !staysInside(directory)
        || type.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    // "png" and ".png" both turn "logo" into "logo.png".
    if (!type.empty()) {
        if (type.front() != '.')
            file += '.';
        file += type;
    }
    std::string path = FileUtils::joinPath(FileUtils::joinPath(m_path, directory), file);
    if (!FileUtils::exists(path))
        return std::nullopt;
    return path;
}

} // namespace base
