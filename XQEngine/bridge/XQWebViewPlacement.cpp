// Placement of native views into a page by name, and the frame animations of opening and closing.

#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQAnimation.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

namespace {

// Finds and inserts native views by name, positions them by rectangle, and plays the transitions
// that bring a page in or take it out. A name of the form "#id" goes to the native page engine
// when there is one; other names go to the window. The stored opening animation drives both
// directions: it is played on opening, and its reversed direction supplies the defaults for
// closing. Closing ends with the page leaving its superview, at once when there is nothing to play
// and otherwise after the animation's duration.
constexpr double defaultDurationMilliseconds = 300;

// The component id of a name of the form "#id"; none for another name.
std::optional<std::string> componentIdOf(const base::Value& name)
{
    if (!name.is_string())
        return std::nullopt;
    const std::string& text = name.get_ref<const std::string&>();
    if (!text.starts_with('#'))
        return std::nullopt;
    // "#map" gives "map"; a lone "#" gives an empty id, not none.
    return text.substr(1);
}

double durationOf(const base::Value& animation)
{
    // Scripts give milliseconds and the animation calls take seconds: a missing duration becomes
    // 300 / 1000 = 0.3.
    return numberValueForKey(animation, "duration", base::NumberKind::Milliseconds, defaultDurationMilliseconds)
        / 1000.0;
}

std::string typeNameOf(const base::Value& animation)
{
    return lowercaseString(stringValueForKey(animation, "type", "push"));
}

// An unknown direction gives "from_left", the opposite of the default opening direction
// "from_right".
std::string oppositeSubType(const std::string& subType)
{
    if (subType == "from_right")
        return "from_left";
    if (subType == "from_left")
        return "from_right";
    if (subType == "from_top")
        return "from_bottom";
    if (subType == "from_bottom")
        return "from_top";
    return "from_left";
}

} // namespace

// Placement ----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> XQWebView::getViewByName(const base::Value& name, bool fixed)
{
    // Once a "#id" name reaches the engine its answer is final: the window is not asked, even if
    // no component is found. Without a native view the same name goes to the window unchanged.
    if (m_useNativeView && m_nativeView) {
        if (auto componentId = componentIdOf(name))
            return m_nativeView->getViewByComponentId(*componentId);
    }
    auto window = viewController();
    return window ? window->getViewByName(name, fixed) : nullptr;
}

bool XQWebView::addSubview(const std::shared_ptr<ui::View>& view, const base::Value& fixedOn, bool fixed)
{
    if (m_useNativeView && m_nativeView) {
        if (auto componentId = componentIdOf(fixedOn))
            return m_nativeView->insertView(view, *componentId);
    }
    // False when the page has no window or the view is null, so a caller can tell that nothing was
    // inserted.
    auto window = viewController();
    return window && view && window->addSubview(view, fixedOn, fixed);
}

void XQWebView::viewAddConstraintsWithRect(ui::View& view, const base::Value& rect)
{
    // The rectangle is ignored for views the engine holds as components. Other views must already
    // have a superview, so insertion comes before placement.
    if (m_useNativeView && m_nativeView && m_nativeView->isComponentView(view))
        return;
    if (view.superview() && rect.is_object())
        viewPlacement()(view, rect, false);
}

void XQWebView::viewUpdateConstraintsWithRect(ui::View& view, const base::Value& rect)
{
    if (m_useNativeView && m_nativeView && m_nativeView->isComponentView(view))
        return;
    // The last argument is the sole difference from adding: true marks a change to an existing
    // placement.
    if (view.superview() && rect.is_object())
        viewPlacement()(view, rect, true);
}

// Animations ---------------------------------------------------------------------------------------

void XQWebView::doOpenAnimation()
{
    if (!m_openAnimation)
        return;
    const base::Value& animation = *m_openAnimation;
    std::string typeName = typeNameOf(animation);
    XQAnimation::Type type = XQAnimation::getAnimationType(base::Value(typeName), XQAnimation::Type::None);
    if (type == XQAnimation::Type::None)
        return;
    // The page needs a moment on screen before these transitions can show it.
    double settle = 0;
    if (type == XQAnimation::Type::Fade || type == XQAnimation::Type::Flip
        || type == XQAnimation::Type::Ripple || type == XQAnimation::Type::Curl
        || type == XQAnimation::Type::UnCurl)
        settle = 0.01;
    else if (type == XQAnimation::Type::Suck || type == XQAnimation::Type::Cube)
        settle = 0.05;
    // The condition is never true, so the main loop runs for the full 0.01 or 0.05 seconds, and
    // other queued work may run inside this call.
    if (settle > 0)
        base::RunLoop::main().runUntil([] { return false; }, settle);
    const base::Value* subTypeName = objectForKey(animation, "subType");
    XQAnimation::SubType subtype = XQAnimation::getAnimationSubType(
        subTypeName ? *subTypeName : base::Value("from_right"), XQAnimation::SubType::FromRight);
    XQAnimation transition(type, subtype, durationOf(animation));
    transition.addToView(*this);
}

// Starts from the opening animation with its direction reversed, then lets the caller's keys win.
// Opening with push, from_right, 300 and closing with only duration 500 gives push, from_left,
// 500. A subType from the caller is taken as given, not reversed. Without a stored opening object
// the argument is returned untouched.
std::optional<base::Value> XQWebView::closeAnimationForAnimation(
    const std::optional<base::Value>& animation) const
{
    if (!m_openAnimation || !m_openAnimation->is_object())
        return animation;
    base::Value close = *m_openAnimation;
    close["subType"] = oppositeSubType(stringValueForKey(close, "subType", "from_right"));
    if (animation && animation->is_object()) {
        for (const auto& [key, value] : animation->items())
            close[key] = value;
    }
    return close;
}

void XQWebView::doCloseAnimation(const std::optional<base::Value>& animation)
{
    if (!animation) {
        removeFromSuperview();
        return;
    }
    std::string typeName = typeNameOf(*animation);
    // A page that came in over another leaves by uncovering it. Names are already lowercase here,
    // so "moveIn" matches too, and a missing type arrives as "push".
    if (typeName == "push" || typeName == "movein")
        typeName = "reveal";
    XQAnimation::Type type = XQAnimation::getAnimationType(base::Value(typeName), XQAnimation::Type::None);
    if (type == XQAnimation::Type::None) {
        removeFromSuperview();
        return;
    }
    double duration = durationOf(*animation);
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    // Fade changes the view's own alpha instead of using a transition, so removal waits for the
    // animation's completion.
    if (type == XQAnimation::Type::Fade) {
        ui::View::animate(
            duration, [this] { setAlpha(0); },
            [weakSelf](bool) {
                if (auto self = weakSelf.lock())
                    self->removeFromSuperview();
            });
        return;
    }
    const base::Value* subTypeName = objectForKey(*animation, "subType");
    XQAnimation::SubType subtype = XQAnimation::getAnimationSubType(
        subTypeName ? *subTypeName : base::Value("from_left"), XQAnimation::SubType::FromLeft);
    XQAnimation transition(type, subtype, duration);
    transition.addToView(*this);
    layer()->setHidden(true);
    // Removal waits out the transition, since taking the view away at once would cut it short. The
    // weak reference lets the page be released earlier, in which case nothing is left to remove.
    base::RunLoop::main().performAfter(
        duration,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->removeFromSuperview();
        },
        this, base::RunLoopMode::Common, "removeFromSuperview");
}
