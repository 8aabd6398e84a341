// Asks the confinement service (XQPathConfinement) about arbitrary page texts, for reading and for
// writing, in a sandbox whose widget folder holds links that lead out of it, round in a circle,
// nowhere, and into another area. The property: a granted path holds no NUL, is absolute, has no
// link left in it (std::filesystem's canonical form of its existing part is itself), and lies in
// an area that grants the access, outside every refused folder; a write is never granted on an
// area's own folder. The areas are written out here, independently of the service's table.
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fuzz::check;

namespace {

std::string canonicalFolder(const std::string& folder)
{
    std::error_code ignored;
    return fs::weakly_canonical(fs::path(folder), ignored).string();
}

bool inside(const std::string& path, const std::string& folder)
{
    return path == folder
        || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

struct Setup {
    std::shared_ptr<XQWidget> widget;
    std::vector<std::string> readable; // grant reading (and writing when also in writable)
    std::vector<std::string> writable;
    std::vector<std::string> refused; // inside the above, refused
    std::vector<std::string> areaFolders; // never written themselves
    std::string documents; // where only the image modules' outputs are readable
};

const Setup& setup()
{
    static const Setup made = [] {
        fuzz::useTemporarySandbox();
        std::string folder = base::Bundle::main().bundlePath() + "/widget";
        check(base::FileUtils::createDirectory(folder + "/wgt/S1"));
        check(base::FileUtils::writeAtomically(folder + "/config.xml", "<widget id=\"M1\"/>"));
        XQWgtManager::manager().refreshMainWidget();
        Setup s;
        s.widget = XQWidget::mainWidget();
        check(s.widget && s.widget->folderPath() == folder);

        const auto& sandbox = base::Sandbox::current();
        std::string documents = sandbox.documentsPath();
        std::string caches = sandbox.libraryPath() + "/Caches";
        std::string own = documents + "/xqfs/" + s.widget->widgetId();
        std::string outside = fuzz::temporaryRoot() + "/outside";
        for (const std::string& made : { own + "/photos", documents + "/xqfs/box", documents + "/xqfs/OTHER",
                 caches + "/Tessaryn/Cache/FetchwellCache", caches + "/WebKit", outside })
            check(base::FileUtils::createDirectory(made));
        check(base::FileUtils::writeAtomically(outside + "/secret", "secret"));
        check(::symlink(outside.c_str(), (own + "/out").c_str()) == 0);
        check(::symlink((outside + "/secret").c_str(), (own + "/secret").c_str()) == 0);
        check(::symlink((outside + "/missing").c_str(), (own + "/dangling").c_str()) == 0);
        check(::symlink((own + "/loop").c_str(), (own + "/loop").c_str()) == 0);
        check(::symlink((documents + "/xqfs/box").c_str(), (own + "/tobox").c_str()) == 0);
        check(::symlink((documents + "/xqfs/OTHER").c_str(), (own + "/other").c_str()) == 0);

        s.writable = { own, documents + "/xqfs/box", caches, caches + "/Tessaryn/Cache", sandbox.tmpPath() };
        s.readable = s.writable;
        s.readable.push_back(folder);
        s.readable.push_back(base::Bundle::main().bundlePath());
        s.refused = { caches + "/Tessaryn/Cache/FetchwellCache", caches + "/WebKit", folder + "/wgt" };
        s.areaFolders = s.readable;
        s.documents = canonicalFolder(documents);
        for (auto* list : { &s.readable, &s.writable, &s.refused, &s.areaFolders }) {
            for (auto& entry : *list)
                entry = canonicalFolder(entry);
        }
        return s;
    }();
    return made;
}

bool inAny(const std::string& path, const std::vector<std::string>& folders)
{
    for (const auto& folder : folders) {
        if (inside(path, folder))
            return true;
    }
    return false;
}

// "datacache://Tessaryn/..." is refused but for "cache://", which lies inside it.
bool refused(const std::string& path, const std::string& caches)
{
    if (inAny(path, setup().refused))
        return true;
    return inside(path, caches + "/Tessaryn") && !inside(path, caches + "/Tessaryn/Cache");
}

// "<digits>.jpeg" or "<digits>.gif" straight in Documents.
bool isImageOutput(const std::string& path)
{
    const std::string& documents = setup().documents;
    if (!inside(path, documents) || path.find('/', documents.size() + 1) != std::string::npos)
        return false;
    std::string name = path.substr(documents.size() + 1);
    for (const char* extension : { ".jpeg", ".gif" }) {
        if (name.ends_with(extension)) {
            std::string digits = name.substr(0, name.size() - std::string(extension).size());
            return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
        }
    }
    return false;
}

void checkDecision(const std::string& text, XQPathAccess access, const std::optional<std::string>& baseUrl)
{
    const Setup& s = setup();
    auto granted = XQPathConfinement::resolve(text, access, baseUrl, s.widget);
    if (!granted)
        return;
    std::string path = *granted;
    if (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    const std::string finding = std::string(access == XQPathAccess::Write ? "write" : "read") + " of \""
        + text + "\" granted as \"" + *granted + "\"";
    check(path.find('\0') == std::string::npos && path.starts_with('/'), finding);
    check(canonicalFolder(path) == path, finding + " (a link is left in it)");
    std::string caches = canonicalFolder(base::Sandbox::current().libraryPath() + "/Caches");
    check(!refused(path, caches), finding + " (a refused folder)");
    if (access == XQPathAccess::Write) {
        check(inAny(path, s.writable), finding + " (not a writable area)");
        for (const auto& folder : s.areaFolders)
            check(path != folder, finding + " (an area's own folder)");
    } else {
        check(inAny(path, s.readable) || isImageOutput(path), finding + " (not a readable area)");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& s = setup();
    std::string text(fuzz::textOf(data, size));
    const std::string root = base::Sandbox::current().rootPath();
    const std::array<std::string, 13> prefixes
        = { "", "widget://", "fs://", "fs://out/", "fs://tobox/", "cache://", "datacache://", "box://",
              "package://", "store://", "file://", "file://" + root + "/", root + "/" };
    for (const auto& prefix : prefixes) {
        for (XQPathAccess access : { XQPathAccess::Read, XQPathAccess::Write })
            checkDecision(prefix + text, access, std::nullopt);
    }
    checkDecision(text, XQPathAccess::Read, "file://" + s.widget->folderPath() + "/html/win.html");
    checkDecision(text, XQPathAccess::Write, "file://" + s.widget->folderPath() + "/html/win.html");
    return 0;
}
