#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class XQWidget;

// What a page wants to do with a file it names.
enum class XQPathAccess {
    Read, // open, list, stat, serve, upload
    Write, // create, replace, append, rename or remove an entry
};

// The one gate between the files pages name and the file system. Every kiv operation, module,
// network call and engine URL served to a page asks it, for the page's text and the page's
// widget, which real path it may use; nothing means refused, and the caller answers with its
// "file not found" or "not writeable" error.
//
// A decision is taken on the real path: the page's text is resolved by the engine's schemes
// (XQPathResolver, which also refuses NUL bytes and ".." climbing out of a scheme's folder, in
// plain or percent-encoded form), then every symbolic link of the path is resolved, and the
// result must lie in one of the widget's areas (areas()), the most specific folder deciding:
//
//   folder                                         read   write
//   the widget's own folder (its package)          yes    no
//   Documents/xqfs/<widget id>        ("fs://")    yes    yes
//   Documents/xqfs/box                ("box://")   yes    yes    shared by the widgets
//   Library/Caches                    ("datacache://")  yes  yes
//   Library/Caches/Tessaryn/Cache     ("cache://") yes    the main widget's only
//   Library/Caches/Tessaryn/WidgetCache/<widget id>  ("cache://" of another widget)  yes  yes
//   tmp                                            yes    yes
//   the application bundle            ("package://")  yes  no
// and, refused inside those:
//   the widgets' folders other than its own (the bundle's widget, its sub-widgets "wgt",
//   Documents/xqfs/wgt, Documents/xqfs/appStore, Documents/Tessaryn), the other widgets' "fs://"
//   folders, the engine's URL cache (Library/Caches/Tessaryn/Cache/FetchwellCache) and the web
//   engine's caches (Library/Caches/WebKit). Everything else (the engine's stores under Library
//   and Documents/Tessaryn, anything outside the sandbox and the bundle) is refused, but for
//   reading the pictures the image modules write straight into Documents ("<digits>.jpeg",
//   "<digits>.gif").
//
// A write is never granted on an area's own folder; a link at the path's last place that leads
// nowhere is refused (a write through it would create its target). writeFile() replaces a
// regular file atomically and never a folder.
//
// Stateless; any thread.
class XQPathConfinement {
public:
    enum class Rule { Deny, Read, ReadWrite };
    struct Area {
        std::string path; // absolute, normalised, links resolved where the folder exists
        Rule rule;
    };

    // The areas of the widget's pages (nothing: the main widget), in no particular order; the
    // longest folder holding a path decides, a widget's own area over another at the same place.
    static std::vector<Area> areas(const std::shared_ptr<XQWidget>& widget);

    // The real path a page of `widget` may use for `access`, for the page's text: an engine URL
    // ("fs://a.txt"), a "file://" URL, an absolute path, or a path relative to `baseUrl` (the
    // page's address; nothing: the widget's folder). Nothing when the text names no file of the
    // sandbox (blank, "http://...", "assets-library://...") or is refused.
    static std::optional<std::string> resolve(std::string_view text, XQPathAccess access,
        const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget);

    // A page-given address for loading, as the page's resolver answers it (XQPathResolver), with
    // a file confined for reading: an address of another scheme ("https://...",
    // "assets-library://...") and blank text come back as they are, a granted file as its resolved path (the
    // decision taken on its real path: the address keeps the form relative addresses build on), and a refused
    // file as nothing.
    static std::optional<std::string> addressForReading(std::string_view text,
        const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget);

    // The same decision for an absolute path already in hand (a path the engine answered a page
    // with and the page handed back, a "file:" URL's path).
    static std::optional<std::string> confine(
        std::string_view absolutePath, XQPathAccess access, const std::shared_ptr<XQWidget>& widget);

    // The folder of the databases a page of `widget` opens by name (nothing: the main widget):
    // Documents/Tessaryn/Databases/<widget id>, nobody's but that widget's and apart from the
    // engine's own files; nothing for a widget whose id is no safe folder name.
    static std::optional<std::string> databaseFolder(const std::shared_ptr<XQWidget>& widget);
    // The real path of the database a page of `widget` names `name` (slashes make sub-folders):
    // in databaseFolder(), or, for the main widget when there is none yet, a database file kept
    // under that name in Documents/Tessaryn/SaveFile, where they were kept before. Nothing for a
    // name that leaves the folder (by "..", or by a link) or names the folder itself; an engine
    // file is never the answer.
    static std::optional<std::string> databaseFile(
        std::string_view name, const std::shared_ptr<XQWidget>& widget);

    // The path with every symbolic link resolved; the missing tail is appended as it stands.
    // Nothing when the path is not absolute, holds a NUL, or its last existing entry is a link
    // that leads nowhere or round in a circle.
    static std::optional<std::string> realPath(std::string_view absolutePath);

    // Replaces the regular file at `path` (a confined write path) with `bytes` atomically; fails
    // for a folder. Creates the missing parent folders first when `createParents`.
    static bool writeFile(const std::string& path, std::span<const uint8_t> bytes, bool createParents = true);
    static bool writeFile(const std::string& path, std::string_view text, bool createParents = true);
};
