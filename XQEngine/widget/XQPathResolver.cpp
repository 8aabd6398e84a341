#include "XQEngine/widget/XQPathResolver.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <array>

namespace {

constexpr std::string_view fileScheme = "file://";
constexpr std::string_view assetsLibraryScheme = "assets-library://";

// Paths that an earlier installation stored under its container (the platform's container
// roots); they are moved into the current container first.
constexpr std::array<std::string_view, 3> staleContainerPrefixes
    = { "/var/mobile", "/private/var/mobile", "/Users" };

enum class SchemeBase { Widget, FileSystem, Cache, DataCache, Box, Package, Store };

struct SchemeRow {
    std::string_view prefix;
    SchemeBase base;
};

// In the order they are tested.
constexpr std::array<SchemeRow, 7> schemeRows = { {
    { "widget://", SchemeBase::Widget },
    { "fs://", SchemeBase::FileSystem },
    { "cache://", SchemeBase::Cache },
    { "datacache://", SchemeBase::DataCache },
    { "box://", SchemeBase::Box },
    { "package://", SchemeBase::Package },
    { "store://", SchemeBase::Store },
} };

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The readings of `path` that a later file operation may act on: the text itself, the text up to
// a query or fragment (the URL loading system drops them), and both with escapes decoded (a URL's
// path is decoded). All must stay inside one of the roots. A reading that holds a NUL byte never
// does: the system's file calls end the path there, at a place the lexical test did not see
// (".." followed by a NUL, or "x%00/../.." climbing back in).
bool staysInside(std::string_view path, const std::vector<std::string>& roots)
{
    std::string_view beforeQuery = path.substr(0, path.find_first_of("?#"));
    for (const std::string& reading :
        { std::string(path), std::string(beforeQuery), escapeURI(path), escapeURI(beforeQuery) }) {
        if (reading.find('\0') != std::string::npos)
            return false;
        bool inside = false;
        for (const auto& root : roots) {
            if (!root.empty() && XQPathResolver::isPathInside(reading, root)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            return false;
    }
    return true;
}

std::optional<std::string> confined(std::string path, const std::vector<std::string>& roots)
{
    if (!staysInside(path, roots))
        return std::nullopt;
    return path;
}

// Where absolute and relative file paths may lead: the container, the bundle, the temporary
// directory and the folders of the widget and the main widget.
std::vector<std::string> fileRoots(const std::shared_ptr<XQWidget>& widget)
{
    std::vector<std::string> roots = {
        base::Sandbox::current().rootPath(),
        base::Bundle::main().bundlePath(),
        base::Sandbox::current().tmpPath(),
    };
    if (widget)
        roots.push_back(widget->folderPath());
    if (auto main = XQWgtManager::manager().mainWidget(); main && main != widget)
        roots.push_back(main->folderPath());
    return roots;
}

std::optional<std::string> schemeBase(SchemeBase base, const std::shared_ptr<XQWidget>& widget)
{
    switch (base) {
    case SchemeBase::Widget:
        if (!widget || widget->folderPath().empty())
            return std::nullopt;
        return widget->folderPath();
    case SchemeBase::FileSystem: {
        // The widget id becomes a folder name: only a safe one may.
        std::string widgetId = widget ? widget->widgetId() : std::string();
        if (!XQWidget::isValidWidgetId(widgetId))
            return std::nullopt;
        return XQPathResolver::filePathInXQFS(widgetId);
    }
    case SchemeBase::Cache:
        return XQPathResolver::cacheFolder(widget);
    case SchemeBase::DataCache:
        return XQPathResolver::joinPathComponent(XQPathResolver::appLibraryPath(), "Caches");
    case SchemeBase::Box:
        return XQPathResolver::filePathInDocument("xqfs/box");
    case SchemeBase::Package:
        return base::Bundle::main().bundlePath();
    case SchemeBase::Store:
        return XQPathResolver::filePathInDocument("xqfs/appStore");
    }
    return std::nullopt;
}

bool baseIsCreated(SchemeBase base)
{
    return base != SchemeBase::Widget && base != SchemeBase::Package;
}

std::optional<std::string> resolveSchemeRow(
    const SchemeRow& row, std::string_view rest, const std::shared_ptr<XQWidget>& widget)
{
    auto root = schemeBase(row.base, widget);
    if (!root)
        return std::nullopt;
    std::string path;
    if (row.base == SchemeBase::Widget) {
        path = widget->filePathInWidget(rest);
    } else {
        if (baseIsCreated(row.base))
            base::FileUtils::createDirectory(*root); // a failure shows in the file operation
        path = XQPathResolver::joinPathComponent(*root, rest);
        if (rest.ends_with('/') && !path.ends_with('/'))
            path += '/';
    }
    return confined(std::move(path), { *root });
}

std::optional<std::string> resolveRelative(
    std::string_view url, const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget)
{
    std::optional<std::string> baseText = baseUrl;
    if (!baseText && widget && !widget->folderPath().empty()) {
        std::string folder = widget->folderPath();
        if (!folder.ends_with('/'))
            folder += '/';
        baseText = toRequestUrl(folder);
    }
    auto baseReference = baseText ? XQURLReference::parse(*baseText) : std::nullopt;
    if (!baseReference || !baseReference->isAbsolute()) {
        // Without a base only an address of another scheme stands on its own; a bare relative
        // path would be taken against the process's working directory.
        auto own = XQURLReference::parse(url);
        if (own && own->isAbsolute() && !own->isFileURL())
            return std::string(url);
        return std::nullopt;
    }

    auto resolved = XQURLReference::resolve(encodeURI(url), *baseText);
    if (!resolved)
        return std::nullopt;
    std::string text = escapeURI(resolved->text());
    if (!resolved->isFileURL())
        return text;
    // A file address in any letter case ("FILE:///..."), or without "//" ("file:etc/x", which web
    // engines read as "/etc/x"), is a path like any other: confined, never handed on as an address.
    if (!caseInsensitiveEquals(std::string_view(text).substr(0, fileScheme.size()), fileScheme))
        return std::nullopt;
    return confined(text.substr(fileScheme.size()), fileRoots(widget));
}

} // namespace

std::optional<std::string> XQPathResolver::getPathWithXQSchemeURL(std::string_view url,
    const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& givenWidget)
{
    if (isBlank(url))
        return std::string(url);
    std::shared_ptr<XQWidget> widget = givenWidget ? givenWidget : XQWgtManager::manager().mainWidget();

    for (std::string_view prefix : staleContainerPrefixes) {
        if (url.starts_with(prefix))
            return confined(validUrl(url), fileRoots(widget));
    }
    if (url.starts_with(fileScheme))
        return confined(std::string(url.substr(fileScheme.size())), fileRoots(widget));
    for (const auto& row : schemeRows) {
        if (url.starts_with(row.prefix))
            return resolveSchemeRow(row, url.substr(row.prefix.size()), widget);
    }
    if (url.starts_with(assetsLibraryScheme))
        return std::string(url);
    return resolveRelative(url, baseUrl, widget);
}

std::optional<std::string> XQPathResolver::getPathWithXQSchemeURL(std::string_view url)
{
    return getPathWithXQSchemeURL(url, std::nullopt, nullptr);
}

std::optional<std::string> XQPathResolver::getPathWithXQSchemeURL(std::string_view url, bool& isAssetsLibrary)
{
    auto path = getPathWithXQSchemeURL(url);
    isAssetsLibrary = path && path->starts_with(assetsLibraryScheme);
    return path;
}

std::string XQPathResolver::appDocumentPath()
{
    return base::Sandbox::current().documentsPath();
}

std::string XQPathResolver::appLibraryPath()
{
    return base::Sandbox::current().libraryPath();
}

std::string XQPathResolver::appLibraryCachesPath()
{
    return joinPathComponent(appLibraryPath(), "Caches");
}

std::string XQPathResolver::filePathInDocument(std::string_view component)
{
    return joinPathComponent(appDocumentPath(), component);
}

std::string XQPathResolver::filePathInLibrary(std::string_view component)
{
    return joinPathComponent(appLibraryPath(), component);
}

std::string XQPathResolver::filePathInTmp(std::string_view component)
{
    return joinPathComponent(base::Sandbox::current().tmpPath(), component);
}

std::string XQPathResolver::filePathInBundle(std::string_view component)
{
    return joinPathComponent(base::Bundle::main().bundlePath(), component);
}

bool XQPathResolver::isMainWidget(const std::shared_ptr<XQWidget>& widget)
{
    return !widget || widget->isMainWidget() || widget == XQWgtManager::manager().mainWidget();
}

std::optional<std::string> XQPathResolver::cacheFolder(const std::shared_ptr<XQWidget>& widget)
{
    if (isMainWidget(widget))
        return joinPathComponent(appLibraryPath(), "Caches/Tessaryn/Cache");
    // Another widget's cache is its own, named by its id: only a safe one may name a folder.
    if (!XQWidget::isValidWidgetId(widget->widgetId()))
        return std::nullopt;
    return joinPathComponent(
        joinPathComponent(appLibraryPath(), "Caches/Tessaryn/WidgetCache"), widget->widgetId());
}

std::string XQPathResolver::filePathInXQFS(std::string_view component)
{
    return joinPathComponent(filePathInDocument("xqfs"), component);
}

std::string XQPathResolver::joinPathComponent(std::string_view directory, std::string_view component)
{
    std::string joined;
    if (directory.empty())
        joined = std::string(component);
    else if (component.empty())
        joined = std::string(directory);
    else
        joined = std::string(directory) + "/" + std::string(component);

    std::string out;
    out.reserve(joined.size());
    for (char c : joined) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string XQPathResolver::normalizedPath(std::string_view path)
{
    bool absolute = path.starts_with('/');
    std::vector<std::string_view> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += segments[i];
    }
    return out;
}

bool XQPathResolver::isPathInside(std::string_view path, std::string_view directory)
{
    if (!path.starts_with('/') || !directory.starts_with('/'))
        return false;
    std::string normalizedDirectory = normalizedPath(directory);
    std::string normalized = normalizedPath(path);
    if (normalizedDirectory == "/")
        return true;
    return normalized == normalizedDirectory
        || (normalized.starts_with(normalizedDirectory) && normalized[normalizedDirectory.size()] == '/');
}
