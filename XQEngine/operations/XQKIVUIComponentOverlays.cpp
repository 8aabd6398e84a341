// The interface operation's overlays: the application's floating button, blur overlays over a
// page container or the application window, and the script error overlay.

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQElementWindows.h"
#include "XQEngine/elements/XQFloatBox.h"
#include "XQEngine/elements/XQProgressToast.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/operations/XQKIVUIComponentPlacement.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <map>

using Context = std::shared_ptr<XQModuleMethodContext>;
using namespace xqkivui;

namespace {

constexpr const char* scriptErrorTitle = "JavaScript Error";

// A blur overlay; one that is fading out after "none" is no longer its owner's overlay.
class BlurOverlay : public ui::BlurView {
public:
    explicit BlurOverlay(const ui::Rect& frame)
        : ui::BlurView(std::nullopt, frame)
    {
    }
    // Set when "none" starts the fade: the view stays a subview until the animation ends, and this
    // flag is what makes pageBlurEffectView pass over it meanwhile.
    bool retired = false;
};

// Two levels of optional tell two cases apart: an empty outer value is an unknown or missing
// style, which makes setBlurEffect do nothing, while a filled outer value holding an empty inner
// one is "none", the request to fade out. The match is case-sensitive, unlike that of the
// animation curve.
std::optional<std::optional<ui::BlurEffectStyle>> blurStyle(const std::string& style)
{
    static const std::map<std::string, std::optional<ui::BlurEffectStyle>> styles {
        { "none", std::nullopt },
        { "extra_light", ui::BlurEffectStyle::ExtraLight },
        { "light", ui::BlurEffectStyle::Light },
        { "dark", ui::BlurEffectStyle::Dark },
        { "regular", ui::BlurEffectStyle::Regular },
        { "prominent", ui::BlurEffectStyle::Prominent },
    };
    auto found = styles.find(style);
    if (found == styles.end())
        return std::nullopt;
    return found->second;
}

struct BlurTiming {
    double delay = 0;
    double duration = 0;
    ui::AnimationCurve curve = ui::AnimationCurve::EaseInOut;
};

// Turns the optional "animation" dictionary into seconds, so {"delay": 100, "duration": 300}
// becomes 0.1 and 0.3. Without a dictionary both times stay 0, and an unrecognised curve leaves
// ease-in-out in place.
BlurTiming blurTiming(const base::Value& param)
{
    BlurTiming timing;
    const base::Value* animation = objectForKey(param, "animation");
    if (!animation || !animation->is_object())
        return timing;
    timing.delay = numberValueForKey(*animation, "delay", base::NumberKind::Milliseconds, 0) / 1000;
    timing.duration = numberValueForKey(*animation, "duration", base::NumberKind::Milliseconds, 0) / 1000;
    std::string curve = lowercaseString(stringValueForKey(*animation, "curve", std::string()));
    if (curve == "ease_in")
        timing.curve = ui::AnimationCurve::EaseIn;
    else if (curve == "ease_out")
        timing.curve = ui::AnimationCurve::EaseOut;
    else if (curve == "linear")
        timing.curve = ui::AnimationCurve::Linear;
    return timing;
}

void animateBlur(
    const BlurTiming& timing, const std::function<void()>& change, std::function<void(bool)> done = {})
{
    ui::AnimationOptions options;
    options.curve = timing.curve;
    ui::View::animate(timing.duration, timing.delay, 1.0, 0, options, change, std::move(done));
}

// The global overlay, kept here until the application layer keeps it.
std::shared_ptr<ui::View>& defaultApplicationBlur()
{
    // One view for the whole process, returned by reference so that the two default hooks read and
    // write the same slot.
    static std::shared_ptr<ui::View> view;
    return view;
}

} // namespace

XQKIVUIComponentOperation::ApplicationHooks& XQKIVUIComponentOperation::application()
{
    static ApplicationHooks hooks;
    // The static initialiser runs the lambda once, on the first call, so both default hooks are in
    // place before a caller can reach them.
    static const bool installed = [] {
        hooks.blurEffectView.install([] { return defaultApplicationBlur(); });
        hooks.setBlurEffectView.install(
            [](std::shared_ptr<ui::View> view) { defaultApplicationBlur() = std::move(view); });
        return true;
    }();
    (void)installed;
    return hooks;
}

std::shared_ptr<ui::View> XQKIVUIComponentOperation::pageBlurEffectView(const ui::View& webView)
{
    const auto& subviews = webView.subviews();
    // Searches from the end of the subview list and skips other views and retired overlays. The
    // view tree is thus the only record of a page's overlay; no member has to be kept in step with
    // it.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        auto overlay = std::dynamic_pointer_cast<BlurOverlay>(*it);
        if (overlay && !overlay->retired)
            return overlay;
    }
    return nullptr;
}

void XQKIVUIComponentOperation::setBlurEffect(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto style = blurStyle(stringValueForKey(param, "style", std::string()));
    if (!style)
        return;
    bool global = boolValueForKey(param, "global", false);
    std::shared_ptr<ui::View> target
        = global ? XQElementWindows::applicationWindow()() : pageWebView(*context);
    if (!target)
        return;
    // The owner's current overlay must be looked up before a new one is added, as the page search
    // would otherwise find the new one.
    auto owned = global ? application().blurEffectView() : pageBlurEffectView(*target);
    // Only the global overlay needs storing; for a page, adding or retiring the subview is enough.
    auto setOwned = [global](std::shared_ptr<ui::View> overlay) {
        if (global)
            application().setBlurEffectView(std::move(overlay));
    };
    BlurTiming timing = blurTiming(param);

    if (!*style) {
        auto old = std::dynamic_pointer_cast<ui::BlurView>(owned);
        // Ownership is given up before the fade starts, so a setBlurEffect call arriving during
        // the fade builds its own overlay instead of picking up the one that is leaving.
        setOwned(nullptr);
        if (!old)
            return;
        if (auto overlay = std::dynamic_pointer_cast<BlurOverlay>(old))
            overlay->retired = true;
        // Both lambdas hold the view by shared pointer, which keeps it alive until the completion
        // removes it from its parent.
        animateBlur(
            timing, [old] { old->setEffect(std::nullopt); }, [old](bool) { old->removeFromSuperview(); });
        return;
    }

    // A replaced overlay goes at once, without a fade, so at most one current overlay covers the
    // target.
    if (owned)
        owned->removeFromSuperview();
    // The target's size is passed along so that the rect can be given relative to it; a missing
    // "rect" is handed over as an empty dictionary.
    XQRect rect = rectValueRelativeToSuperView(dictValueForKey(param, "rect", base::Value::object()),
        target->bounds().width(), target->bounds().height());
    auto overlay = std::make_shared<BlurOverlay>(ui::Rect { rect.x, rect.y, rect.width, rect.height });
    overlay->setAlpha(numberValueForKey(param, "alpha", base::NumberKind::Ratio, 1));
    double radius = numberValueForKey(param, "borderRadius", base::NumberKind::Length, 0);
    if (radius > 0) {
        // Rounding the layer alone would not cut the blurred content, so clipping is switched on
        // with it.
        overlay->setClipsToBounds(true);
        overlay->layer()->setCornerRadius(radius);
    }
    target->addSubview(overlay);
    setOwned(overlay);
    // The overlay was created and added with no effect, so setting the effect inside the animation
    // makes the blur grow in. With "dark" and a duration of 300 it goes from clear to dark over
    // 0.3 seconds.
    animateBlur(timing, [overlay, effect = **style] { overlay->setEffect(effect); });
}

void XQKIVUIComponentOperation::showFloatBox(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto module = context->module();
    auto widget = module ? module->widget() : nullptr;
    if (!boolValueForKey(param, "preventDefault", false) && widget && widget->isMainWidget())
        return;
    // Stored only after the main widget check, so an ignored call leaves the earlier context
    // answering taps. A later accepted call replaces it, and taps then follow the newest
    // parameters.
    m_showFloatBoxContext = context;
    const auto& box = XQFloatBox::floatBox();

    std::shared_ptr<ui::Image> image;
    if (auto iconPath = stringValueForKey(param, "iconPath"); iconPath && module) {
        if (auto path = module->getPathWithXQSchemeURL(*iconPath))
            image = ui::Image::fromFile(*path);
    }
    // Covers a missing path, a path the module can't resolve and a file that gives no image.
    if (!image)
        image = XQElementWindows::applicationIcon();
    box->setBackgroundImage(image);
    // One delegate serves repeated calls, because it only forwards the tap and the context is read
    // at that moment.
    if (!m_floatBoxTaps)
        m_floatBoxTaps = std::make_shared<FloatBoxTaps>(*this);
    box->setDelegate(m_floatBoxTaps);
    box->setTranslucenceTime(
        numberValueForKey(param, "duration", base::NumberKind::Milliseconds, 5000) / 1000);
    box->show();
}

void XQKIVUIComponentOperation::didFloatBoxClicked()
{
    // The local copy keeps the context alive even if the callback leads to another showFloatBox
    // that replaces the member.
    auto context = m_showFloatBoxContext;
    if (!context)
        return;
    if (boolValueForKey(context->param(), "preventDefault", false)) {
        // Passing false marks the answer as not final, which lets the same context answer the next
        // tap.
        context->callbackWithRet(base::Value { { "type", "click" } }, std::nullopt, false);
        return;
    }
    auto* controllers = XQKIV::application().widgetControllers();
    if (!controllers || controllers->empty())
        return;
    auto alert = XQAlertController::alertWithTitle(std::nullopt, engineLocalizedString("是否退出应用?"),
        std::vector<std::string> { engineLocalizedString("取消"), engineLocalizedString("退出") },
        [](XQAlertController&, size_t index) {
            // The index counts from 0 here: 0 is "取消" and 1 is "退出". The handler captures nothing,
            // so it does not depend on this operation object still existing when the alert is
            // answered.
            if (index != 1)
                return;
            XQFloatBox::floatBox()->hide();
            XQKIVWindowOperation::closeWidget(base::Value::object());
        });
    alert->takeInterfaceStyleOf(pageController(*context));
    alert->show();
}

void XQKIVUIComponentOperation::showJSErrorView(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto message = stringValueForKey(param, "message");
    auto url = stringValueForKey(param, "url");
    if (!message || !url)
        return;
    XQJSErrorView::showErrorMessage(
        XQJSErrorView::scriptErrorMessage(*message, *url, integerValueForKey(param, "line", 1)),
        scriptErrorTitle);
}

void XQKIVUIComponentOperation::dispose()
{
    // Either pointer may be null here, and neither is reset, so the accessors keep returning the
    // same objects afterwards.
    if (m_progressWX)
        m_progressWX->hide();
    if (m_toastWX)
        m_toastWX->hide();
}
