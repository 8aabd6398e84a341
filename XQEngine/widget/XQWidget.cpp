/*
 * Turns a config.xml into a widget object and answers questions about its files, access rules and
 * secret values. initWithConfigPath creates the object and has readConfig load, if need be
 * decipher, and parse the file; applyConfig then fills the fields, with preferences and features
 * last, and a main widget finally gets the build's id. The access checks work on the lists
 * collected during that reading. The id and the secret values can still change afterwards and are
 * guarded by a mutex; the secrets are read from res/key.xml on first request.
 */
#include "XQEngine/widget/XQWidget.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQXMLParser.h"
#include "platform/base/ASCII.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Font.h"

#include <algorithm>
#include <array>

namespace {

// The build-time id that packaging leaves when it names no widget.
constexpr std::string_view widgetIdPlaceholder = "kXQWidgetId_placeholder";

// The widget file key takes twenty single characters from the key table: as many as the
// application delegate's hash text has letters, one each.
constexpr size_t widgetFileKeyPieceCount = 20;
constexpr size_t widgetFileKeyPieceLength = 1;

// Schemes of the system store's links, which pages may always open.
constexpr std::string_view storeLinkSchemePrefix = "itms";

// Universal links exist from system version 9.0 on.
bool systemHasUniversalLinks()
{
    // Reads the digits before the first other character: "10.3" gives 1, then 10, and is new
    // enough, while "8.4" stops at 8. Returning as soon as 9 is reached also keeps a long number
    // from overflowing; a text without leading digits counts as 0.
    std::string version = XQAppUtilsDevice::getSystemVersion();
    int major = 0;
    for (char c : version) {
        if (c < '0' || c > '9')
            break;
        major = major * 10 + (c - '0');
        if (major >= 9)
            return true;
    }
    return major >= 9;
}

bool contains(const std::vector<std::string>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::optional<std::string> textEntry(const base::Value& dict, std::string_view key)
{
    // An entry of another type, such as a nested element, counts as missing.
    const base::Value* entry = objectForKey(dict, key);
    if (!entry || !entry->is_string())
        return std::nullopt;
    return entry->get<std::string>();
}

// The entry under the key, or null for a missing entry or a receiver that is no dictionary.
const base::Value& entryOrNull(const base::Value& dict, std::string_view key)
{
    // Static, because a reference to it is returned.
    static const base::Value null;
    const base::Value* entry = objectForKey(dict, key);
    return entry ? *entry : null;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    // Gives at least one piece and keeps empty ones: "a,,b" gives "a", "" and "b", and an empty
    // text gives one empty piece. The pieces are views into the given text, which must outlive
    // them.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// The path without its last component, as a folder path: "/a/b/config.xml" gives "/a/b".
std::string deletingLastPathComponent(std::string_view path)
{
    // Trailing slashes do not count as a component, but a lone "/" stays. "/config.xml" gives "/",
    // and a bare "config.xml" gives an empty path.
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// The query of a URL as name to value, both unescaped; pairs without "=" are skipped.
std::optional<base::Value> queryObjectOf(const XQURLReference& url)
{
    if (!url.query())
        return std::nullopt;
    return queryParameters(*url.query());
}

} // namespace

// Creation -------------------------------------------------------------------------------------

XQWidget::XQWidget(PrivateTag)
{
}

std::shared_ptr<XQWidget> XQWidget::initWithConfigPath(const std::string& configPath, bool isMainWidget)
{
    return initWithConfigPath(configPath, isMainWidget, XQPrivacy::isSecurity());
}

std::shared_ptr<XQWidget> XQWidget::initWithConfigPath(
    const std::string& configPath, bool isMainWidget, bool isSecurityBuild)
{
    // The configuration is read after construction, not in the constructor, because
    // applyPreferences calls shared_from_this(), which needs an owning shared_ptr to exist.
    auto widget = std::make_shared<XQWidget>(PrivateTag {});
    // Must be set before readConfig, which decides by it whether the file is deciphered.
    widget->m_isMainWidget = isMainWidget;
    if (!widget->readConfig(configPath, isSecurityBuild)) {
        // An embedding host gets its main widget even so, with the defaults.
        if (isMainWidget && XQEngine::engine()->isNativeSDK())
            return widget;
        return nullptr;
    }

    if (isMainWidget) {
        // The id named by the build wins over the one in config.xml.
        std::string buildId = XQPrivacy::getWidgetId();
        if (buildId != widgetIdPlaceholder)
            widget->updateWidgetId(buildId);
        // With no id from either source, the widget takes over that of the present main widget.
        // During the manager's own choice there is none yet, so the id stays empty. The call locks
        // the manager's mutex, which the caller must therefore not hold.
        if (widget->widgetId().empty()) {
            auto current = XQWgtManager::manager().mainWidget();
            widget->updateWidgetId(current ? current->widgetId() : std::string());
        }
    } else {
        // For other widgets the flag comes from their own file and is known only after parsing; it
        // plays no part in how config.xml itself is read.
        widget->m_isSecurity = boolValueForKey(widget->m_configInfo, "security", false);
    }
    return widget;
}

bool XQWidget::readConfig(const std::string& configPath, bool isSecurityBuild)
{
    std::string filePath = configPath;
    // The argument may be a path or a URL. A file URL is reduced to its path for reading, while
    // the URL is kept as the base for the start page and its query as the widget's parameters.
    if (auto url = toRequestUrl(configPath)) {
        m_configURL = *url;
        if (auto parsed = XQURLReference::parse(*url)) {
            m_queryObject = queryObjectOf(*parsed);
            if (parsed->isFileURL())
                filePath = parsed->path();
        }
    }
    // Set before the first return on failure, so the default widget of an embedding host still
    // knows its folder.
    m_folderPath = deletingLastPathComponent(filePath);
    m_isSecurity = isMainWidget() && isSecurityBuild;

    std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(filePath);
    if (!bytes)
        return false;
    // Only a main widget in a security build has its config.xml deciphered, in memory; the file on
    // disk is untouched.
    if (m_isSecurity)
        bytes = fileDataInWidget(std::move(bytes));
    if (!bytes)
        return false;
    auto tree = XQXMLParser().parseData(*bytes);
    if (!tree)
        return false;

    // Another root than "widget" reads as a widget without id, name or any setting.
    const base::Value* root = objectForKey(*tree, "widget");
    applyConfig(root && root->is_object() ? *root : base::Value::object());
    return true;
}

void XQWidget::applyConfig(const base::Value& widgetElement)
{
    m_configInfo = widgetElement;
    m_widgetId = textEntry(m_configInfo, "id").value_or(std::string());
    m_version = textEntry(m_configInfo, "version");
    m_name = textEntry(m_configInfo, "name");
    m_description = textEntry(m_configInfo, "description");
    if (const base::Value* author = objectForKey(m_configInfo, "author");
        author && author->is_object() && !author->empty())
        m_author = *author;
    // Without a text here the start page keeps the value it had before.
    if (auto src = XQXMLParser::getDataAtPath("content.src", m_configInfo); src && src->is_string())
        m_startPage = src->get<std::string>();
    // Needs the start page from the line above and the configuration URL from readConfig.
    readRootWindowAttributes();

    // Access list: hosts of http(s) origins, other origins as written, "*" when none is given.
    for (const auto& access : XQXMLParser::getAsArray(entryOrNull(m_configInfo, "access"))) {
        auto origin = textEntry(access, "origin");
        if (!origin)
            continue;
        if (origin->starts_with("http://") || origin->starts_with("https://")) {
            auto url = toRequestUrl(*origin);
            auto parsed = url ? XQURLReference::parse(*url) : std::nullopt;
            if (auto host = parsed ? parsed->host() : std::nullopt) {
                m_whitelistHosts.push_back(*host);
                continue;
            }
        }
        m_whitelistHosts.push_back(*origin);
    }
    // One usable entry is enough to end the open default: from then on only listed origins pass.
    if (m_whitelistHosts.empty())
        m_whitelistHosts.push_back("*");

    applyPreferences();
    applyFeatures();
}

void XQWidget::readRootWindowAttributes()
{
    // A start page ending in ".json", in any letter case, describes the root window. It is read
    // only when it resolves to a local file; a remote one, or one that is no JSON object, leaves
    // the attributes unset.
    if (!base::asciiLowercase(m_startPage).ends_with(".json"))
        return;
    auto url = XQURLReference::resolve(m_startPage, m_configURL);
    if (!url || !url->isFileURL())
        return;
    auto bytes = base::FileUtils::readBytes(url->path());
    if (!bytes)
        return;
    if (auto json = parseJSONContainer(*bytes); json && json->is_object())
        m_rootWinAttribute = std::move(*json);
}

void XQWidget::applyPreferences()
{
    for (const auto& element : XQXMLParser::getAsArray(entryOrNull(m_configInfo, "preference"))) {
        auto name = textEntry(element, "name");
        auto value = textEntry(element, "value");
        if (!name || !value)
            continue;
        // Fonts are registered at once and do not appear among the preferences. For other names a
        // later element replaces an earlier one of the same name.
        if (*name == "font")
            registerFonts(*value, element);
        else
            m_preference[*name] = *value;
    }

    // A background that is no colour names an image file of the widget.
    for (std::string_view key : { "appBackground", "windowBackground", "frameBackgroundColor" }) {
        // With the folder "/a/w", "img/bg.png" becomes "/a/w/img/bg.png"; a valid colour stays as
        // it is.
        auto value = textEntry(m_preference, key);
        if (value && !XQColor::isValidColor(*value))
            m_preference[std::string(key)] = XQPathResolver::joinPathComponent(m_folderPath, *value);
    }

    // The general name wins over a value given directly under the older one.
    if (const base::Value* appearance = objectForKey(m_preference, "statusBarAppearance"))
        m_preference["iOS7StatusBarAppearance"] = *appearance;

    if (auto schemes = textEntry(m_preference, "forbiddenSchemes"); schemes && !schemes->empty()) {
        for (std::string_view piece : split(*schemes, ',')) {
            // The "^" stays in the entry, since URLSchemeIsAllowed looks it up that way. "tel,
            // ^mailto" forbids "tel" and allows "mailto"; because the allow list is then not
            // empty, "sms" is refused too.
            std::string entry = stringByTrimmingWhitespaceAndNewlines(piece);
            if (entry.starts_with('^'))
                m_allowSchemes.push_back(std::move(entry));
            else
                m_forbiddenSchemes.push_back(std::move(entry));
        }
    }

    // The path is resolved for this widget while it is still being read: its features are not
    // there yet, and its id is still the one from config.xml. Text that is not valid UTF-8 is
    // dropped.
    if (auto script = textEntry(m_preference, "ovzjs-ios")) {
        auto path = XQPathResolver::getPathWithXQSchemeURL(*script, std::nullopt, shared_from_this());
        std::optional<std::string> text = path ? std::optional<std::string>(base::FileUtils::readText(*path)) : std::nullopt;
        if (text && isValidUTF8(*text))
            m_ovzJs = std::move(*text);
    }
}

void XQWidget::registerFonts(std::string_view value, const base::Value& element)
{
    auto pieces = split(value, '|');
    std::optional<std::string> family;
    // A family name applies to a single file only; several files under one name could not be told
    // apart. The pieces are counted before they are checked, so even "widget/a.ttf|" counts as two
    // and is registered without the family.
    if (pieces.size() == 1)
        family = textEntry(element, "family");
    for (std::string_view piece : pieces) {
        std::string file = stringByTrimmingWhitespaceAndNewlines(piece);
        // Only files of the widget are accepted. The 7 below is the length of "widget/":
        // "widget/fonts/a.ttf" is read from "fonts/a.ttf" in the widget's folder.
        if (!file.starts_with("widget/"))
            continue;
        if (auto bytes = base::FileUtils::readBytes(filePathInWidget(std::string_view(file).substr(7))))
            registerFont()(*bytes, family);
    }
}

void XQWidget::applyFeatures()
{
    for (const auto& element : XQXMLParser::getAsArray(entryOrNull(m_configInfo, "feature"))) {
        auto name = textEntry(element, "name");
        if (!name)
            continue;
        base::Value parameters = base::Value::object();
        for (const auto& param : XQXMLParser::getAsArray(entryOrNull(element, "param"))) {
            auto paramName = textEntry(param, "name");
            auto paramValue = textEntry(param, "value");
            if (!paramName || !paramValue)
                continue;
            // A repeated parameter grows into a list: the first value is stored as text, the
            // second turns it into a list of both, and further ones are appended.
            auto found = parameters.find(*paramName);
            if (found == parameters.end())
                parameters[*paramName] = *paramValue;
            else if (found->is_array())
                found->push_back(*paramValue);
            else
                *found = base::Value::array({ *found, *paramValue });
        }
        // Each feature is an object with its name as the single key. Features of the same name
        // stay separate entries in file order, and one without parameters holds an empty object.
        m_feature.push_back(base::Value { { *name, std::move(parameters) } });
    }
}

// Class operations -----------------------------------------------------------------------------

std::shared_ptr<XQWidget> XQWidget::mainWidget()
{
    return XQWgtManager::manager().mainWidget();
}

std::shared_ptr<XQWidget> XQWidget::currentWidget()
{
    return XQWgtManager::manager().currentWidget();
}

std::shared_ptr<XQWidget> XQWidget::widgetWithId(std::string_view widgetId)
{
    return XQWgtManager::manager().widgetWithId(widgetId);
}

std::shared_ptr<XQWidget> XQWidget::widgetWithPath(const std::string& folderPath)
{
    return XQWgtManager::manager().widgetWithPath(folderPath);
}

const std::string& XQWidget::widgetFileKey()
{
    // Worked out on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::string key = XQPrivacy::validatorDesc(
        [] { return std::pair<size_t, size_t>(widgetFileKeyPieceCount, widgetFileKeyPieceLength); });
    return key;
}

std::optional<std::vector<uint8_t>> XQWidget::fileDataInWidget(std::optional<std::vector<uint8_t>> data)
{
    if (!data)
        return std::nullopt;
    // RC4 uses the same operation in both directions and carries no check of its own, so data that
    // was never enciphered comes out as unusable bytes. Whether it worked shows only when the
    // result is parsed.
    return XQRC4::dataWithRC4(std::move(data), widgetFileKey(), 0);
}

bool XQWidget::isValidWidgetId(std::string_view widgetId)
{
    // Tested separately, because all_of is true for an empty range. "my-app_1" passes; "../x" and
    // "a.b" do not, as neither dot nor slash is accepted.
    if (widgetId.empty())
        return false;
    return std::all_of(widgetId.begin(), widgetId.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-';
    });
}

base::HookPoint<XQWidget::FontRegistration>& XQWidget::registerFont()
{
    static base::HookPoint<FontRegistration> hook("XQWidget.registerFont",
        [](const std::vector<uint8_t>& data, const std::optional<std::string>& family) {
            return (family ? ui::Font::registerFont(data, *family) : ui::Font::registerFont(data)).isFont;
        });
    return hook;
}

// Identity -------------------------------------------------------------------------------------

std::string XQWidget::widgetId() const
{
    // Returns a copy made under the lock, since updateWidgetId can replace the text at any time.
    std::lock_guard lock(m_mutex);
    return m_widgetId;
}

void XQWidget::updateWidgetId(const std::optional<std::string>& widgetId)
{
    // No value means keep the present id, whereas an empty text is a value and clears it.
    if (!widgetId)
        return;
    std::lock_guard lock(m_mutex);
    m_widgetId = *widgetId;
}

std::optional<std::string> XQWidget::src() const
{
    if (m_startPage.starts_with("http://") || m_startPage.starts_with("https://"))
        return m_startPage;
    auto url = XQURLReference::resolve(m_startPage, m_configURL);
    if (!url)
        return std::nullopt;
    return url->text();
}

// Files ----------------------------------------------------------------------------------------

std::string XQWidget::filePathInWidget(std::string_view relativePath) const
{
    std::string path = XQPathResolver::joinPathComponent(m_folderPath, relativePath);
    // Keeps the slash that marks a folder, so "res/" still ends in "/" if joining dropped it.
    if (relativePath.ends_with('/') && !path.ends_with('/'))
        path += '/';
    return path;
}

bool XQWidget::isFileInside(std::string_view path) const
{
    // A widget without a folder has no files, so no path counts as inside.
    if (m_folderPath.empty())
        return false;
    return XQPathResolver::isPathInside(path, m_folderPath);
}

// Access ---------------------------------------------------------------------------------------

bool XQWidget::URLIsAllowed(std::string_view url) const
{
    // Decided before parsing, so with "*" even a text that is no valid URL is allowed.
    if (contains(m_whitelistHosts, "*"))
        return true;
    auto parsed = XQURLReference::parse(url);
    if (!parsed)
        return false;
    // The entry "local" opens file URLs, which need no host.
    if (parsed->isFileURL() && contains(m_whitelistHosts, "local"))
        return true;
    auto host = parsed->host();
    if (!host)
        return false;
    if (contains(m_whitelistHosts, *host))
        return true;
    // One level of sub-domain: "a.example.com" matches the entry "example.com".
    size_t dot = host->find('.');
    // Just the first label is removed: "a.b.example.com" becomes "b.example.com" and does not
    // match "example.com".
    return dot != std::string::npos && contains(m_whitelistHosts, std::string_view(*host).substr(dot + 1));
}

bool XQWidget::URLSchemeIsAllowed(std::string_view scheme) const
{
    if (scheme.starts_with(storeLinkSchemePrefix))
        return true;
    // Forbidding comes before allowing: a scheme in both lists is refused, and "*" refuses every
    // scheme but the store's, even those marked with "^".
    if (!m_forbiddenSchemes.empty()
        && (contains(m_forbiddenSchemes, "*") || contains(m_forbiddenSchemes, scheme)))
        return false;
    // Without an allow list, whatever is not forbidden passes.
    if (m_allowSchemes.empty())
        return true;
    return contains(m_allowSchemes, "^" + std::string(scheme));
}

bool XQWidget::universalLinksAllowed(std::string_view url) const
{
    // An https link can open another application without a scheme of its own, so the scheme check
    // would not catch it. It is refused only when "*" forbids all schemes and the system knows
    // universal links; other URLs, and texts that do not parse, pass here.
    if (!contains(m_forbiddenSchemes, "*") || !systemHasUniversalLinks())
        return true;
    auto parsed = XQURLReference::parse(url);
    return !(parsed && parsed->scheme() == "https");
}

bool XQWidget::checkSslTrusted() const
{
    // Checking stays on unless the preference turns it off.
    return boolValueForKey(m_preference, "checkSslTrusted", true);
}

bool XQWidget::isIDETestPackage() const
{
    return boolValueForKey(m_configInfo, "loader", false);
}

std::optional<base::Value> XQWidget::getFeatureByName(const base::Value& featureName) const
{
    if (!featureName.is_string())
        return std::nullopt;
    const auto& name = featureName.get_ref<const std::string&>();
    // The first feature of the name wins. One declared without parameters gives an empty object,
    // which tells it apart from a feature that is not declared.
    for (const auto& entry : m_feature) {
        const base::Value* parameters = objectForKey(entry, name);
        if (parameters && parameters->is_object())
            return *parameters;
    }
    return std::nullopt;
}

// Secret values --------------------------------------------------------------------------------

std::optional<std::string> XQWidget::securityValueForKey(std::string_view name)
{
    // Held while the file is read, so callers arriving together read it once; readSecurityDict
    // must therefore not call widgetId(), which takes the same mutex. A successful reading is
    // kept, while a failed one is tried again on the next request.
    std::lock_guard lock(m_mutex);
    if (!m_securityDict)
        m_securityDict = readSecurityDict();
    if (!m_securityDict)
        return std::nullopt;
    return textEntry(*m_securityDict, name);
}

std::optional<base::Value> XQWidget::readSecurityDict() const
{
    std::string path = filePathInWidget("res/key.xml");
    if (m_folderPath.empty() || !base::FileUtils::isFile(path))
        return std::nullopt;
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return std::nullopt;
    // A main widget's key file may be enciphered or plain, and nothing marks which. The deciphered
    // form is tried first and counts only if it parses to a "security" element with items;
    // otherwise the original bytes are parsed.
    if (isMainWidget()) {
        if (auto deciphered = fileDataInWidget(*bytes)) {
            if (auto items = parseKeyXmlData(*deciphered))
                return items;
        }
    }
    return parseKeyXmlData(*bytes);
}

std::optional<base::Value> XQWidget::parseKeyXmlData(std::span<const uint8_t> data)
{
    auto tree = XQXMLParser().parseData(data);
    if (!tree)
        return std::nullopt;
    const base::Value* security = objectForKey(*tree, "security");
    if (!security || !security->is_object())
        return std::nullopt;
    // No items counts as failure, which lets readSecurityDict go on to the plain form. Items
    // lacking a name or a value are skipped, and of two with the same name the later one stays.
    base::Value items = XQXMLParser::getAsArray(entryOrNull(*security, "item"));
    if (items.empty())
        return std::nullopt;
    base::Value dict = base::Value::object();
    for (const auto& item : items) {
        auto name = textEntry(item, "name");
        auto value = textEntry(item, "value");
        if (name && value)
            dict[*name] = *value;
    }
    return dict;
}
