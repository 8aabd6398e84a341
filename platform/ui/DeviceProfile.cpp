/*
 * Reads device descriptions from JSON files and writes them back as JSON. named looks for a file
 * in the directories of searchDirectories, load reads and parses it, and fromJSON checks each
 * known key and lays it over the built-in values. A failure at any of these stages returns nullopt
 * and, if the caller passed an error string, puts the reason there. defaultProfile does without
 * the reason and falls back to the built-in values.
 */
#include "platform/ui/DeviceProfile.h"

#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ui {

namespace {

    void fail(std::string* error, std::string message)
    {
        // Callers that do not want the reason pass null; the failure itself travels in the return
        // value.
        if (error)
            *error = std::move(message);
    }

    bool readText(const base::Value& object, const char* key, std::string& out, std::string* error)
    {
        // A missing key counts as success and leaves out as it was, which is how a profile file
        // can give only what differs from the built-in values. False means the key is there with
        // the wrong type. readNumber and readInsets follow the same rule.
        auto it = object.find(key);
        if (it == object.end())
            return true;
        if (!it->is_string()) {
            fail(error, std::string("\"") + key + "\" is not text");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

    bool readNumber(
        const base::Value& object, const char* key, double& out, bool positive, std::string* error)
    {
        auto it = object.find(key);
        if (it == object.end())
            return true;
        if (!it->is_number()) {
            fail(error, std::string("\"") + key + "\" is not a number");
            return false;
        }
        double value = it->get<double>();
        // Zero passes unless positive is set: a status bar may have no height, but a screen needs
        // a width, a height and a scale. The value reaches out only after these checks.
        if (!std::isfinite(value) || value < 0 || (positive && value == 0)) {
            fail(error,
                std::string("\"") + key + (positive ? "\" must be positive" : "\" must not be negative"));
            return false;
        }
        out = value;
        return true;
    }

    bool readInsets(const base::Value& object, const char* key, EdgeInsets& out, std::string* error)
    {
        auto it = object.find(key);
        if (it == object.end())
            return true;
        if (!it->is_object()) {
            fail(error, std::string("\"") + key + "\" is not an object");
            return false;
        }
        // Each side is optional, so an object with only "top" keeps the other three. Reading stops
        // at the first bad side, and sides read before it stay changed, so a caller must discard
        // the result on false.
        return readNumber(*it, "top", out.top, false, error)
            && readNumber(*it, "left", out.left, false, error)
            && readNumber(*it, "bottom", out.bottom, false, error)
            && readNumber(*it, "right", out.right, false, error);
    }

    base::Value insetsJSON(const EdgeInsets& i)
    {
        // Uses the key names readInsets looks for, so written insets can be read back.
        return { { "top", i.top }, { "left", i.left }, { "bottom", i.bottom }, { "right", i.right } };
    }

    // The directory of the running program, to find the source tree's resources from a build tree.
    std::string programDirectory()
    {
        std::error_code ec;
        // This link is how Linux names the running executable. If it cannot be read, the result is
        // an empty string and searchDirectories skips its walk up the folders.
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.parent_path().string();
    }

    bool isPlainName(std::string_view name)
    {
        // The name becomes part of a file path, so separators and a leading dot are refused:
        // "phone-classic" passes, while "../x" and "a/b" do not.
        return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos
            && name.find('\\') == std::string_view::npos;
    }

} // namespace

DeviceProfile DeviceProfile::builtIn()
{
    return {};
}

DeviceProfile DeviceProfile::defaultProfile()
{
    if (auto profile = named("phone-classic"))
        return *profile;
    return builtIn();
}

std::optional<DeviceProfile> DeviceProfile::fromJSON(const base::Value& json, std::string* error)
{
    if (!json.is_object()) {
        fail(error, "a device profile is a JSON object");
        return std::nullopt;
    }
    // All changes go to this copy, and each error path returns nullopt, so a caller never gets a
    // half-read profile. Unknown keys are ignored.
    DeviceProfile p = builtIn();
    if (!readText(json, "identifier", p.identifier, error) || !readText(json, "name", p.name, error)
        || !readText(json, "model", p.model, error)
        || !readText(json, "localizedModel", p.localizedModel, error)
        || !readText(json, "machine", p.machine, error) || !readText(json, "systemName", p.systemName, error)
        || !readText(json, "systemVersion", p.systemVersion, error)
        || !readText(json, "carrier", p.carrier, error))
        return std::nullopt;

    if (auto it = json.find("languages"); it != json.end()) {
        if (!it->is_array()) {
            fail(error, "\"languages\" is not an array");
            return std::nullopt;
        }
        // A list in the file replaces the built-in one instead of adding to it, so an empty array
        // leaves no languages.
        p.languages.clear();
        for (const auto& language : *it) {
            if (!language.is_string()) {
                fail(error, "\"languages\" holds a value that is not text");
                return std::nullopt;
            }
            p.languages.push_back(language.get<std::string>());
        }
    }

    std::string idiom;
    if (!readText(json, "idiom", idiom, error))
        return std::nullopt;
    // The match is exact, so "Pad" is an error. A missing or empty value selects Phone, whatever
    // the built-in profile holds.
    if (idiom == "pad")
        p.idiom = InterfaceIdiom::Pad;
    else if (idiom.empty() || idiom == "phone")
        p.idiom = InterfaceIdiom::Phone;
    else {
        fail(error, "\"idiom\" is neither \"phone\" nor \"pad\"");
        return std::nullopt;
    }

    if (auto it = json.find("screen"); it != json.end()) {
        if (!it->is_object()) {
            fail(error, "\"screen\" is not an object");
            return std::nullopt;
        }
        const auto& screen = *it;
        if (!readNumber(screen, "width", p.screenSize.width, true, error)
            || !readNumber(screen, "height", p.screenSize.height, true, error)
            || !readNumber(screen, "scale", p.scale, true, error)
            || !readNumber(screen, "statusBarHeight", p.statusBarHeight, false, error)
            || !readNumber(screen, "landscapeStatusBarHeight", p.landscapeStatusBarHeight, false, error)
            || !readInsets(screen, "safeAreaInsets", p.safeAreaInsets, error)
            || !readInsets(screen, "landscapeSafeAreaInsets", p.landscapeSafeAreaInsets, error))
            return std::nullopt;
    }
    return p;
}

std::optional<DeviceProfile> DeviceProfile::load(const std::string& path, std::string* error)
{
    auto text = base::FileUtils::readText(path);
    if (!text) {
        fail(error, "cannot read " + path);
        return std::nullopt;
    }
    auto json = base::parseJSON(*text);
    // Bad syntax shows up as a discarded value and has to be caught before fromJSON, which would
    // report it only as not being an object.
    if (json.is_discarded()) {
        fail(error, path + " is not valid JSON");
        return std::nullopt;
    }
    return fromJSON(json, error);
}

std::optional<DeviceProfile> DeviceProfile::named(std::string_view identifier, std::string* error)
{
    if (!isPlainName(identifier)) {
        fail(error, "not a profile name: " + std::string(identifier));
        return std::nullopt;
    }
    std::string file = std::string(identifier) + ".json";
    for (const auto& directory : searchDirectories()) {
        std::string path = base::FileUtils::joinPath(directory, file);
        // The first directory that has the file decides. If that file is faulty the search ends
        // with its error, and later directories are not tried.
        if (base::FileUtils::isFile(path))
            return load(path, error);
    }
    fail(error, "no device profile named " + std::string(identifier));
    return std::nullopt;
}

std::vector<std::string> DeviceProfile::searchDirectories()
{
    std::vector<std::string> directories;
    // Leaves out directories that do not exist, so the list holds only usable ones. Their order is
    // their precedence in named.
    auto add = [&](const std::string& directory) {
        if (!directory.empty() && base::FileUtils::isDirectory(directory))
            directories.push_back(directory);
    };
    // Comes first, so a profile in this directory hides one of the same name in the bundle.
    if (const char* env = std::getenv("XQ_PROFILES_DIR"))
        add(env);
    const std::string& bundle = base::Bundle::main().bundlePath();
    add(base::FileUtils::joinPath(bundle, "resources/profiles"));
    add(base::FileUtils::joinPath(bundle, "Engine.bundle/profiles"));
    // From a build folder (build/tests/test_ui, build/apps/xqshell/...): its resources/profiles,
    // a link to the source tree's.
    std::filesystem::path dir = programDirectory();
    // Looks in the program's own directory and at most four above it, and stops at the first
    // match. For a program in /src/build/tests it tries that folder, then /src/build, then /src.
    for (int up = 0; up < 5 && !dir.empty(); ++up) {
        auto candidate = dir / "resources" / "profiles";
        if (base::FileUtils::isDirectory(candidate.string())) {
            add(candidate.string());
            break;
        }
        // The root directory is its own parent, so going on would test it again.
        if (dir == dir.parent_path())
            break;
        dir = dir.parent_path();
    }
    return directories;
}

base::Value DeviceProfile::toJSON() const
{
    // Starts as an explicit array so that a profile without languages is written as an empty list,
    // which fromJSON accepts; it would refuse a null.
    base::Value languagesJSON = base::Value::array();
    for (const auto& language : languages)
        languagesJSON.push_back(language);
    // The keys and nesting mirror what fromJSON reads. A field added to one has to be added to the
    // other, or it is lost when a profile is written and read back.
    return {
        { "identifier", identifier },
        { "name", name },
        { "model", model },
        { "localizedModel", localizedModel },
        { "machine", machine },
        { "systemName", systemName },
        { "systemVersion", systemVersion },
        { "carrier", carrier },
        { "languages", languagesJSON },
        { "idiom", idiom == InterfaceIdiom::Pad ? "pad" : "phone" },
        { "screen",
            {
                { "width", screenSize.width },
                { "height", screenSize.height },
                { "scale", scale },
                { "statusBarHeight", statusBarHeight },
                { "safeAreaInsets", insetsJSON(safeAreaInsets) },
                { "landscapeStatusBarHeight", landscapeStatusBarHeight },
                { "landscapeSafeAreaInsets", insetsJSON(landscapeSafeAreaInsets) },
            } },
    };
}

} // namespace ui
