// A window's frames: opening, closing, changing, stacking and animating them for the bridge's
// frame calls, their load-state listeners, and the view names that pages place views by.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <numbers>

namespace {

// Durations are handled in milliseconds and divided by 1000 only when the animation starts, so
// this default becomes 0.2 seconds.
constexpr double defaultFrameAnimationDurationMilliseconds = 200;
// An endless repeat, as the single-precision count the platform takes for "forever".
constexpr double endlessRepeatCount = 9.223372036854775808e18;

std::string nameParam(const base::Value& param, std::string_view key)
{
    return stringValueForKey(param, key, "");
}

ui::AnimationCurve curveNamed(const std::string& name)
{
    // Lowercasing makes the match ignore case, so "EaseIn" and "easein" are the same. Unknown
    // names, and "ease_in_out" itself, end at EaseInOut.
    std::string curve = lowercaseString(name);
    if (curve == "easein" || curve == "ease_in")
        return ui::AnimationCurve::EaseIn;
    if (curve == "easeout" || curve == "ease_out")
        return ui::AnimationCurve::EaseOut;
    if (curve == "linear")
        return ui::AnimationCurve::Linear;
    return ui::AnimationCurve::EaseInOut;
}

// The load-state answer of a page container.
base::Value loadStateAnswer(const XQWebView& page)
{
    base::Value answer = base::Value::object();
    XQLoadState state = page.loadState();
    // The numeric state is part of every answer. The switch adds at most one more field, and
    // leaves it out when the page has no URL or an empty title.
    answer["state"] = static_cast<unsigned>(state);
    switch (state) {
    case XQLoadState::Committed:
    case XQLoadState::Finished:
    case XQLoadState::RequestStarted:
        if (page.url())
            answer["url"] = *page.url();
        break;
    case XQLoadState::InProgress:
        // The fraction becomes a whole percentage by truncation, so 0.456 is reported as 45.
        answer["progress"] = static_cast<int64_t>(page.estimatedProgress() * 100);
        break;
    case XQLoadState::TitleKnown:
        if (!page.title().empty())
            answer["title"] = page.title();
        break;
    default:
        break;
    }
    return answer;
}

} // namespace

// Opening and closing ------------------------------------------------------------------------------

void XQWebViewController::openFrame(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    openFrame(context->param(), callingPageURL(context));
}

// An existing frame is raised and unhidden, a new one is created and registered. Both then take
// the attributes, load and run the opening animation, so opening a name again applies the new
// attributes, which openFrameGroup does not do for groups.
void XQWebViewController::openFrame(const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    std::string name = nameParam(attributes, "name");
    if (name.empty())
        return;
    std::shared_ptr<XQWebView> frame;
    auto existing = m_frameDict.find(name);
    if (existing != m_frameDict.end()) {
        frame = existing->second;
        if (auto superview = frame->superview())
            superview->bringSubviewToFront(frame.get());
        frame->setHidden(false);
    } else {
        frame = KIVWebView::initWithFrame(ui::Rect(), attributes, pageContext(), baseUrl);
        frame->setViewType(XQPageKind::Frame);
        frame->setFixedOn(nameParam(attributes, "fixedOn"));
        const base::Value* fixedOn = objectForKey(attributes, "fixedOn");
        // The frame is placed and registered before its attributes are set and loading starts, so
        // a lookup by name made during those steps already finds it. A missing fixedOn selects the
        // default host.
        addSubview(frame, fixedOn ? *fixedOn : base::Value(), true);
        m_frameDict[name] = frame;
    }
    frame->setupAttribute(attributes, baseUrl);
    frame->startLoad();
    frame->doOpenAnimation();
}

void XQWebViewController::closeFrame(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto frame = frameForCall(context, true);
    // Excluding groups in frameForCall affects only the lookup by name. A call without a name can
    // still yield the calling page, which may belong to a group, so this second test is needed.
    if (!frame || isInFrameGroup(*frame))
        return;
    const base::Value* animation = objectForKey(context->param(), "animation");
    // Anything but an object counts as no animation given, and the frame then works out its
    // closing animation from nullopt.
    std::optional<base::Value> close = frame->closeAnimationForAnimation(
        animation && animation->is_object() ? std::optional<base::Value>(*animation) : std::nullopt);
    // The name is copied before dispose, as it is needed for the erase below.
    std::string name = frame->viewName();
    frame->dispose();
    frame->doCloseAnimation(close);
    auto found = m_frameDict.find(name);
    // The named entry is erased only if it holds this same frame. Otherwise the scan removes the
    // frame by identity, and a different frame under that name stays registered.
    if (found != m_frameDict.end() && found->second == frame)
        m_frameDict.erase(found);
    else
        std::erase_if(m_frameDict, [&](const auto& entry) { return entry.second == frame; });
}

void XQWebViewController::setFrameAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Passing false lets a name reach pages inside groups as well, so this call can change those
    // too, whereas closeFrame cannot close them.
    auto frame = frameForCall(context, false);
    if (!frame)
        return;
    frame->setAttribute(context->param(), callingPageURL(context));
}

void XQWebViewController::setFrameClient(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    std::string name = nameParam(context->param(), "frameName");
    if (name.empty())
        return;
    // The listener is stored by name and the frame need not exist yet. A second call for the same
    // name replaces the first context. closeFrame does not erase the entry itself, so a frame
    // opened later under that name can report to it too.
    m_frameListenerDict[name] = context;
}

// The frame a call addresses: the named one, else the calling page when it is a frame.
std::shared_ptr<XQWebView> XQWebViewController::frameForCall(
    const std::shared_ptr<XQModuleMethodContext>& context, bool excludeFrameGroup) const
{
    if (!context)
        return nullptr;
    std::string name = nameParam(context->param(), "name");
    // A name that matches nothing gives null here; the calling page is tried only when no name was
    // given.
    if (!name.empty())
        return getFrame(base::Value(name), excludeFrameGroup);
    auto page = callingPage(context);
    return page && page->viewType() == XQPageKind::Frame ? page : nullptr;
}

// Stacking -----------------------------------------------------------------------------------------

void XQWebViewController::bringFrameToFront(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    // Only the window's own frames can be restacked, as group pages are not in m_frameDict.
    auto from = m_frameDict.find(nameParam(context->param(), "from"));
    if (from == m_frameDict.end())
        return;
    const auto& frame = from->second;
    auto superview = frame->superview();
    if (!superview)
        return;
    auto to = m_frameDict.find(nameParam(context->param(), "to"));
    // With "to" missing, unknown or equal to "from", the frame goes to the very front. Otherwise
    // it is put directly above "to".
    if (to == m_frameDict.end() || to->second == frame) {
        superview->bringSubviewToFront(frame.get());
        return;
    }
    // Siblings can be ordered only within one superview, so frames on different hosts are left as
    // they are.
    if (to->second->superview() != superview)
        return;
    // The dictionary still owns the frame while it is out of the view tree. Its constraints are
    // rebuilt from its stored rect once it is back in.
    frame->removeFromSuperview();
    superview->insertSubviewAbove(frame, to->second.get());
    XQViewLayout::addConstraintsWithRect(*frame, frame->rect());
}

void XQWebViewController::sendFrameToBack(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto from = m_frameDict.find(nameParam(context->param(), "from"));
    if (from == m_frameDict.end())
        return;
    // The frame is held by its own shared_ptr, which keeps it alive between its removal and its
    // insertion.
    std::shared_ptr<XQWebView> frame = from->second;
    auto superview = frame->superview();
    if (!superview)
        return;
    std::shared_ptr<ui::View> below;
    auto to = m_frameDict.find(nameParam(context->param(), "to"));
    if (to != m_frameDict.end() && to->second != frame) {
        if (to->second->superview() != superview)
            return;
        below = to->second;
    } else {
        // Without a usable "to", the target is the first other XQWebView among the subviews; other
        // kinds of view are skipped. With subviews scroll view, A, B, C, sending C back picks A
        // and gives scroll view, C, A, B, so the frame does not sink beneath the scroll view.
        for (const auto& subview : superview->subviews()) {
            if (subview != frame && std::dynamic_pointer_cast<XQWebView>(subview)) {
                below = subview;
                break;
            }
        }
    }
    // No other page shares the superview, so there is nothing to go below.
    if (!below)
        return;
    frame->removeFromSuperview();
    superview->insertSubviewBelow(frame, below.get());
    XQViewLayout::addConstraintsWithRect(*frame, frame->rect());
}

// Animation ----------------------------------------------------------------------------------------

void XQWebViewController::animation(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto found = m_frameDict.find(nameParam(param, "name"));
    if (found == m_frameDict.end())
        return;
    std::shared_ptr<XQWebView> frame = found->second;

    using base::NumberKind;
    double delay = numberValueForKey(param, "delay", NumberKind::Milliseconds, 0);
    // A negative duration takes the default (a negative delay is 0, as the reader gives it).
    bool negativeDuration = numberValueForKey(param, "duration", NumberKind::Quantity).value_or(0) < 0;
    // The duration is read twice because the sign has to be seen first: -5 gives 200, while 500 is
    // kept and becomes 0.5 seconds.
    double duration = negativeDuration ? defaultFrameAnimationDurationMilliseconds
                                       : numberValueForKey(param, "duration", NumberKind::Milliseconds,
                                           defaultFrameAnimationDurationMilliseconds);
    ui::AnimationCurve curve = curveNamed(stringValueForKey(param, "curve", "ease_in_out"));
    // -1 repeats for ever; another number is a count of repeats.
    bool endless = integerValueForKey(param, "repeatCount", NumberKind::Quantity, 0) == -1;
    // -1 is replaced by the endless count, and 3 stays 3. With 0, the default, the repeat option
    // below is not set and the animation runs once.
    double repeatCount
        = endless ? endlessRepeatCount : numberValueForKey(param, "repeatCount", NumberKind::Count, 0);
    bool autoreverse = boolValueForKey(param, "autoreverse", false);
    // The frame's current alpha is the fallback, so a call without alpha does not fade it.
    double alpha = numberValueForKey(param, "alpha", NumberKind::Ratio, frame->alpha());

    // Changes build on the layer's present transform, so they add up over calls: moving x by 10
    // twice from the identity ends at 20. The parts are concatenated as translation, scale, then
    // rotation, and changing that order would change the result.
    ui::Transform3D transform = frame->layer()->transform();
    if (const base::Value* translation = objectForKey(param, "translation");
        translation && translation->is_object()) {
        double x = numberValueForKey(*translation, "x", NumberKind::Coordinate, 0);
        double y = numberValueForKey(*translation, "y", NumberKind::Coordinate, 0);
        double z = numberValueForKey(*translation, "z", NumberKind::Coordinate, 0);
        if (x != 0 || y != 0 || z != 0)
            transform = transform.concatenated(ui::Transform3D::translation(x, y, z));
    }
    if (const base::Value* scale = objectForKey(param, "scale"); scale && scale->is_object()) {
        // An axis left out scales by 1 and so keeps its size. A scale of x 2 applied in two calls
        // gives 4.
        transform = transform.concatenated(
            ui::Transform3D::scale(numberValueForKey(*scale, "x", NumberKind::Scale, 1),
                numberValueForKey(*scale, "y", NumberKind::Scale, 1),
                numberValueForKey(*scale, "z", NumberKind::Scale, 1)));
    }
    if (const base::Value* rotation = objectForKey(param, "rotation"); rotation && rotation->is_object()) {
        double degree = numberValueForKey(*rotation, "degree", NumberKind::Quantity, 0);
        // The angle comes in degrees and is converted to radians, so 90 becomes about 1.571. The
        // axis parts default to 0, so the call has to name an axis, such as z 1 for a turn in the
        // plane of the screen.
        transform = transform.concatenated(ui::Transform3D::rotation(degree * std::numbers::pi / 180,
            numberValueForKey(*rotation, "x", NumberKind::Scale, 0),
            numberValueForKey(*rotation, "y", NumberKind::Scale, 0),
            numberValueForKey(*rotation, "z", NumberKind::Scale, 0)));
    }

    // The anchor is in unit coordinates, so 0.5 and 0.5 make scaling and rotation work around the
    // middle of the frame.
    frame->layer()->setAnchorPoint(ui::Point { 0.5, 0.5 });
    ui::AnimationOptions options;
    options.curve = curve;
    options.autoreverse = autoreverse;
    if (repeatCount != 0) {
        options.repeat = true;
        options.repeatCount = repeatCount;
    }
    // The weak pointer keeps the animation block from holding on to a closed frame; if the frame
    // is gone, the block does nothing.
    std::weak_ptr<XQWebView> weakFrame = frame;
    // Times are converted to seconds here. The completion block ignores its flag, so the call is
    // answered whether or not the animation ran to its end.
    ui::View::animate(
        duration / 1000.0, delay / 1000.0, options,
        [weakFrame, alpha, transform] {
            if (auto target = weakFrame.lock()) {
                target->setAlpha(alpha);
                target->layer()->setTransform(transform);
            }
        },
        [context](bool) { context->callbackWithRet(base::Value::object(), std::nullopt, true); });
}

// Lookup -------------------------------------------------------------------------------------------

std::shared_ptr<XQWebView> XQWebViewController::getFrame(const base::Value& name) const
{
    return getFrame(name, false);
}

bool XQWebViewController::haveAddWebViewClient(XQWebView& frame) const
{
    // The listener is looked up by the frame's view name, the same key that setFrameClient stores
    // and webViewDidLoadStateChanged uses.
    return frame.viewType() == XQPageKind::Frame && m_frameListenerDict.contains(frame.viewName());
}

void XQWebViewController::webViewDidLoadStateChanged(XQWebView& webView)
{
    if (webView.viewType() != XQPageKind::Frame)
        return;
    auto listener = m_frameListenerDict.find(webView.viewName());
    if (listener == m_frameListenerDict.end() || !listener->second)
        return;
    // The final false goes with an answer that can be repeated, since one listener receives a
    // report for each state change.
    listener->second->callbackWithRet(loadStateAnswer(webView), std::nullopt, false);
}

// View names ---------------------------------------------------------------------------------------

std::shared_ptr<ui::View> XQWebViewController::getViewByName(const base::Value& name)
{
    return getViewByName(name, true);
}

// With fixed set, the result is a view that stays put; without it, a page's scroll view, whose
// subviews move with the content. For "ui_widget" and "ui_app" the flag makes no difference. The
// result may be null, so callers have to check it.
std::shared_ptr<ui::View> XQWebViewController::getViewByName(const base::Value& name, bool fixed)
{
    std::string text = name.is_string() ? name.get_ref<const std::string&>() : std::string();
    // An empty or non-string name means the default host: the layout in a tab layout window, the
    // page itself in others.
    if (text.empty())
        text = isTabLayoutWindow() ? "ui_layout" : "ui_window";
    // A window without a tab layout has no separate layout host, so this name falls back to the
    // page.
    if (text == "ui_layout" && !isTabLayoutWindow())
        text = "ui_window";

    auto scrollViewOf = [](const std::shared_ptr<XQWebView>& page) -> std::shared_ptr<ui::View> {
        return page ? std::shared_ptr<ui::View>(page->scrollView()) : nullptr;
    };
    if (text == "ui_window")
        return fixed ? std::shared_ptr<ui::View>(m_webView) : scrollViewOf(m_webView);
    if (text == "ui_layout")
        return fixed ? view() : scrollViewOf(m_webView);
    if (text == "ui_widget") {
        // The widget's controller is held weakly and may be gone. The navigation controller's view
        // is tried next, then this window's own view.
        if (auto widgetController = std::dynamic_pointer_cast<ui::ViewController>(m_wgtCtrl.lock()))
            return widgetController->view();
        if (auto navigation = navigationController())
            return navigation->view();
        return view();
    }
    if (text == "ui_app")
        return ui::Application::shared().keyWindow();
    // The built-in names are tested first, so a frame called "ui_app" cannot be reached through
    // here. Pages inside groups are found as well.
    auto frame = getFrame(base::Value(text));
    if (!frame)
        return nullptr;
    return fixed ? std::shared_ptr<ui::View>(frame) : scrollViewOf(frame);
}

bool XQWebViewController::addSubview(
    const std::shared_ptr<ui::View>& subview, const base::Value& name, bool fixed)
{
    if (!subview)
        return false;
    auto host = getViewByName(name, fixed);
    // When the name leads to no view, the subview stays unattached and the caller learns it only
    // from the false result.
    if (!host)
        return false;
    host->addSubview(subview);
    return true;
}

// Frames of native pages ---------------------------------------------------------------------------

std::shared_ptr<XQWebView> XQWebViewController::embeddedFrameWithAttribute(
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    std::string name = nameParam(attributes, "name");
    if (name.empty())
        return nullptr;
    // A frame already registered under the name is returned as it is, and the attributes passed in
    // are not applied to it.
    if (auto existing = m_frameDict.find(name); existing != m_frameDict.end())
        return existing->second;
    std::shared_ptr<XQWebView> frame
        = KIVWebView::initWithFrame(ui::Rect(), attributes, pageContext(), baseUrl);
    frame->setViewType(XQPageKind::Frame);
    // The view name is set directly because setupAttribute is not called here, and load-state
    // listeners are matched by that name. Placing and loading the frame are left to the caller.
    frame->setViewName(name);
    XQViewLayout::setXq_constraintDisabled(*frame, true);
    m_frameDict[name] = frame;
    return frame;
}

void XQWebViewController::removeFrame(const std::shared_ptr<XQWebView>& frame)
{
    if (!frame || isInFrameGroup(*frame))
        return;
    // The frame is disposed only if an entry was really erased, so a second call for the same
    // frame does nothing. The parameter is a reference still used after the erase, so the caller
    // must pass a shared_ptr of its own, not the dictionary's element.
    auto count = std::erase_if(m_frameDict, [&](const auto& entry) { return entry.second == frame; });
    if (count > 0)
        frame->dispose();
}
