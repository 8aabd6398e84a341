#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XQWidget;

// The one resolver from the engine's URL schemes and page-relative names to absolute file paths
// in the application's sandbox, and the fixed sandbox directories the schemes map to. Every
// reader, writer and server of files resolves through it first.
//
//   "widget://"     the widget's folder (filePathInWidget)
//   "fs://"         Documents/xqfs/<widget id>, made when missing
//   "cache://"      Library/Caches/Tessaryn/Cache for the main widget; any other widget's is
//                   its own, Library/Caches/Tessaryn/WidgetCache/<widget id>, so that one
//                   widget's cached files are not another's; made when missing
//   "datacache://"  Library/Caches, made when missing
//   "box://"        Documents/xqfs/box, made when missing
//   "package://"    the application bundle
//   "store://"      Documents/xqfs/appStore, made when missing
//   "file://"       the path after the scheme
//   "assets-library://..."  a photo-library address, returned unchanged
//   anything else   relative to the base URL, else to the widget's folder
//
// Every path answer is confined: a name whose ".." segments (also percent-encoded ones, and
// also within a query part) would leave its scheme's base, and an absolute or "file://" path
// (the scheme in any letter case) outside the sandbox, the bundle and the widget's folder,
// resolve to nothing, so callers answer
// with their "file not found" error; so does a name holding a NUL byte (also as "%00"), which the
// system's file calls would cut short. So does "fs://" for a widget whose id is not a safe path
// component (XQWidget::isValidWidgetId). Paths are compared lexically; symbolic links inside the
// sandbox are not followed.
//
// Stateless; any thread. Its only lasting effect is the creation of the missing base folders.
class XQPathResolver {
public:
    // The path for `url` (Algorithms of the engine's schemes above), the text unchanged (blank
    // text, photo-library addresses, absolute URLs of other schemes such as http), or nothing.
    // `baseUrl` is the page's URL text (nothing: the widget's folder); a widget of nothing means
    // the main widget.
    static std::optional<std::string> getPathWithXQSchemeURL(std::string_view url,
        const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget);
    // No base URL, the main widget.
    static std::optional<std::string> getPathWithXQSchemeURL(std::string_view url);
    // Also tells whether the answer is a photo-library address ("assets-library://").
    static std::optional<std::string> getPathWithXQSchemeURL(std::string_view url, bool& isAssetsLibrary);

    // The sandbox directories (no trailing "/").
    static std::string appDocumentPath();
    static std::string appLibraryPath();
    static std::string appLibraryCachesPath();

    // The directory joined with the component (joinPathComponent).
    static std::string filePathInDocument(std::string_view component);
    static std::string filePathInLibrary(std::string_view component);
    static std::string filePathInTmp(std::string_view component);
    static std::string filePathInBundle(std::string_view component);
    // The folder of "cache://" for the widget's pages (nothing: the main widget); nothing for a
    // widget whose id is no safe folder name.
    static std::optional<std::string> cacheFolder(const std::shared_ptr<XQWidget>& widget);
    // Whether the widget is the application's main widget (nothing counts as the main widget).
    static bool isMainWidget(const std::shared_ptr<XQWidget>& widget);
    // Documents/xqfs joined with the component; "fs://" of a widget is filePathInXQFS(its id).
    static std::string filePathInXQFS(std::string_view component);

    // Path-component joining: exactly one "/" between the parts, repeated "/" collapsed and a
    // trailing "/" dropped (the root "/" stays).
    static std::string joinPathComponent(std::string_view directory, std::string_view component);

    // The path with "." and ".." segments removed and repeated "/" collapsed, lexically; ".."
    // above the root of an absolute path stays at the root, and a relative path keeps the ".."
    // it cannot remove.
    static std::string normalizedPath(std::string_view path);
    // True when `path`, normalised, is `directory` normalised or lies below it. Both must be
    // absolute paths; a relative one is never inside.
    static bool isPathInside(std::string_view path, std::string_view directory);
};
