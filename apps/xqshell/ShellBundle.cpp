/*
 * Turns the APP named on the command line into a directory laid out as an application bundle.
 * prepare first tells a bundle from a widget folder by Info.json, then reads the names from
 * Info.json and config.xml. If the APP has its own complete engine folder, its directory is used
 * directly; otherwise a temporary directory is filled with symbolic links, where the first source
 * to supply a name keeps it. The ShellBundle object owns that temporary directory, so it has to
 * live as long as the bundle is in use.
 */
#include "apps/xqshell/ShellBundle.h"

#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/widget/XQXMLParser.h"
#include "platform/base/FileUtils.h"
#include "platform/base/GRef.h"
#include "platform/base/Value.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Both the test for a complete engine folder and the last linking loop in prepare run over this
// list, so a script added here becomes required and gets linked too.
constexpr std::array<const char*, 3> engineScripts = { "base.js", "kiv.js", "tapmode.js" };

// The result serves as a link target and as the source of default names. Dots are resolved in the
// text alone, without following links: "/a/b/../w/" becomes "/a/w". The length test keeps the root
// "/" from being cut to nothing.
std::string absolute(const std::string& path)
{
    std::error_code error;
    fs::path made = fs::absolute(path, error);
    std::string text = error ? path : made.lexically_normal().string();
    // "dir/" names the folder "dir": no trailing separator, so that its name is its last part.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool hasEngineScripts(const std::string& directory)
{
    for (const char* script : engineScripts) {
        if (!base::FileUtils::isFile(base::FileUtils::joinPath(directory, script)))
            return false;
    }
    return true;
}

// A missing key and a value of another type both give nothing, so callers can put a default after
// it. An empty string counts as found and does not bring in the default.
std::optional<std::string> textOf(const base::Value& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// The widget element of a config.xml; an empty object when it cannot be read.
base::Value widgetElement(const std::string& configPath)
{
    std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(configPath);
    // In a security build the stored bytes are ciphertext, which the parser could not read. If
    // deciphering fails, bytes becomes empty and the next test returns the empty object, so the
    // caller falls back to its default names.
    if (bytes && XQPrivacy::isSecurity())
        bytes = XQWidget::fileDataInWidget(std::move(bytes));
    if (!bytes)
        return base::Value::object();
    auto tree = XQXMLParser().parseData(*bytes);
    if (!tree || !tree->is_object() || !tree->contains("widget") || !(*tree)["widget"].is_object())
        return base::Value::object();
    return (*tree)["widget"];
}

// An identifier of letters, digits, "-" and "." made of the text.
std::string identifierPart(std::string_view text)
{
    std::string made;
    // The loop variable is unsigned because isalnum is undefined for negative values, which bytes
    // of non-ASCII text can be as plain char. Each byte that is refused becomes one "-": "my_app
    // 1" gives "my-app-1".
    for (unsigned char c : text)
        made += (std::isalnum(c) || c == '-' || c == '.') ? static_cast<char>(c) : '-';
    return made.empty() ? std::string("widget") : made;
}

base::Status link(const std::string& target, const std::string& linkPath)
{
    std::error_code failure;
    fs::create_symlink(target, linkPath, failure);
    if (failure)
        return base::fail("cannot link " + linkPath + " to " + target + ": " + failure.message());
    return {};
}

// Links every entry of `from` into `into` that `into` does not hold yet.
base::Status linkEntries(const std::string& from, const std::string& into, const std::set<std::string>& skip)
{
    auto entries = base::FileUtils::listDirectory(from);
    if (!entries)
        return base::fail(entries.error());
    for (const auto& name : *entries) {
        std::string target = base::FileUtils::joinPath(into, name);
        // A name already present is left alone, so the order in which prepare calls this function
        // sets the precedence of the sources. The link test also keeps a dangling link in place,
        // on which creating a new link would fail.
        if (skip.count(name) || base::FileUtils::exists(target) || fs::is_symlink(target))
            continue;
        if (auto linked = link(base::FileUtils::joinPath(from, name), target); !linked)
            return linked;
    }
    return {};
}

} // namespace

EngineResources EngineResources::builtIn()
{
#if defined(XQ_ENGINE_SCRIPTS_DIR) && defined(XQ_ENGINE_RESOURCES_DIR)
    // Both directories have to be defined at build time. Without them the paths are empty, and
    // prepare words its messages with "(no directory)".
    return { XQ_ENGINE_SCRIPTS_DIR, XQ_ENGINE_RESOURCES_DIR };
#else
    return {};
#endif
}

// The checks go from the file's presence to its content, and the first one that fails gives the
// message. prepare uses the answer in two ways: as a refusal when config.xml is absent or no file,
// and otherwise as a note stored in the bundle.
std::optional<std::string> widgetConfigProblem(const std::string& configPath)
{
    if (!base::FileUtils::exists(configPath))
        return configPath + " does not exist";
    if (!base::FileUtils::isFile(configPath))
        return configPath + " is not a file";
    auto read = base::FileUtils::readBytes(configPath);
    if (!read)
        return read.error();
    // The bytes move into an optional because deciphering may hand back nothing.
    std::optional<std::vector<uint8_t>> bytes = std::move(*read);
    if (bytes->empty())
        return configPath + " is empty";
    if (XQPrivacy::isSecurity()) {
        bytes = XQWidget::fileDataInWidget(std::move(bytes));
        if (!bytes)
            return "cannot decipher " + configPath;
    }
    // The parser is a named object here, unlike in widgetElement, because its error description is
    // asked for after the parse.
    XQXMLParser parser;
    auto tree = parser.parseData(*bytes);
    if (!tree) {
        std::string detail = parser.errorDescription();
        return configPath + " is not well-formed XML" + (detail.empty() ? std::string() : ": " + detail);
    }
    if (!tree->is_object() || !tree->contains("widget"))
        return configPath + " is not a widget configuration (its root element is not <widget>)";
    return std::nullopt;
}

std::string ShellBundle::widgetPath() const
{
    return base::FileUtils::joinPath(m_path, "widget");
}

ShellBundle::~ShellBundle()
{
    remove();
}

void ShellBundle::remove()
{
    // For a bundle run as it is, m_path is the user's own APP directory, so this flag is what
    // keeps it from being deleted. Clearing the flag afterwards turns a second call, such as the
    // destructor's after an explicit remove, into a no-op.
    if (m_transient && !m_path.empty())
        base::FileUtils::removeRecursively(m_path);
    m_transient = false;
}

base::Result<std::unique_ptr<ShellBundle>> ShellBundle::prepare(
    const std::string& givenApp, const EngineResources& resources)
{
    using base::fail;
    using base::FileUtils::joinPath;
    if (givenApp.empty())
        return fail("no APP given");
    // The path has to be absolute because it becomes the target of links: a relative target would
    // be resolved from the temporary directory, not from the working directory.
    std::string app = absolute(givenApp);
    if (!base::FileUtils::exists(app))
        return fail("APP " + givenApp + " does not exist");
    if (!base::FileUtils::isDirectory(app))
        return fail("APP " + givenApp + " is not a directory (an application bundle or a widget folder)");

    std::string infoPath = joinPath(app, "Info.json");
    // The presence of Info.json alone decides the kind. A folder with both Info.json and a
    // config.xml at its top is therefore treated as a bundle, and its configuration is looked for
    // under widget/.
    bool isBundle = base::FileUtils::exists(infoPath);
    base::Value info = base::Value::object();
    std::string configPath;
    if (isBundle) {
        auto text = base::FileUtils::readText(infoPath);
        if (!text)
            return fail(text.error());
        info = base::parseJSON(*text);
        if (!info.is_object())
            return fail(infoPath + " is not a JSON object");
        configPath = joinPath(joinPath(app, "widget"), "config.xml");
    } else {
        configPath = joinPath(app, "config.xml");
        if (!base::FileUtils::exists(configPath))
            return fail("APP " + givenApp
                + " is neither an application bundle (Info.json, widget/) nor a widget folder (config.xml)");
    }
    // What is no widget at all is refused; a config.xml that is there but cannot be read is the
    // engine's to report: it starts and shows its configuration alert, as on a phone.
    if (!base::FileUtils::exists(configPath) || !base::FileUtils::isFile(configPath))
        return fail(*widgetConfigProblem(configPath));

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ShellBundle> bundle(new ShellBundle);
    bundle->m_configProblem = widgetConfigProblem(configPath);
    base::Value widget = widgetElement(configPath);
    // With a path such as "/apps/demo" the fallback name is "demo". For a bundle, CFBundleName
    // replaces either value below.
    bundle->m_displayName = textOf(widget, "name").value_or(fs::path(app).filename().string());
    if (isBundle) {
        bundle->m_identifier = textOf(info, "CFBundleIdentifier").value_or("");
        if (auto name = textOf(info, "CFBundleName"))
            bundle->m_displayName = *name;
        std::string ownEngine = joinPath(app, "Engine.bundle");
        // This return comes before the resources are looked at, so a complete bundle runs even
        // where they are missing. m_transient stays false, and remove leaves the directory alone.
        if (hasEngineScripts(ownEngine)) {
            bundle->m_path = app;
            return bundle;
        }
    }

    // Both resource checks come before the temporary directory is made, so a refusal here has
    // nothing to tidy up.
    if (!hasEngineScripts(resources.scriptsDir))
        return fail("the engine scripts (base.js, kiv.js, tapmode.js) are missing from "
            + (resources.scriptsDir.empty() ? std::string("(no directory)") : resources.scriptsDir)
            + "; build the target xqenginescripts");
    if (!base::FileUtils::isDirectory(resources.resourcesDir))
        return fail("the engine resources are missing: "
            + (resources.resourcesDir.empty() ? std::string("(no directory)") : resources.resourcesDir));

    base::GErrorPtr failure;
    base::GCharPtr made(g_dir_make_tmp("xqshell-bundle-XXXXXX", failure.out()));
    if (!made)
        return fail(std::string("cannot make a temporary bundle in ") + g_get_tmp_dir() + ": "
            + (failure ? failure->message : "unknown error"));
    bundle->m_path = made.get();
    // Ownership starts here: at each failing return below, the unique_ptr destroys the bundle and
    // its destructor deletes the half-filled directory.
    bundle->m_transient = true;

    if (isBundle) {
        // Engine.bundle is left out because a real folder of that name is created below. Were it a
        // link to the APP's folder, the links added later would land inside the APP.
        if (auto linked = linkEntries(app, bundle->m_path, { "Engine.bundle" }); !linked)
            return fail(linked.error());
    } else {
        // Info.json of the wrapped widget: the platform's information keys from config.xml.
        std::string id = textOf(widget, "id").value_or(fs::path(app).filename().string());
        // An id of "A12_3" gives "com.xqshell.widget.A12-3".
        bundle->m_identifier = "com.xqshell.widget." + identifierPart(id);
        std::string version = textOf(widget, "version").value_or("1.0.0");
        base::Value keys = {
            { "CFBundleIdentifier", bundle->m_identifier },
            { "CFBundleName", bundle->m_displayName },
            { "CFBundleDisplayName", bundle->m_displayName },
            { "CFBundleExecutable", "xqshell" },
            { "CFBundleShortVersionString", version },
            { "CFBundleVersion", version },
        };
        if (auto written
            = base::FileUtils::writeAtomically(joinPath(bundle->m_path, "Info.json"), keys.dump(2) + "\n");
            !written)
            return fail(written.error());
        // The whole folder is one link, not a copy, so the program sees the widget's files as they
        // are on disk.
        if (auto linked = link(app, bundle->widgetPath()); !linked)
            return fail(linked.error());
        std::string moduleJson = joinPath(resources.resourcesDir, "../module.json");
        if (base::FileUtils::isFile(moduleJson)) {
            if (auto linked = link(absolute(moduleJson), joinPath(bundle->m_path, "module.json")); !linked)
                return fail(linked.error());
        }
    }

    // Engine.bundle/: the APP's own engine files first, then the resources and the scripts.
    std::string engine = joinPath(bundle->m_path, "Engine.bundle");
    if (auto created = base::FileUtils::createDirectory(engine); !created)
        return fail(created.error());
    std::string ownEngine = joinPath(app, "Engine.bundle");
    // A bundle gets here with an engine folder that lacks at least one script. Its files are
    // linked first and so win over resources of the same name.
    if (isBundle && base::FileUtils::isDirectory(ownEngine)) {
        if (auto linked = linkEntries(ownEngine, engine, {}); !linked)
            return fail(linked.error());
    }
    if (auto linked = linkEntries(absolute(resources.resourcesDir), engine, {}); !linked)
        return fail(linked.error());
    // The device profiles beside the resources, so that --profile finds them in any bundle.
    std::string profiles = absolute(joinPath(resources.resourcesDir, "../profiles"));
    std::string profilesLink = joinPath(engine, "profiles");
    if (base::FileUtils::isDirectory(profiles) && !base::FileUtils::exists(profilesLink)) {
        if (auto linked = link(profiles, profilesLink); !linked)
            return fail(linked.error());
    }
    // Names already filled are kept. If the APP brings its own base.js and the resources hold no
    // scripts, only kiv.js and tapmode.js are linked from the scripts directory.
    for (const char* script : engineScripts) {
        std::string target = joinPath(engine, script);
        if (base::FileUtils::exists(target))
            continue;
        if (auto linked = link(absolute(joinPath(resources.scriptsDir, script)), target); !linked)
            return fail(linked.error());
    }
    // The native page engine's files (its enciphered framework and built-in sheet), when built.
    std::string nativeFiles = joinPath(resources.scriptsDir, "native");
    std::string nativeTarget = joinPath(engine, "native");
    // The folder is linked whole or not at all: an entry "native" from the APP or the resources is
    // not merged with this one.
    if (base::FileUtils::isDirectory(nativeFiles) && !base::FileUtils::exists(nativeTarget)) {
        if (auto linked = link(absolute(nativeFiles), nativeTarget); !linked)
            return fail(linked.error());
    }
    return bundle;
}
