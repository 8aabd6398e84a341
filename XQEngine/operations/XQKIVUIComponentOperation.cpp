/*
 * Shows the dialogs, sheets, progress box, toasts and date picker that a page asks for. A method
 * reads the call's parameters, builds the element, finds the page's view or the application window
 * to put it in, and returns; the user's choice is answered later by a block that holds the call's
 * context. Alerts, sheets and toasts are built anew for each call. The progress box and the picker
 * are members instead: the first is reused and must be found again to be hidden, the second is
 * asked whether it is still up before another may open.
 */
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/operations/XQKIVUIComponentPlacement.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQDatePicker.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQToast.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <ctime>

using Context = std::shared_ptr<XQModuleMethodContext>;
using namespace xqkivui;

// Similar names lead to different elements: "toast:" shows a text toast built for one call,
// "showToast:" the reused icon box; "actionSheet:" and "showActionSheet:" share a sheet class but
// number and report the taps differently. Check which one a page uses before changing either.
XQ_REGISTER_CLASS(XQKIVUIComponentOperation, XQObject)
{
    cls.instanceMethod("alert:", &XQKIVUIComponentOperation::alert);
    cls.instanceMethod("confirm:", &XQKIVUIComponentOperation::confirm);
    cls.instanceMethod("prompt:", &XQKIVUIComponentOperation::prompt);
    cls.instanceMethod("actionSheet:", &XQKIVUIComponentOperation::actionSheet);
    cls.instanceMethod("showProgress:", &XQKIVUIComponentOperation::showProgress);
    cls.instanceMethod("hideProgress:", &XQKIVUIComponentOperation::hideProgress);
    cls.instanceMethod("toast:", &XQKIVUIComponentOperation::toast);
    cls.instanceMethod("openPicker:", &XQKIVUIComponentOperation::openPicker);
    cls.instanceMethod("showFloatBox:", &XQKIVUIComponentOperation::showFloatBox);
    cls.instanceMethod("setBlurEffect:", &XQKIVUIComponentOperation::setBlurEffect);
    cls.instanceMethod("showJSErrorView:", &XQKIVUIComponentOperation::showJSErrorView);
    cls.instanceMethod("showToast:", &XQKIVUIComponentOperation::showToast);
    cls.instanceMethod("hideToast:", &XQKIVUIComponentOperation::hideToast);
    cls.instanceMethod("showLoading:", &XQKIVUIComponentOperation::showLoading);
    cls.instanceMethod("hideLoading:", &XQKIVUIComponentOperation::hideLoading);
    cls.instanceMethod("showModal:", &XQKIVUIComponentOperation::showModal);
    cls.instanceMethod("showActionSheet:", &XQKIVUIComponentOperation::showActionSheet);
    cls.instanceMethod("setNavigationBarTitle:", &XQKIVUIComponentOperation::setNavigationBarTitle);
    cls.instanceMethod("setNavigationBarColor:", &XQKIVUIComponentOperation::setNavigationBarColor);
    cls.instanceMethod("showNavigationBarLoading:", &XQKIVUIComponentOperation::showNavigationBarLoading);
    cls.instanceMethod("hideNavigationBarLoading:", &XQKIVUIComponentOperation::hideNavigationBarLoading);
    cls.instanceMethod("showTabBar:", &XQKIVUIComponentOperation::showTabBar);
    cls.instanceMethod("hideTabBar:", &XQKIVUIComponentOperation::hideTabBar);
    cls.instanceMethod("setTabBarStyle:", &XQKIVUIComponentOperation::setTabBarStyle);
    cls.instanceMethod("setTabBarItem:", &XQKIVUIComponentOperation::setTabBarItem);
    cls.instanceMethod("showTabBarRedDot:", &XQKIVUIComponentOperation::showTabBarRedDot);
    cls.instanceMethod("hideTabBarRedDot:", &XQKIVUIComponentOperation::hideTabBarRedDot);
    cls.instanceMethod("setTabBarBadge:", &XQKIVUIComponentOperation::setTabBarBadge);
    cls.instanceMethod("removeTabBarBadge:", &XQKIVUIComponentOperation::removeTabBarBadge);
    cls.instanceMethod("loadFontFace:", &XQKIVUIComponentOperation::loadFontFace);
    // The one entry without a colon, as it takes no context.
    cls.instanceMethod("dispose", [](XQKIVUIComponentOperation& self) { self.dispose(); });
}

namespace {

// Lets an empty text count as missing, so that the caller's default or the omission of a button
// applies to both.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// Closes the keyboard of an input inside the view.
void endEditing(const ui::View& view)
{
    // Null when nothing has the focus or when the responder is not a view; the loop is then
    // skipped.
    auto responder = std::dynamic_pointer_cast<ui::View>(ui::Responder::currentFirstResponder());
    // Climbs from the focused view to the root and starts with that view itself, so it also
    // matches when the given view has the focus. An input elsewhere in the window keeps its
    // keyboard.
    for (auto ancestor = responder; ancestor; ancestor = ancestor->superview()) {
        if (ancestor.get() == &view) {
            responder->resignFirstResponder();
            return;
        }
    }
}

// Positions count from 0 and the page's buttonIndex from 1, so the first button is answered as 1.
// With final false the callback stays open for further answers.
void answerButton(const Context& context, size_t position, bool final)
{
    context->callbackWithRet(
        base::Value { { "buttonIndex", static_cast<int64_t>(position) + 1 } }, std::nullopt, final);
}

// The modes are those openPicker chooses: 0 for a time, 1 for a date, anything else for both. A
// change to one mapping needs the same change in the other.
const char* pickerFormat(int64_t mode)
{
    switch (mode) {
    case 0:
        return "%H:%M";
    case 1:
        return "%Y-%m-%d";
    default:
        return "%Y-%m-%d %H:%M";
    }
}

} // namespace

XQKIVUIComponentOperation::XQKIVUIComponentOperation() = default;
XQKIVUIComponentOperation::~XQKIVUIComponentOperation() = default;

// Gives the message as text whatever its kind. Missing or null gives none, an object or array
// gives its JSON text, and for other kinds the value's dump is the fallback when no text can be
// read.
std::optional<std::string> XQKIVUIComponentOperation::messageText(const base::Value& param)
{
    const base::Value* msg = objectForKey(param, "msg");
    if (!msg || msg->is_null())
        return std::nullopt;
    if (msg->is_object() || msg->is_array())
        return xq_JSONString(*msg);
    return stringValueForKey(param, "msg", msg->dump());
}

// Always gives two or three buttons. The position of the added cancel button depends on the case:
// with no buttons given it comes first and is answered as buttonIndex 1, while a single button
// "Yes" stays first and cancel is answered as 2.
std::vector<std::string> XQKIVUIComponentOperation::confirmButtons(const base::Value& param)
{
    auto buttons = texts(stringArrayValueForKey(param, "buttons", base::Value::array()));
    if (buttons.empty())
        return { engineLocalizedString("取消"), engineLocalizedString("确定") };
    if (buttons.size() == 1)
        return { buttons.front(), engineLocalizedString("取消") };
    // Further buttons are cut off, so four texts show the first three and the page never sees a
    // buttonIndex above 3.
    if (buttons.size() > 3)
        buttons.resize(3);
    return buttons;
}

// Reads the text as local time and returns seconds since the epoch. An empty text, one that does
// not fit the mode's format, or a time that cannot be converted gives none.
std::optional<double> XQKIVUIComponentOperation::parsePickerDate(const std::string& text, int64_t mode)
{
    if (text.empty())
        return std::nullopt;
    std::tm fields {};
    // A time alone falls on the first day of 2000, as the platform's formatter places it.
    fields.tm_year = 100;
    // Days count from 1 in this structure; a 0 left here would make mktime step back to the last
    // day of the month before. The month counts from 0 and is already January.
    fields.tm_mday = 1;
    // strptime returns the place where it stopped, which must be the end of the text. In mode 0
    // "08:30" is accepted, but "08:30:15" leaves ":15" over and is refused.
    const char* end = strptime(text.c_str(), pickerFormat(mode), &fields);
    if (!end || *end != '\0')
        return std::nullopt;
    // A negative value lets mktime work out whether summer time applies; a fixed 0 would shift
    // summer dates by the clock change.
    fields.tm_isdst = -1;
    std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<double>(seconds);
}

void XQKIVUIComponentOperation::alert(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto buttons = texts(stringArrayValueForKey(param, "buttons", base::Value::array()));
    // An alert has a single button: the first text given, or the localised default. Any further
    // texts are ignored.
    std::string button = buttons.empty() ? engineLocalizedString("确定") : buttons.front();
    bool dismiss = boolValueForKey(param, "dismiss", true);
    // The dismiss flag doubles as the final mark of the answer. An alert that stays up can be
    // tapped repeatedly, so its answers must leave the callback open.
    auto alert = XQAlertController::alertWithTitle(stringValueForKey(param, "title"), messageText(param),
        std::vector<std::string> { button },
        [context, dismiss](XQAlertController&, size_t index) { answerButton(context, index, dismiss); });
    alert->takeInterfaceStyleOf(pageController(*context));
    // Not dismissed: the alert comes back after every tap while its page lives; once the page has
    // gone there is nobody left to answer, and a tap closes it for good.
    if (!dismiss)
        alert->setShouldDismissBlock([context](XQAlertController&, size_t) {
            auto module = context->module();
            return !module || !module->xqWebView();
        });
    alert->show();
}

// The context is tested here because showQuestion uses it without a test; the same holds for
// prompt.
void XQKIVUIComponentOperation::confirm(const Context& context)
{
    if (context)
        showQuestion(context, false);
}

void XQKIVUIComponentOperation::prompt(const Context& context)
{
    if (context)
        showQuestion(context, true);
}

// The common body of confirm and prompt, which differ in the text field and in the "text" entry of
// the answer.
void XQKIVUIComponentOperation::showQuestion(const Context& context, bool withTextField)
{
    const base::Value& param = context->param();
    auto title = stringValueForKey(param, "title");
    auto message = messageText(param);
    if (withTextField) {
        // An input in the page gives up the keyboard before the prompt's own field appears. The
        // loaded test comes first, so a view that does not exist yet is not asked for.
        if (auto controller = pageController(*context); controller && controller->isViewLoaded())
            endEditing(*controller->view());
        // A prompt with neither title nor message gets an empty title instead of none; a confirm
        // is passed on as it is.
        if (!title && !message)
            title = std::string();
    }
    auto alert = XQAlertController::alertWithTitle(title, message, confirmButtons(param),
        [context, withTextField](XQAlertController& shown, size_t index) {
            base::Value answer { { "buttonIndex", static_cast<int64_t>(index) + 1 } };
            // "text" is added for prompts only, so a confirm answers with buttonIndex alone. It
            // holds what the field contains at the tap, whichever button was chosen.
            if (withTextField) {
                const auto& fields = shown.textFields();
                answer["text"] = fields.empty() ? std::string() : fields.front()->text();
            }
            context->callbackWithRet(std::move(answer), std::nullopt, true);
        });
    alert->takeInterfaceStyleOf(pageController(*context));
    if (withTextField) {
        std::string text = stringValueForKey(param, "text", std::string());
        // Lowercased, so "Email" and "email" choose the same keyboard.
        std::string type = lowercaseString(stringValueForKey(param, "type", "text"));
        // Password has no keyboard of its own: it falls to the default one, like plain text and
        // unknown types, and differs only by the hidden entry set below.
        ui::KeyboardType keyboard = type == "email" ? ui::KeyboardType::EmailAddress
            : type == "url"                         ? ui::KeyboardType::URL
            : type == "number"                      ? ui::KeyboardType::DecimalPad
                                                    : ui::KeyboardType::Default;
        alert->addTextField([&text, &type, keyboard](ui::AlertTextField& textField) {
            textField.setText(text);
            textField.setSecureTextEntry(type == "password");
            textField.setKeyboardType(keyboard);
        });
    }
    alert->show();
}

void XQKIVUIComponentOperation::actionSheet(const Context& context)
{
    if (!context)
        return;
    auto window = applicationWindow();
    if (!window)
        return;
    const base::Value& param = context->param();
    auto title = nonEmpty(stringValueForKey(param, "title"));
    auto cancel = nonEmpty(stringValueForKey(param, "cancelTitle"));
    // The sheet thus has a cancel title in every case, even when the page passes an empty one.
    if (!cancel)
        cancel = engineLocalizedString("取消");
    // An empty title means no destructive button, since nonEmpty turns it into none.
    auto destructive = nonEmpty(stringValueForKey(param, "destructiveTitle"));
    std::optional<std::vector<std::string>> others;
    if (valueForKeyIsArray(param, "buttons"))
        others = texts(stringArrayValueForKey(param, "buttons", base::Value::array()));

    auto sheet = XQActionSheet::initWithTitle(title, {}, cancel, destructive, others, window->bounds());
    // Every button, cancel included, is answered as an ordinary result with its index plus 1: the
    // sheet's index 2 reaches the page as 3.
    sheet->setActionHandler([context](int64_t index) {
        context->callbackWithRet(base::Value { { "buttonIndex", index + 1 } }, std::nullopt, true);
    });
    base::Value style = dictValueForKey(param, "style", base::Value::object());
    // Each style key is optional by itself: one that gives no colour leaves the sheet's own
    // setting in place.
    auto colour = [&style](const char* key) {
        return XQColor::colorFromNSString(stringValueForKey(style, key, std::string()));
    };
    if (auto color = colour("layerColor"))
        sheet->setCoverColor(*color);
    if (auto color = colour("itemNormalColor"))
        sheet->setButtonBackgroundColor(*color);
    if (auto color = colour("itemPressColor"))
        sheet->setButtonHighlightBackgroundColor(*color);
    if (auto color = colour("fontNormalColor"))
        sheet->setButtonTextColor(*color);
    if (auto color = colour("fontPressColor"))
        sheet->setButtonHighlightTextColor(*color);
    if (auto color = colour("titleFontColor"))
        sheet->setTitleTextColor(*color);
    // Shown last, once the handler and the colours are set.
    sheet->showInView(window);
}

void XQKIVUIComponentOperation::showProgress(const Context& context)
{
    if (!context)
        return;
    auto controller = pageController(*context);
    if (!controller)
        return;
    auto pageView = controller->view();
    const base::Value& param = context->param();
    // Created at the first call and kept. Later calls set its texts, animation and frame again, so
    // nothing of the previous call's parameters carries over.
    if (!m_progress)
        m_progress = XQProgress::initWithView(*pageView);
    // Only "zoom", in any letter case, gives true; every other value means the fade animation.
    m_progress->setAnimationType(
        lowercaseString(stringValueForKey(param, "animationType", "fade")) == "zoom");
    m_progress->setTitle(stringValueForKey(param, "title", engineLocalizedString("加载中")));
    m_progress->setSubTitle(stringValueForKey(param, "text", engineLocalizedString("请稍候...")));

    // Modal unless the page says otherwise, in contrast to showLoading, whose mask is off by
    // default.
    auto [container, frame]
        = boxPlacement(*context, boolValueForKey(param, "modal", true), XQProgress::boxSide);
    m_progress->setFrame(frame);
    // A box that is already in a view is not added again; a second showProgress while it is up
    // just updates it in place.
    if (!m_progress->superview())
        container->addSubview(m_progress);
    // Marking the layout as outdated and then forcing it places the new texts at once, before show
    // makes the box visible.
    m_progress->setNeedsLayout();
    m_progress->layoutIfNeeded();
    m_progress->show();
}

// Hides the box but keeps the object; without an earlier showProgress the call does nothing.
void XQKIVUIComponentOperation::hideProgress(const Context&)
{
    if (m_progress)
        m_progress->hide();
}

void XQKIVUIComponentOperation::toast(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    std::string location = stringValueForKey(param, "location", "bottom");
    // Milliseconds from the page become the seconds the toast takes: 2000 becomes 2.
    double duration = numberValueForKey(param, "duration", base::NumberKind::Milliseconds, 2000) / 1000;
    auto toast = XQToast::initWithText(stringValueForKey(param, "msg", std::string()), duration, location);

    if (boolValueForKey(param, "global", false)) {
        // A global toast belongs to a window, not to the page. While the keyboard is up it goes
        // into the window above it, where the keyboard does not cover it.
        auto target = ui::Keyboard::shared().isVisible() ? windowAboveKeyboard() : applicationWindow();
        if (target)
            toast->showInView(target);
        return;
    }
    auto controller = pageController(*context);
    if (!controller)
        return;
    // Stays 0 for a page outside a tab layout window, for a hidden bar and for any other location.
    // Otherwise the toast is moved clear of the visible bar: with a top inset of 88 a "top" toast
    // gets an offset of 88.
    double offset = 0;
    if (auto tabs = std::dynamic_pointer_cast<XQTabLayoutController>(controller)) {
        if (location == "top" && !tabs->hideNavigationBar())
            offset = tabs->initialWindowTop();
        else if (location == "bottom" && !tabs->hideTabBar())
            offset = tabs->initialWindowBottom();
    }
    toast->showInView(controller->view(), offset);
}

void XQKIVUIComponentOperation::openPicker(const Context& context)
{
    if (!context)
        return;
    // One picker at a time: a second call while it is up opens none and is answered at once.
    if (m_datePicker && m_datePicker->isShowing()) {
        context->callbackWithRet(
            std::nullopt, base::Value { { "msg", "a picker is already showing" } }, true);
        return;
    }
    auto controller = pageController(*context);
    if (!controller)
        return;
    const base::Value& param = context->param();
    std::string type = lowercaseString(stringValueForKey(param, "type", std::string()));
    // Any type other than "date" or "time", a missing one included, gives a picker for both.
    int64_t mode = type == "date" ? 1 : type == "time" ? 0 : 2;

    auto picker = XQDatePicker::create();
    // Kept so that the next call can ask whether this picker is still up; a picker that has closed
    // is simply replaced.
    m_datePicker = picker;
    picker->setDatePickerMode(mode);
    // The three dates are read with the format of the chosen mode, and a text that does not fit it
    // is passed as no date. A "time" picker takes "08:30" but not a full date with a time.
    picker->setDate(parsePickerDate(stringValueForKey(param, "date", std::string()), mode));
    picker->setMinDate(parsePickerDate(stringValueForKey(param, "minDate", std::string()), mode));
    picker->setMaxDate(parsePickerDate(stringValueForKey(param, "maxDate", std::string()), mode));
    picker->setTitle(stringValueForKey(param, "title"));
    picker->setCancelText(stringValueForKey(param, "cancelText"));
    picker->setDoneText(stringValueForKey(param, "doneText"));

    auto pageView = controller->view();
    // The arrow matters only where popovers are supported, the same test by which the uiMode
    // property answers "pad".
    if (XQAppUtils::popoverSupported()) {
        auto webView = pageWebView(*context);
        ui::Rect anchor;
        if (webView) {
            XQRect rect = rectValueForKey(
                param, "arrowRect", XQRect {}, webView->bounds().width(), webView->bounds().height());
            // The page gives the rectangle in its web view's coordinates, but the picker is shown
            // in the controller's view, so it is converted between the two. Without a web view the
            // anchor stays an empty rectangle.
            anchor = webView->convertRectToView(
                ui::Rect { rect.x, rect.y, rect.width, rect.height }, pageView.get());
        }
        picker->setArrowRect(anchor);
        std::string direction = lowercaseString(stringValueForKey(param, "arrowDirection", std::string()));
        // A missing or unknown direction becomes "any", so the picker is handed one of five known
        // words.
        if (direction != "left" && direction != "right" && direction != "up" && direction != "down")
            direction = "any";
        picker->setArrowDirection(direction);
    }
    picker->setCompletionBlock([context](bool cancelled, std::optional<double> date) {
        // Closing without a date counts as cancelling, and both reach the page as the same error.
        if (cancelled || !date) {
            context->callbackWithRet(std::nullopt, base::Value { { "msg", "user canceled" } }, true);
            return;
        }
        std::time_t seconds = static_cast<std::time_t>(*date);
        std::tm fields {};
        // Splits the seconds in local time, the counterpart of mktime in parsePickerDate, so a
        // date confirmed unchanged comes back with the fields it was given.
        localtime_r(&seconds, &fields);
        // Years count from 1900 and months from 0 in this structure: 100 and 0 are answered as
        // year 2000, month 1. All five fields are sent in every mode, so a date picker's answer
        // has an hour and minute too.
        context->callbackWithRet(
            base::Value { { "year", fields.tm_year + 1900 }, { "month", fields.tm_mon + 1 },
                { "day", fields.tm_mday }, { "hour", fields.tm_hour }, { "minute", fields.tm_min } },
            std::nullopt, true);
    });
    // The picker is shown only after its dates, arrow and completion block are in place, so the
    // user's choice finds a block to answer it.
    picker->showInView(pageView);
}
