// Resolves arbitrary names through the engine's schemes (XQPathResolver) and checks the one
// promise every file operation relies on: a path answer lies inside its scheme's base folder (or,
// for file paths and relative names, inside the sandbox, the bundle or a widget's folder), however
// a later file operation reads it: as written, without its query, with its escapes decoded, and
// cut at a NUL byte as the C library sees it. Otherwise the answer must be nothing. The check
// normalises with std::filesystem, independently of the resolver's own path helpers.
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using fuzz::check;

namespace {

std::shared_ptr<XQWidget> makeWidget(const std::string& folder, std::string_view widgetId)
{
    check(base::FileUtils::createDirectory(folder));
    std::string config = folder + "/config.xml";
    check(base::FileUtils::writeAtomically(config, "<widget id=\"" + std::string(widgetId) + "\"/>"));
    auto widget = XQWidget::initWithConfigPath(config, false, false);
    check(widget && widget->folderPath() == folder);
    return widget;
}

struct Setup {
    std::shared_ptr<XQWidget> mainWidget;
    std::shared_ptr<XQWidget> widget;
};

const Setup& setup()
{
    static const Setup made = [] {
        fuzz::useTemporarySandbox();
        Setup s;
        std::string mainFolder = base::Bundle::main().bundlePath() + "/widget";
        makeWidget(mainFolder, "M1");
        XQWgtManager::manager().refreshMainWidget();
        s.mainWidget = XQWidget::mainWidget();
        check(s.mainWidget && s.mainWidget->folderPath() == mainFolder);
        s.widget = makeWidget(fuzz::temporaryRoot() + "/other/P1", "P1");
        return s;
    }();
    return made;
}

bool lexicallyInside(std::string_view text, const std::string& folder)
{
    fs::path path(text);
    if (!path.is_absolute() || folder.empty())
        return false;
    fs::path normal = path.lexically_normal();
    fs::path base = fs::path(folder).lexically_normal();
    auto [baseEnd, at] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
    (void)at;
    // A trailing "/" of the folder is an empty last component.
    return baseEnd == base.end() || (std::next(baseEnd) == base.end() && baseEnd->empty());
}

// Every reading of the path that a file operation may act on lies in one of the folders.
bool confined(const std::string& path, const std::vector<std::string>& folders)
{
    std::string beforeQuery = path.substr(0, path.find_first_of("?#"));
    for (std::string reading : { path, beforeQuery, escapeURI(path), escapeURI(beforeQuery) }) {
        for (std::string seen : { reading, std::string(reading.c_str()) }) {
            if (std::none_of(folders.begin(), folders.end(),
                    [&](const std::string& folder) { return lexicallyInside(seen, folder); }))
                return false;
        }
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(),
            [](char a, char b) { return g_ascii_tolower(a) == g_ascii_tolower(b); });
}

void checkResolution(
    std::string_view url, const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& given)
{
    auto answer = XQPathResolver::getPathWithXQSchemeURL(url, baseUrl, given);
    if (!answer)
        return;
    const std::string& path = *answer;
    const std::string finding = "resolved \"" + std::string(url) + "\" against \"" + baseUrl.value_or("")
        + "\" to \"" + path + "\"";
    if (url.find_first_not_of(" \t") == std::string_view::npos || url.starts_with("assets-library://")) {
        check(path == url, finding);
        return;
    }
    const auto& widget = given ? given : setup().mainWidget;
    const std::string documents = base::Sandbox::current().documentsPath();
    const std::string library = base::Sandbox::current().libraryPath();
    const std::string bundle = base::Bundle::main().bundlePath();
    const std::vector<std::pair<std::string_view, std::string>> schemes = {
        { "widget://", widget->folderPath() },
        { "fs://", documents + "/xqfs/" + widget->widgetId() },
        { "cache://", library + "/Caches/Tessaryn/Cache" },
        { "datacache://", library + "/Caches" },
        { "box://", documents + "/xqfs/box" },
        { "package://", bundle },
        { "store://", documents + "/xqfs/appStore" },
    };
    for (const auto& [prefix, folder] : schemes) {
        if (url.starts_with(prefix)) {
            check(confined(path, { folder }), finding);
            return;
        }
    }
    const std::vector<std::string> fileRoots = { base::Sandbox::current().rootPath(), bundle,
        base::Sandbox::current().tmpPath(), widget->folderPath(), setup().mainWidget->folderPath() };
    // Relative names may also resolve to an address of another scheme (against an http page);
    // whatever is a file path must be confined, and no file URL may come back.
    if (path.starts_with('/'))
        check(confined(path, fileRoots), finding);
    else
        check(!startsWithNoCase(path, "file:"), finding);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& s = setup();
    std::string text(fuzz::textOf(data, size));
    const std::string root = base::Sandbox::current().rootPath();
    const std::array<std::string, 11> prefixes = { "", "widget://", "fs://", "cache://", "datacache://",
        "box://", "package://", "store://", "file://", "file://" + root + "/", root + "/" };
    for (const auto& prefix : prefixes) {
        checkResolution(prefix + text, std::nullopt, s.widget);
        // Names of the widget's own folders and relative names also resolve for the main widget.
        if (prefix.empty() || prefix == "widget://" || prefix == "fs://")
            checkResolution(prefix + text, std::nullopt, nullptr);
    }
    for (const std::optional<std::string>& baseUrl :
        { std::optional<std::string>("file://" + s.widget->folderPath() + "/html/win.html"),
            std::optional<std::string>("https://example.com/p/index.html"),
            std::optional<std::string>(text) })
        checkResolution(text, baseUrl, s.widget);
    return 0;
}
