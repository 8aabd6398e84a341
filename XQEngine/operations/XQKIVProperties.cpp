// The properties of the page object `kiv`: facts of the application, the device, the page and its
// widget, each read at once when the page reads it.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

using Getter = std::function<base::Value(const XQKIV&)>;

// An absent text is read by the page as null; a text that is present but empty stays an empty
// text, so the two can be told apart.
base::Value textOrNull(const std::optional<std::string>& text)
{
    return text ? base::Value(*text) : base::Value();
}

// Resolves a bare scheme, with no path after it, for the widget of the page that asks. The answer
// therefore differs between widgets, and is null when the resolver finds no path.
base::Value schemePath(const XQKIV& kiv, const char* url)
{
    return textOrNull(XQPathResolver::getPathWithXQSchemeURL(url, std::nullopt, kiv.widget()));
}

// Turns points into device pixels and cuts the fraction toward zero: 411 points at a scale of
// 2.625 make 1078.875, read as 1078.
int64_t pixels(int32_t points)
{
    return static_cast<int64_t>(std::trunc(points * ui::Screen::main().scale()));
}

// Null when there is no page or when it is some other kind of view, so callers test the result
// before using it.
std::shared_ptr<XQWebView> pageOf(const XQKIV& kiv)
{
    return std::dynamic_pointer_cast<XQWebView>(kiv.xqWebView());
}

bool statusBarAppearanceOf(const XQKIV& kiv)
{
    // The window's setting comes first; the module's own one counts only while the page is in no
    // window.
    if (auto window = kiv.pageWindow())
        return window->statusBarAppearance();
    // The qualified name runs XQModule's version itself, with no dispatch to an override in a
    // derived class.
    return kiv.XQModule::statusBarAppearance();
}

// In the order of the class's table; the device's jailbreak test answers a fixed false: the
// engine runs on no device that can be broken out of.
const std::vector<std::pair<std::string, Getter>>& getters()
{
    // Built on the first call and shared by propertyNames and property. The getters capture
    // nothing and are handed the page object on each read, so one table serves every instance.
    static const std::vector<std::pair<std::string, Getter>> table = {
        { "appId",
            [](const XQKIV& kiv) {
                // The widget may be missing; the id is then null, not an empty text.
                auto widget = kiv.widget();
                return widget ? base::Value(widget->widgetId()) : base::Value();
            } },
        { "appName", [](const XQKIV&) { return textOrNull(XQAppUtils::getAppName()); } },
        { "appVersion", [](const XQKIV&) { return textOrNull(XQAppUtils::getAppVersion()); } },
        { "systemType", [](const XQKIV&) { return base::Value("ios"); } },
        { "systemVersion", [](const XQKIV&) { return base::Value(XQAppUtils::getSystemVersion()); } },
        { "version", [](const XQKIV&) { return base::Value(XQAppUtils::getEngineVersion()); } },
        { "deviceId", [](const XQKIV&) { return base::Value(XQAppUtils::getUUID()); } },
        { "deviceToken",
            [](const XQKIV&) {
                // Without a token the page reads an empty text here, where other missing values in
                // this table read as null.
                base::Value token = XQAppUtils::getDeviceToken();
                return token.is_null() ? base::Value("") : token;
            } },
        { "deviceModel", [](const XQKIV&) { return base::Value(XQAppUtils::getModel()); } },
        { "deviceName", [](const XQKIV&) { return base::Value(XQAppUtils::getDeviceName()); } },
        { "uiMode",
            [](const XQKIV&) { return base::Value(XQAppUtils::popoverSupported() ? "pad" : "phone"); } },
        { "language", [](const XQKIV&) { return textOrNull(XQKIV::application().language()); } },
        { "operator", [](const XQKIV&) { return base::Value(XQAppUtils::getOperator()); } },
        { "connectionType", [](const XQKIV&) { return base::Value(XQAppUtils::getConnectedType()); } },
        { "screenWidth", [](const XQKIV&) { return base::Value(pixels(XQAppUtils::getScreenWidth())); } },
        { "screenHeight", [](const XQKIV&) { return base::Value(pixels(XQAppUtils::getScreenHeight())); } },
        { "winName",
            [](const XQKIV& kiv) {
                // Names the main web view of the window, even when a frame inside that window
                // asks; the frame's own name is under frameName.
                auto window = kiv.viewController();
                auto main = window ? window->webView() : nullptr;
                return base::Value(main ? main->viewName() : std::string());
            } },
        { "frameName",
            [](const XQKIV& kiv) {
                // Stays an empty text unless the page is of the Frame kind, so a page can use it
                // to tell whether it is a frame.
                auto page = pageOf(kiv);
                return base::Value(
                    page && page->viewType() == XQPageKind::Frame ? page->viewName() : std::string());
            } },
        { "wgtParam",
            [](const XQKIV& kiv) {
                auto page = kiv.xqWebView();
                // The cast gives null when the page belongs to another kind of controller, which
                // is treated like a widget opened without a parameter.
                auto controller
                    = page ? std::dynamic_pointer_cast<XQWidgetController>(page->wgtCtrl()) : nullptr;
                if (controller && controller->wgtParam())
                    return *controller->wgtParam();
                // An empty object rather than null, so the page can look up keys without testing
                // first.
                return base::Value::object();
            } },
        { "appParam",
            [](const XQKIV&) {
                // Unlike wgtParam, which is handed over as a value, this one reaches the page as
                // JSON text. An object such as {"a": 1} is serialised; a number, a plain text or
                // null gives an empty text, as does a failed serialisation.
                base::Value param = XQKIV::application().appParam();
                if (param.is_object() || param.is_array())
                    return base::Value(xq_JSONString(param).value_or(std::string()));
                return base::Value("");
            } },
        { "statusBarAppearance", [](const XQKIV& kiv) { return base::Value(statusBarAppearanceOf(kiv)); } },
        { "iOS7StatusBarAppearance",
            [](const XQKIV& kiv) { return base::Value(statusBarAppearanceOf(kiv)); } },
        { "wgtRootDir",
            [](const XQKIV& kiv) {
                auto widget = kiv.widget();
                return widget ? base::Value(widget->folderPath()) : base::Value();
            } },
        { "fsDir", [](const XQKIV& kiv) { return schemePath(kiv, "fs://"); } },
        { "cacheDir", [](const XQKIV& kiv) { return schemePath(kiv, "cache://"); } },
        { "boxDir", [](const XQKIV& kiv) { return schemePath(kiv, "box://"); } },
        { "storeDir",
            [](const XQKIV&) { return base::Value(XQPathResolver::filePathInDocument("xqfs/appStore")); } },
        { "wgtLoaderDir",
            [](const XQKIV&) { return base::Value(XQPathResolver::filePathInDocument("xqfs/wgt")); } },
        { "debug",
            [](const XQKIV& kiv) {
                // False without a widget, and false when its preferences do not hold the flag.
                auto widget = kiv.widget();
                return base::Value(widget && boolValueForKey(widget->preference(), "debug", false));
            } },
        { "channel", [](const XQKIV&) { return base::Value("Apple App Store"); } },
        { "jailbreak", [](const XQKIV&) { return base::Value(false); } },
    };
    return table;
}

} // namespace

// The names are taken from the getter table, so each name listed here is one that property can
// answer, in the same order.
const std::vector<std::string>& XQKIV::propertyNames()
{
    // Collected once; the returned reference stays valid until the program ends.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& entry : getters())
            list.push_back(entry.first);
        return list;
    }();
    return names;
}

// Looks the name up by exact, case-sensitive comparison and runs only the getter that matches, so
// reading one property does not compute the others.
base::Value XQKIV::property(std::string_view name) const
{
    for (const auto& [entryName, getter] : getters()) {
        if (entryName == name)
            return getter(*this);
    }
    // An unknown name gives the same null as a known property that has no value now; propertyNames
    // tells them apart.
    return {};
}
