#include "XQEngine/widget/XQPathConfinement.h"

#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

using Rule = XQPathConfinement::Rule;
using Area = XQPathConfinement::Area;

bool holdsNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// realpath(3) of an existing path; nothing when it fails.
std::optional<std::string> existingRealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// An area's folder as decisions see it: links resolved when it exists, else as written.
std::string areaFolder(std::string_view folder)
{
    std::string normalized = XQPathResolver::normalizedPath(folder);
    if (auto real = XQPathConfinement::realPath(normalized))
        return *real;
    return normalized;
}

void add(std::vector<Area>& areas, std::string_view folder, Rule rule)
{
    if (folder.empty() || folder.front() != '/')
        return;
    areas.push_back({ areaFolder(folder), rule });
}

// The pictures the image modules write for pages straight into Documents, named by the time
// they were made ("<digits>.jpeg", "<digits>.gif"): the pages are handed their paths to read.
// Nothing else in Documents is a page's.
bool isImageOutput(const std::string& real)
{
    auto documents = XQPathConfinement::realPath(XQPathResolver::appDocumentPath());
    size_t slash = real.rfind('/');
    if (!documents || slash == std::string::npos || real.substr(0, slash) != *documents)
        return false;
    std::string_view name = std::string_view(real).substr(slash + 1);
    size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos)
        return false;
    std::string_view digits = name.substr(0, dot);
    std::string_view extension = name.substr(dot);
    return digits.find_first_not_of("0123456789") == std::string_view::npos
        && (extension == ".jpeg" || extension == ".gif");
}

std::shared_ptr<XQWidget> widgetOrMain(const std::shared_ptr<XQWidget>& widget)
{
    return widget ? widget : XQWgtManager::manager().mainWidget();
}

// The area that decides for `path`: the longest folder holding it; at the same folder the later
// entry (the widget's own areas come last).
const Area* decidingArea(const std::vector<Area>& areas, const std::string& path)
{
    const Area* best = nullptr;
    for (const auto& area : areas) {
        if (!XQPathResolver::isPathInside(path, area.path))
            continue;
        if (!best || area.path.size() >= best->path.size())
            best = &area;
    }
    return best;
}

bool isAreaFolder(const std::vector<Area>& areas, const std::string& path)
{
    for (const auto& area : areas) {
        if (area.path == path)
            return true;
    }
    return false;
}

} // namespace

std::vector<Area> XQPathConfinement::areas(const std::shared_ptr<XQWidget>& givenWidget)
{
    std::shared_ptr<XQWidget> widget = widgetOrMain(givenWidget);
    const auto& sandbox = base::Sandbox::current();
    std::string bundle = base::Bundle::main().bundlePath();
    std::string caches = XQPathResolver::appLibraryCachesPath();

    std::vector<Area> areas;
    add(areas, bundle, Rule::Read);
    add(areas, caches, Rule::ReadWrite);
    add(areas, base::FileUtils::joinPath(caches, "Tessaryn"), Rule::Deny);
    // The main widget's cache folder is also where the engine downloads; the other widgets read
    // what the engine answered them there and write to their own cache folder.
    bool isMain = XQPathResolver::isMainWidget(widget);
    add(areas, base::FileUtils::joinPath(caches, "Tessaryn/Cache"), isMain ? Rule::ReadWrite : Rule::Read);
    add(areas, base::FileUtils::joinPath(caches, "Tessaryn/Cache/FetchwellCache"), Rule::Deny);
    add(areas, base::FileUtils::joinPath(caches, "WebKit"), Rule::Deny);
    add(areas, sandbox.tmpPath(), Rule::ReadWrite);
    add(areas, XQPathResolver::filePathInXQFS(""), Rule::Deny);
    add(areas, XQPathResolver::filePathInXQFS("box"), Rule::ReadWrite);
    add(areas, XQPathResolver::filePathInDocument("Tessaryn"), Rule::Deny);
    // Widget folders: the bundle's, the main widget's and its sub-widgets' are nobody's but
    // their widget's.
    add(areas, XQPathResolver::filePathInBundle("widget"), Rule::Deny);
    if (auto main = XQWgtManager::manager().mainWidget(); main && !main->folderPath().empty()) {
        add(areas, main->folderPath(), Rule::Deny);
        add(areas, base::FileUtils::joinPath(main->folderPath(), "wgt"), Rule::Deny);
    }
    if (widget) {
        if (!widget->folderPath().empty())
            add(areas, widget->folderPath(), Rule::Read);
        if (XQWidget::isValidWidgetId(widget->widgetId()))
            add(areas, XQPathResolver::filePathInXQFS(widget->widgetId()), Rule::ReadWrite);
        if (auto cache = XQPathResolver::cacheFolder(widget); cache && !isMain)
            add(areas, *cache, Rule::ReadWrite);
    }
    return areas;
}

namespace {

// The real path of `name` below `folder`, a folder of the engine's: nothing for a name that
// climbs out of it (by "..", or by a link, decided on the real path) or names the folder itself.
std::optional<std::string> nameBelow(const std::string& folder, std::string_view name)
{
    if (name.empty() || holdsNul(name) || name.find("..") != std::string_view::npos)
        return std::nullopt;
    auto real = XQPathConfinement::realPath(XQPathResolver::joinPathComponent(folder, name));
    auto root = XQPathConfinement::realPath(folder);
    if (!real || !root || *real == *root || !XQPathResolver::isPathInside(*real, *root))
        return std::nullopt;
    return real;
}

// Whether the file begins as every SQLite database file does.
bool isDatabaseFile(const std::string& path)
{
    static constexpr std::string_view header("SQLite format 3\0", 16);
    std::ifstream file(path, std::ios::binary);
    char bytes[16] = {};
    file.read(bytes, sizeof bytes);
    return file.gcount() == static_cast<std::streamsize>(header.size())
        && std::string_view(bytes, sizeof bytes) == header;
}

} // namespace

std::optional<std::string> XQPathConfinement::databaseFolder(const std::shared_ptr<XQWidget>& givenWidget)
{
    std::shared_ptr<XQWidget> widget = widgetOrMain(givenWidget);
    if (!widget || !XQWidget::isValidWidgetId(widget->widgetId()))
        return std::nullopt;
    return XQPathResolver::joinPathComponent(
        XQPathResolver::filePathInDocument("Tessaryn/Databases"), widget->widgetId());
}

std::optional<std::string> XQPathConfinement::databaseFile(
    std::string_view name, const std::shared_ptr<XQWidget>& givenWidget)
{
    std::shared_ptr<XQWidget> widget = widgetOrMain(givenWidget);
    auto folder = databaseFolder(widget);
    if (!folder)
        return std::nullopt;
    auto file = nameBelow(*folder, name);
    if (!file || base::FileUtils::exists(*file) || !XQPathResolver::isMainWidget(widget))
        return file;
    // The main widget's databases used to lie among the engine's own files: one found there is
    // still used in place. Nothing of the engine's there is a database file but WebKit's
    // ".localstorage" files, which start-up moves away.
    auto earlier = nameBelow(XQPathResolver::filePathInDocument("Tessaryn/SaveFile"), name);
    if (earlier && !earlier->ends_with(".localstorage") && base::FileUtils::isFile(*earlier)
        && isDatabaseFile(*earlier))
        return earlier;
    return file;
}

std::optional<std::string> XQPathConfinement::realPath(std::string_view absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/' || holdsNul(absolutePath))
        return std::nullopt;
    std::string path = XQPathResolver::normalizedPath(absolutePath);
    if (auto real = existingRealPath(path))
        return real;
    // Missing: resolve the longest existing folder and append the missing names, which hold no
    // ".." once normalised. A name that exists as a link (leading nowhere, or in a circle) is
    // refused: opening it would follow it.
    std::string tail;
    while (path != "/") {
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0)
            return std::nullopt;
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        size_t slash = path.rfind('/');
        std::string name = path.substr(slash + 1);
        tail = tail.empty() ? name : name + "/" + tail;
        path = slash == 0 ? "/" : path.substr(0, slash);
        if (auto real = existingRealPath(path))
            return XQPathResolver::joinPathComponent(*real, tail);
    }
    return XQPathResolver::joinPathComponent("/", tail);
}

std::optional<std::string> XQPathConfinement::confine(
    std::string_view absolutePath, XQPathAccess access, const std::shared_ptr<XQWidget>& widget)
{
    auto real = realPath(absolutePath);
    if (!real)
        return std::nullopt;
    std::vector<Area> all = areas(widget);
    const Area* area = decidingArea(all, *real);
    if (access == XQPathAccess::Read && !area && isImageOutput(*real))
        return real;
    if (!area || area->rule == Rule::Deny)
        return std::nullopt;
    if (access == XQPathAccess::Write && (area->rule != Rule::ReadWrite || isAreaFolder(all, *real)))
        return std::nullopt;
    // A folder named with a final "/" keeps it (the resolver's rule).
    if (absolutePath.size() > 1 && absolutePath.ends_with('/') && !real->ends_with('/'))
        *real += '/';
    return real;
}

std::optional<std::string> XQPathConfinement::resolve(std::string_view text, XQPathAccess access,
    const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget)
{
    if (holdsNul(text))
        return std::nullopt;
    auto resolved = XQPathResolver::getPathWithXQSchemeURL(text, baseUrl, widget);
    if (!resolved || resolved->empty() || resolved->front() != '/')
        return std::nullopt;
    return confine(*resolved, access, widget);
}

std::optional<std::string> XQPathConfinement::addressForReading(
    std::string_view text, const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget)
{
    if (holdsNul(text))
        return std::nullopt;
    auto resolved = XQPathResolver::getPathWithXQSchemeURL(text, baseUrl, widget);
    if (!resolved || resolved->empty() || resolved->front() != '/')
        return resolved;
    // Decided on the real path; the address keeps its form, so that the page's own address and
    // the addresses relative to it stay in the widget's folder as the page named it.
    if (!confine(*resolved, XQPathAccess::Read, widget))
        return std::nullopt;
    return resolved;
}

bool XQPathConfinement::writeFile(const std::string& path, std::span<const uint8_t> bytes, bool createParents)
{
    if (path.empty() || path.ends_with('/') || base::FileUtils::isDirectory(path))
        return false;
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    if (createParents) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            base::FileUtils::createDirectory(path.substr(0, slash));
    }
    return static_cast<bool>(base::FileUtils::writeAtomically(path, bytes));
}

bool XQPathConfinement::writeFile(const std::string& path, std::string_view text, bool createParents)
{
    return writeFile(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), createParents);
}
