/*
 * Copies a widget folder tree and enciphers chosen files on the way, leaving the source as it was.
 * packWidget checks both folders, asks frameworkScriptPath which script has to stay plain, then
 * walks the source once. For each regular file isEncipheredFile decides the treatment from the
 * relative path, and packFile does the reading, ciphering and writing. The first failure ends the
 * walk, and the new destination folder is removed as a whole.
 */
#include "apps/xqpack/XQWidgetPacker.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/widget/XQXMLParser.h"
#include "platform/base/FileUtils.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view widgetScheme = "widget://";

bool isPageFile(std::string_view path)
{
    return path.ends_with(".html") || path.ends_with(".css") || path.ends_with(".js");
}

std::string absoluteNormal(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return XQPathResolver::normalizedPath((error ? fs::path(path) : absolute).string());
}

XQWidgetPacker::Result failure(std::string message)
{
    XQWidgetPacker::Result result;
    result.error = std::move(message);
    return result;
}

// Writes one file of the copy; false with `error` set on failure.
bool packFile(const fs::path& from, const fs::path& to, bool encipher, std::string& error)
{
    std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(from.string());
    if (!bytes) {
        error = "cannot read " + from.string();
        return false;
    }
    if (encipher) {
        bytes = XQRC4::dataWithRC4(std::move(bytes), XQWidget::widgetFileKey(), 0);
        if (!bytes) {
            error = "cannot encipher " + from.string();
            return false;
        }
    }
    if (!base::FileUtils::writeAtomically(to.string(), *bytes)) {
        error = "cannot write " + to.string();
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> XQWidgetPacker::frameworkScriptPath(const std::string& configPath)
{
    auto bytes = base::FileUtils::readBytes(configPath);
    auto tree = bytes ? XQXMLParser().parseData(*bytes) : std::nullopt;
    if (!tree)
        return std::nullopt;
    auto preferences = XQXMLParser::getDataAtPath("widget.preference", *tree);
    if (!preferences)
        return std::nullopt;
    for (const auto& preference : XQXMLParser::getAsArray(*preferences)) {
        auto name = preference.find("name");
        auto value = preference.find("value");
        // The end tests and the string test come before the dereferences, so an entry lacking
        // either attribute is passed over. The first usable entry with this name decides: if its
        // value is refused below, no later one is tried.
        if (name == preference.end() || value == preference.end() || !value->is_string()
            || *name != "ovzjs-ios")
            continue;
        std::string_view path = value->get_ref<const std::string&>();
        if (path.starts_with(widgetScheme))
            path.remove_prefix(widgetScheme.size());
        else if (path.find("://") != std::string_view::npos || path.starts_with('/'))
            return std::nullopt; // not a file of the widget
        std::string normal = XQPathResolver::normalizedPath(path);
        // A path that still begins with ".." after normalising, such as "../main.js", would climb
        // out of the widget folder.
        if (normal.empty() || normal.starts_with(".."))
            return std::nullopt;
        return normal;
    }
    return std::nullopt;
}

bool XQWidgetPacker::isEncipheredFile(
    std::string_view relativePath, const std::optional<std::string>& frameworkScript)
{
    // These two names win over the exemption below. The whole relative path has to match:
    // "wgt/a/config.xml" does not, has no page suffix either, and so stays plain.
    if (relativePath == "config.xml" || relativePath == "res/key.xml")
        return true;
    if (frameworkScript && relativePath == *frameworkScript)
        return false;
    return isPageFile(relativePath);
}

XQWidgetPacker::Result XQWidgetPacker::packWidget(const std::string& source, const std::string& destination)
{
    std::string sourceRoot = absoluteNormal(source);
    std::string destinationRoot = absoluteNormal(destination);
    std::string configPath = base::FileUtils::joinPath(sourceRoot, "config.xml");
    if (!base::FileUtils::isFile(configPath))
        return failure(source + " holds no config.xml");
    // The separate link test catches a dangling link, which an existence test that follows links
    // would miss.
    if (base::FileUtils::exists(destinationRoot) || fs::is_symlink(fs::path(destinationRoot)))
        return failure(destination + " exists already");
    // Otherwise the walk below could come upon its own output and copy it again.
    if (XQPathResolver::isPathInside(destinationRoot, sourceRoot))
        return failure("the destination lies inside the widget");
    if (!base::FileUtils::createDirectory(destinationRoot))
        return failure("cannot create " + destination);

    auto frameworkScript = frameworkScriptPath(configPath);
    Result result;
    std::error_code error;
    fs::recursive_directory_iterator walk(sourceRoot, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::string relative = entry.path().lexically_relative(sourceRoot).generic_string();
        fs::path target = fs::path(destinationRoot) / relative;
        // Links are tested first because is_directory and is_regular_file follow them and would
        // report the target's kind.
        if (entry.is_symlink(error)) {
            result.error = "symbolic links are not packed: " + relative;
            break;
        }
        // A folder is visited before its contents, so the target folder exists by the time its
        // files are written.
        if (entry.is_directory(error)) {
            if (!base::FileUtils::createDirectory(target.string())) {
                result.error = "cannot create " + target.string();
                break;
            }
            continue;
        }
        if (!entry.is_regular_file(error)) {
            result.error = "not a regular file: " + relative;
            break;
        }
        bool encipher = isEncipheredFile(relative, frameworkScript);
        if (!packFile(entry.path(), target, encipher, result.error))
            break;
        // A folder of config.xml, index.html and logo.png, with no framework script, ends with 2
        // enciphered and 1 copied.
        ++(encipher ? result.encipheredFiles : result.copiedFiles);
    }
    if (error && result.error.empty())
        result.error = "cannot read the widget folder: " + error.message();
    if (!result.error.empty()) {
        // The checks above refused a destination that existed already, so this takes away just the
        // partial copy.
        base::FileUtils::removeRecursively(destinationRoot);
        return failure(std::move(result.error));
    }
    result.ok = true;
    return result;
}
