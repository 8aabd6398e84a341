// The page's attributes: the first application with the defaults, later change-only
// applications, the native page address, and the per-document reset.

#include "XQEngine/bridge/XQPageAttributes.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace {

// The extension of the path of a URL or path text, without the dot; "" when it has none.
std::string pathExtension(const std::string& text)
{
    // Text that does not parse as a reference is taken as a bare path, so the function serves URLs
    // and plain paths alike.
    auto reference = XQURLReference::parse(text);
    std::string path = reference ? reference->path() : text;
    size_t slash = path.rfind('/');
    // Only the last segment counts: "/v1.2/page" has the name "page" and so no extension, although
    // a folder holds a dot.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A leading dot starts a hidden file's name, not an extension: ".json" gives "", while
    // "a.json" gives "json".
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

// The query of a URL as a dictionary: pairs split at "&", name and value at the first "=",
// both unescaped; pairs without "=" are skipped. None without a query or without entries.
std::optional<base::Value> parseURLQueryObject(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    if (!reference || !reference->query())
        return std::nullopt;
    base::Value result = queryParameters(*reference->query());
    if (result.empty())
        return std::nullopt;
    return result;
}

std::string filePathOf(const std::string& url)
{
    // Turns a URL into the path that the FileUtils checks need; a URL that does not parse gives an
    // empty path.
    auto reference = XQURLReference::parse(url);
    return reference ? reference->path() : std::string();
}

// The URL text with the extension of its path replaced ("a.qnt?x" to "a.js?x").
std::string replacingPathExtension(const std::string& url, const std::string& from, const std::string& to)
{
    // The search for the dot ends before the query or fragment, so "a.qnt?x=b.c" is judged by
    // "qnt" and keeps "?x=b.c" untouched.
    size_t end = url.find_first_of("?#");
    if (end == std::string::npos)
        end = url.size();
    std::string head = url.substr(0, end);
    size_t dot = head.rfind('.');
    // Only the URL's extension is lowercased, so the caller must pass `from` in lower case:
    // "A.QNT" then matches "qnt" and becomes "A.js". Any other extension returns the text
    // unchanged.
    if (dot == std::string::npos || lowercaseString(head.substr(dot + 1)) != from)
        return url;
    return head.substr(0, dot + 1) + to + url.substr(end);
}

std::string requestURLForPath(const std::string& path)
{
    return toRequestUrl(path).value_or("file://" + path);
}

} // namespace

// First application --------------------------------------------------------------------------------

void XQWebView::setupAttribute(const base::Value& attribute, const std::optional<std::string>& baseUrl)
{
    const XQPageAttributes parsed = XQPageAttributes::parse(attribute);
    applySetupOnlyAttributes(parsed, baseUrl);
    applyChangeableAttributes(parsed, baseUrl);
    // Raised last on purpose: applyChangeableAttributes and setFrameGeometryAttribute read it as
    // "not the first application", and raising it earlier would leave absent entries without their
    // defaults.
    m_haveSetupAttribute = true;
}

void XQWebView::applySetupOnlyAttributes(
    const XQPageAttributes& attribute, const std::optional<std::string>& baseUrl)
{
    if (attribute.name)
        m_viewName = *attribute.name;
    // Must come before the page parameter below, which takes entries from the query of the m_url
    // set here.
    setPageAddressAttribute(attribute.url, baseUrl);
    if (attribute.data)
        m_data = attribute.data;
    if (attribute.headers)
        m_headers = *attribute.headers;
    setPageParamAttribute(attribute.pageParam);

    if (m_wkWebView) {
        web::WebViewSettings settings = m_wkWebView->settings();
        // In a web app the gesture is on whatever the attribute says; elsewhere an absent entry
        // keeps the web view's current setting.
        settings.allowsBackForwardNavigationGestures = XQPrivacy::isWebApp()
            || XQPageAttributes::flagOr(
                attribute.historyGestureEnabled, settings.allowsBackForwardNavigationGestures);
        m_wkWebView->setSettings(settings);
        m_allowsLinkPreview = XQPageAttributes::flagOr(attribute.allowsLinkPreview, m_allowsLinkPreview);
    }

    // An explicit progress description wins over the showProgress switch, which merely yields an
    // empty description. With neither given, m_progress is left alone.
    if (attribute.progress)
        m_progress = attribute.progress;
    else if (XQPageAttributes::flagOr(attribute.showProgress, false))
        m_progress = base::Value::object();
    m_shouldReload = XQPageAttributes::flagOr(attribute.reload, false);

    auto pageWidget = widget();
    // Without a widget the preferences are an empty object, so every lookup in it falls to the
    // default given at the call.
    const base::Value preference = pageWidget ? pageWidget->preference() : base::Value::object();
    // The attribute comes first, then the widget's preference, then the value already held.
    m_customRefreshHeader = attribute.customRefreshHeader.value_or(
        stringValueForKey(preference, "customRefreshHeader", m_customRefreshHeader));
    m_defaultRefreshHeader = attribute.defaultRefreshHeader.value_or("pull");
    m_openAnimation = attribute.animation;

    // WebKitGTK's content view has no interactions to take away: the choice is kept for the
    // engine's own gestures.
    m_dragAndDrop
        = XQPageAttributes::flagOr(attribute.dragAndDrop, boolValueForKey(preference, "dragAndDrop", false));
}

void XQWebView::setPageAddressAttribute(const std::string& address, const std::optional<std::string>& baseUrl)
{
    // An address of a JSON file is a description, not a page.
    if (address.empty() || lowercaseString(pathExtension(address)) == "json")
        return;
    // Relative addresses are resolved against baseUrl and the widget. One that cannot be resolved
    // leaves the earlier m_url in place instead of clearing it.
    auto resolved = XQPathConfinement::addressForReading(address, baseUrl, widget());
    if (!resolved || resolved->empty())
        return;
    // Native pages go through fixNativeViewUrl, which may swap the address for that of a page
    // script; web pages load the address as resolved.
    if (m_useNativeView)
        m_url = fixNativeViewUrl(*resolved);
    else
        m_url = toRequestUrl(*resolved).value_or(*resolved);
}

void XQWebView::setPageParamAttribute(const std::optional<base::Value>& pageParam)
{
    if (pageParam)
        m_pageParam = *pageParam;
    // Only file URLs hand their query over to the page parameter; for other addresses the given
    // parameter stands alone.
    if (!m_url || !XQURLReference::isFileURL(*m_url))
        return;
    auto query = parseURLQueryObject(*m_url);
    if (!query)
        return;
    // Query entries override those of the same name: a parameter with a and b plus the query
    // "b=2&c=3" keeps a, and takes b and c from the query.
    if (m_pageParam.is_object()) {
        base::Value merged = m_pageParam;
        for (const auto& [key, value] : query->items())
            merged[key] = value;
        m_pageParam = std::move(merged);
    } else {
        // A parameter that is not an object has no keys to merge into, so the query replaces it
        // whole.
        m_pageParam = std::move(*query);
    }
}

bool XQWebView::historyGestureEnabled() const
{
    return m_wkWebView && m_wkWebView->settings().allowsBackForwardNavigationGestures;
}

// Changeable attributes ----------------------------------------------------------------------------

void XQWebView::setAttribute(const base::Value& attribute, const std::optional<std::string>& baseUrl)
{
    // Does not raise m_haveSetupAttribute, so a call made before setupAttribute still counts as a
    // first application and fills in defaults.
    applyChangeableAttributes(XQPageAttributes::parse(attribute), baseUrl);
}

void XQWebView::applyChangeableAttributes(
    const XQPageAttributes& attribute, const std::optional<std::string>& baseUrl)
{
    const bool first = !m_haveSetupAttribute;
    auto pageWidget = widget();
    const base::Value preference = pageWidget ? pageWidget->preference() : base::Value::object();
    // The boolean of the entry: the given default in the first application, nothing later when
    // the entry is absent.
    auto flag = [&](const XQPageAttributes::Flag& entry, bool defaultValue) -> std::optional<bool> {
        if (XQPageAttributes::present(entry))
            return XQPageAttributes::flagOr(entry, defaultValue);
        // For example, an absent scrollEnabled gives true in the first application, and nothing
        // later, so a change to another attribute does not switch scrolling back on.
        if (first)
            return defaultValue;
        return std::nullopt;
    };
    // May be null; the scroll settings below are then skipped and not stored for later.
    auto scroll = scrollView();

    if (auto opaque = flag(attribute.opaque, XQPrivacy::isWebApp()))
        setOpaque(*opaque);
    // The default bounces for pages other than window pages, unless the widget's pageBounce
    // preference says otherwise.
    if (auto bounces = flag(attribute.bounces, boolValueForKey(preference, "pageBounce", !isWindowPage()));
        bounces && scroll) {
        scroll->setBounces(*bounces);
        // Turning bouncing off also ends the permanent vertical bounce; turning it on again does
        // not restore that one.
        if (!*bounces)
            scroll->setAlwaysBounceVertical(false);
    }
    if (attribute.bgColor) {
        setBackgroundAttribute(attribute.bgColor->value_or(""), baseUrl);
    } else if (first) {
        // Window pages and frames read their default background from different preferences; when
        // the key is missing, the background is not touched.
        const char* key = isWindowPage() ? "windowBackground" : "frameBackgroundColor";
        if (auto background = stringValueForKey(preference, key))
            setBackgroundAttribute(*background, baseUrl);
    }
    if (auto scrollToTop = flag(attribute.scrollToTop, !isWindowPage()); scrollToTop && scroll)
        scroll->setScrollsToTop(*scrollToTop);
    if (auto enabled = flag(attribute.scrollEnabled, true); enabled && scroll)
        scroll->setScrollEnabled(*enabled);
    if (auto shows
        = flag(attribute.vScrollBarEnabled, boolValueForKey(preference, "vScrollBarEnabled", true));
        shows && scroll) {
        // Set to the opposite first, so that the indicator takes the value even when it holds it.
        scroll->setShowsVerticalScrollIndicator(!*shows);
        scroll->setShowsVerticalScrollIndicator(*shows);
    }
    if (auto shows
        = flag(attribute.hScrollBarEnabled, boolValueForKey(preference, "hScrollBarEnabled", true));
        shows && scroll) {
        scroll->setShowsHorizontalScrollIndicator(!*shows);
        scroll->setShowsHorizontalScrollIndicator(*shows);
    }
    if (auto scale = flag(attribute.scaleEnabled, false))
        m_scalesPageToFit = *scale;

    // Not handled by the flag helper, because there is no fixed default: with neither attribute
    // nor preference the value stays empty, m_allowEdit is kept and no script runs.
    std::optional<bool> allowEdit;
    if (XQPageAttributes::present(attribute.allowEdit))
        allowEdit = XQPageAttributes::flagOr(attribute.allowEdit, m_allowEdit);
    else if (first && objectForKey(preference, "allowEdit"))
        allowEdit = boolValueForKey(preference, "allowEdit", m_allowEdit);
    if (allowEdit) {
        m_allowEdit = *allowEdit;
        // Until the bridge script has loaded there is nothing in the page to call, so only the
        // field changes.
        if (m_didLoadScript && m_wkWebView)
            evalJs(std::string("kiv$bridge.setAllowEdit(") + (m_allowEdit ? "true" : "false") + ");\n");
    }

    // The outer optional tells whether the entry was given, the inner one whether it holds a
    // value. An entry given without a value falls back to the preference and then to "auto", in
    // later applications too.
    if (attribute.softInputMode || first) {
        std::string mode = attribute.softInputMode && *attribute.softInputMode
            ? **attribute.softInputMode
            : stringValueForKey(preference, "softInputMode", "auto");
        // Every mode except "pan" lets the keyboard move the content.
        m_autoMoveContentWhenKeyboardShow = mode != "pan";
    }
    if (attribute.softInputDismissMode)
        setSoftInputDismissAttribute(*attribute.softInputDismissMode);
    else if (first)
        setSoftInputDismissAttribute(base::Value::array({ "tap" }));
    if (auto barEnabled
        = flag(attribute.softInputBarEnabled, boolValueForKey(preference, "softInputBarEnabled", true));
        barEnabled && !*barEnabled) {
        // Shown again only by a new page container: true does nothing.
        m_hideInputAccessoryView = true;
        if (m_wkWebView)
            m_wkWebView->setHideInputAccessoryView(true);
    }

    setFrameGeometryAttribute(attribute);
}

void XQWebView::setBackgroundAttribute(const std::string& value, const std::optional<std::string>& baseUrl)
{
    std::string background = value;
    // Whatever is neither empty nor a valid color is taken as the address of an image or the like
    // and resolved; if that fails, the raw value is used.
    if (!value.empty() && !XQColor::isValidColor(value))
        background = XQPathConfinement::addressForReading(value, baseUrl, widget()).value_or(value);
    m_bgColor = background;
    XQViewLayout::setBackground(*this, base::Value(background));
}

void XQWebView::setSoftInputDismissAttribute(const base::Value& modes)
{
    auto holds = [&](const char* name) {
        return modes.is_array() && std::find(modes.begin(), modes.end(), base::Value(name)) != modes.end();
    };
    m_keyboardDismissMode = KeyboardDismissMode::None;
    if (!modes.is_array() || modes.empty()) {
        m_softInputDismissMode = { .tap = false };
        return;
    }
    bool tap = holds("tap");
    bool drag = holds("drag");
    bool interactive = holds("interactive");
    if (!tap && !drag && !interactive)
        return; // names none of the three: the dismissal stays as it is
    // Scrolling has a single mode, so drag wins when both are named: ["tap", "drag",
    // "interactive"] gives tap plus OnDrag.
    KeyboardDismissMode scrolling = drag ? KeyboardDismissMode::OnDrag
        : interactive                    ? KeyboardDismissMode::Interactive
                                         : KeyboardDismissMode::None;
    m_softInputDismissMode = { .tap = tap, .scrolling = scrolling };
    m_keyboardDismissMode = scrolling;
}

void XQWebView::setFrameGeometryAttribute(const XQPageAttributes& attribute)
{
    auto parent = superview();
    // Window pages, members of a frame group and pages without a superview take neither the rect
    // nor the hidden entry from here.
    if (isWindowPage() || frameGroup() || !parent)
        return;
    if (XQPageAttributes::present(attribute.hidden))
        setHidden(XQPageAttributes::flagOr(attribute.hidden, isHidden()));

    std::optional<base::Value> given = attribute.rect;
    // The first application lays the page out even without a rect, using an empty one; later an
    // absent rect stays absent and the layout is kept.
    if (!given && !m_haveSetupAttribute)
        given = base::Value::object();

    // A page never placed before gets a concrete frame, computed from the parent's current size,
    // ahead of the constraints added below.
    if (m_rect.empty() && frame().isEmpty()) {
        ui::Size size = parent->bounds().size;
        XQRect placed
            = rectValueRelativeToSuperView(given.value_or(base::Value::object()), size.width, size.height);
        setFrame(ui::Rect(placed.x, placed.y, placed.width, placed.height));
    }
    if (!given)
        return;
    // A transform left from earlier would still shift or scale the page on top of its new rect.
    setTransform(ui::AffineTransform::identity());
    if (!m_rect.is_object())
        m_rect = base::Value::object();
    // A rect may be partial, since keys are merged: x 0, y 0 held and only y 50 given results in x
    // 0, y 50.
    for (const auto& [key, value] : given->items())
        m_rect[key] = value;
    XQViewLayout::addConstraintsWithRect(*this, m_rect);
    auto scroll = scrollView();
    // With the keyboard showing, a bottom inset is dropped after the new layout; the other three
    // sides keep theirs.
    if (m_wkWebView && scroll && ui::Keyboard::shared().isVisible() && scroll->contentInset().bottom != 0) {
        ui::EdgeInsets insets = scroll->contentInset();
        insets.bottom = 0;
        scroll->setContentInset(insets);
    }
}

// Native page addresses ----------------------------------------------------------------------------

std::string XQWebView::fixNativeViewUrl(const std::string& path) const
{
    std::string url = toRequestUrl(path).value_or(path);
    std::string extension = pathExtension(url);
    // Remote addresses and those with an extension are settled here; only local ones without an
    // extension go on to the folder lookup.
    if (!XQURLReference::isFileURL(url) || !extension.empty()) {
        if (lowercaseString(extension) != "qnt")
            return url;
        // A ".qnt" page's compiled script lies beside it as ".js"; a local page without one is
        // itself the page script.
        std::string script = replacingPathExtension(url, "qnt", "js");
        // Existence can be checked only for local files, so a remote "a.qnt" becomes "a.js"
        // unchecked.
        if (XQURLReference::isFileURL(url) && !base::FileUtils::isFile(filePathOf(script)))
            return url;
        return script;
    }
    // A page without a widget of its own is looked up in the main widget.
    auto pageWidget = widget() ? widget() : XQWidget::mainWidget();
    if (!pageWidget)
        return url;
    std::string filePath = filePathOf(url);
    std::string pagesFolder = pageWidget->filePathInWidget("pages/");
    // The short forms below work only inside the widget's pages folder; other paths are returned
    // as they are.
    if (!filePath.starts_with(pagesFolder))
        return url;
    // "pages/home" with no such entry on disk stands for "pages/home.js", if that file exists.
    if (!base::FileUtils::exists(filePath)) {
        if (base::FileUtils::isFile(filePath + ".js"))
            return requestURLForPath(filePath + ".js");
        return url;
    }
    if (base::FileUtils::isDirectory(filePath)) {
        std::string folder = filePath;
        // Trailing slashes would make the name below empty; the size check keeps the root "/" from
        // being stripped away.
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        std::string name = folder.substr(folder.rfind('/') + 1);
        // A folder stands for the script named after it: "pages/home/" leads to
        // "pages/home/home.js".
        std::string script = folder + "/" + name + ".js";
        if (base::FileUtils::isFile(script))
            return requestURLForPath(script);
    }
    return url;
}

// Per-document state ------------------------------------------------------------------------------

void XQWebView::restorePageState()
{
    // The callable receives this page and ends its refresh header before the listener and the
    // modules are replaced or disposed of.
    endRefreshHeader()(*this);
    // A fresh listener holds no registrations of the document before.
    if (eventListenerFactory().isSet())
        m_eventListener = eventListenerFactory()(*this);
    else
        m_eventListener = nullptr;
    disposeModules();
}
