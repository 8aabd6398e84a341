#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One application package: a folder with config.xml, the pages and resources, and optionally
// res/key.xml with named secret values. A widget is read once from its config.xml and is then
// read-only, but for its id (replaced when the main widget comes from an updated copy) and its
// secret values (read on first use). The main widget's files are stored enciphered in a security
// build; fileDataInWidget deciphers them.
//
// Widgets are made on the main thread; the checks, src, filePathInWidget and the getters may be
// called from any thread, and so may fileDataInWidget.
class XQWidget : public XQObject, public std::enable_shared_from_this<XQWidget> {
    struct PrivateTag { };

public:
    // Reads the widget whose config.xml is at `configPath`; null when the file is missing or does
    // not parse, except for the main widget when the engine runs embedded (then it keeps its
    // defaults). The main widget is enciphered when the build says so (XQPrivacy::isSecurity).
    static std::shared_ptr<XQWidget> initWithConfigPath(
        const std::string& configPath, bool isMainWidget = false);
    // The same with the build's security flag given: packagers and tests read an enciphered main
    // widget with `isSecurityBuild` true whatever this program was built with.
    static std::shared_ptr<XQWidget> initWithConfigPath(
        const std::string& configPath, bool isMainWidget, bool isSecurityBuild);

    // The widget manager's widgets (XQWgtManager).
    static std::shared_ptr<XQWidget> mainWidget();
    static std::shared_ptr<XQWidget> currentWidget();
    static std::shared_ptr<XQWidget> widgetWithId(std::string_view widgetId);
    // A new widget from the folder's config.xml, not cached; null when the folder has none.
    static std::shared_ptr<XQWidget> widgetWithPath(const std::string& folderPath);

    // The deciphered bytes of a file of an enciphered widget (the widget file cipher, offset 0);
    // nothing for no data.
    static std::optional<std::vector<uint8_t>> fileDataInWidget(std::optional<std::vector<uint8_t>> data);
    // The widget file key, built from the build settings on first use and kept for the process
    // (also when first asked from two threads at once). Packaging tools encipher with it. Never
    // log it.
    static const std::string& widgetFileKey();

    // Widget ids that reach file paths must be one safe path component: letters, digits, "_" and
    // "-" only, not empty.
    static bool isValidWidgetId(std::string_view widgetId);

    // Registers a font file named by the "font" preference under a family (or none); true on
    // success. Installed by the page engine's font class; the default registers the file with
    // the view toolkit's font set, where the family then finds it too (main thread).
    using FontRegistration = bool(const std::vector<uint8_t>& data, const std::optional<std::string>& family);
    static base::HookPoint<FontRegistration>& registerFont();

    explicit XQWidget(PrivateTag);
    XQWidget(const XQWidget&) = delete;
    XQWidget& operator=(const XQWidget&) = delete;

    // Identity ------------------------------------------------------------------------------------
    std::string widgetId() const; // empty when config.xml names none
    // Replaces the id when one is given.
    void updateWidgetId(const std::optional<std::string>& widgetId);
    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& version() const { return m_version; }
    const std::optional<std::string>& wgtDescription() const { return m_description; }
    // The author element's attributes with its text under "plainText".
    const std::optional<base::Value>& author() const { return m_author; }

    // Start page as written in config.xml ("index.html" when missing), and the attributes of the
    // first window when the start page is a ".json" file.
    const std::string& startPage() const { return m_startPage; }
    const std::optional<base::Value>& rootWinAttribute() const { return m_rootWinAttribute; }
    // The start address: an http(s) start page unchanged, else the start page resolved against
    // configURL; nothing when the start page is not a URL reference.
    std::optional<std::string> src() const;

    // Preference name to value text; features as an array of {feature name: parameters}.
    const base::Value& preference() const { return m_preference; }
    const base::Value& feature() const { return m_feature; }
    const std::vector<std::string>& whitelistHosts() const { return m_whitelistHosts; }
    const std::vector<std::string>& forbiddenSchemes() const { return m_forbiddenSchemes; }
    const std::vector<std::string>& allowSchemes() const { return m_allowSchemes; } // each with its "^"

    // Where config.xml is: its URL text, that URL's query parameters (none without a query) and
    // the folder that holds it.
    const std::string& configURL() const { return m_configURL; }
    const std::optional<base::Value>& queryObject() const { return m_queryObject; }
    const std::string& folderPath() const { return m_folderPath; }
    // The whole value of the root "widget" element (an empty dictionary for another root).
    const base::Value& configInfo() const { return m_configInfo; }

    bool isMainWidget() const { return m_isMainWidget.load(); }
    void setIsMainWidget(bool value) { m_isMainWidget.store(value); }
    bool isSecurity() const { return m_isSecurity; }
    // The text of the page engine's framework script named by the preference "ovzjs-ios".
    const std::optional<std::string>& ovzJs() const { return m_ovzJs; }

    // Files ----------------------------------------------------------------------------------------
    // The folder joined with the relative path, keeping a trailing "/" of the relative path.
    std::string filePathInWidget(std::string_view relativePath) const;
    // Whether the path lies in the widget's folder (normalised paths, a prefix test on whole
    // components); false for a widget without a folder.
    bool isFileInside(std::string_view path) const;

    // Access ---------------------------------------------------------------------------------------
    // Whether a page at the URL may call the bridge: "*" in the access list, a file URL with
    // "local", or the URL's host (or the host without its first label) in the list, exactly.
    bool URLIsAllowed(std::string_view url) const;
    // Whether a page may open a URL of the scheme ("forbiddenSchemes" preference).
    bool URLSchemeIsAllowed(std::string_view scheme) const;
    // False for an https link when every scheme is forbidden: it then opens in the page.
    bool universalLinksAllowed(std::string_view url) const;
    bool checkSslTrusted() const; // preference "checkSslTrusted", default true
    bool isIDETestPackage() const; // "loader" of config.xml, default false

    // The parameters of the first feature of that name; nothing when none, or the name is not a
    // text.
    std::optional<base::Value> getFeatureByName(const base::Value& featureName) const;

    // Secret values of res/key.xml, read on first use (and looked for again while none was read).
    std::optional<std::string> securityValueForKey(std::string_view name);
    // The items of a res/key.xml document (name to value); nothing when it does not parse or has
    // no "security" root with "item" children.
    static std::optional<base::Value> parseKeyXmlData(std::span<const uint8_t> data);

private:
    bool readConfig(const std::string& configPath, bool isSecurityBuild);
    void applyConfig(const base::Value& widgetElement);
    void applyPreferences();
    void registerFonts(std::string_view value, const base::Value& element);
    void applyFeatures();
    void readRootWindowAttributes();
    std::optional<base::Value> readSecurityDict() const;

    mutable std::mutex m_mutex; // guards m_widgetId and m_securityDict
    std::string m_widgetId;
    std::optional<base::Value> m_securityDict;

    std::optional<std::string> m_name;
    std::optional<std::string> m_version;
    std::optional<std::string> m_description;
    std::optional<base::Value> m_author;
    std::string m_startPage { "index.html" };
    std::optional<base::Value> m_rootWinAttribute;
    base::Value m_preference = base::Value::object();
    base::Value m_feature = base::Value::array();
    std::vector<std::string> m_whitelistHosts;
    std::vector<std::string> m_forbiddenSchemes;
    std::vector<std::string> m_allowSchemes;
    std::string m_configURL;
    std::optional<base::Value> m_queryObject;
    std::string m_folderPath;
    base::Value m_configInfo = base::Value::object();
    std::atomic<bool> m_isMainWidget { false };
    bool m_isSecurity { false };
    std::optional<std::string> m_ovzJs;
};
