#pragma once

#include "XQEngine/elements/XQFloatBox.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQDatePicker;
class XQModuleMethodContext;
class XQProgress;
class XQProgressToast;

namespace ui {
class View;
}

// The interface operation object of the kiv object: alerts, confirm and prompt questions, action
// sheets, text toasts, the progress HUD, the date picker, the floating button, blur overlays and
// the script error overlay of the calling page, answered through the call's context; and the
// mini-program interface methods (icon toast, loading HUD, modal, action sheet, the navigation and
// tab bars of a tab layout window, font faces). Dialog answers count buttons from 1
// ("buttonIndex"), the mini-program sheet counts items from 0 ("tapIndex"). Every method reads its
// parameters with defaults and, except loadFontFace, never reports a missing one; methods without
// a result never call back. Main thread only.
class XQKIVUIComponentOperation : public XQObject {
public:
    XQKIVUIComponentOperation();
    ~XQKIVUIComponentOperation() override;

    // {"title", "msg", "buttons" (first only; localised "确定"), "dismiss" (true)}: one-button alert
    // answering {"buttonIndex": 1}; with dismiss false the alert comes back after each tap and
    // every answer is not final.
    void alert(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"title", "msg", "buttons"}: a two- or three-button alert (see confirmButtons), answering
    // {"buttonIndex": n}, final.
    void confirm(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"title", "msg", "text", "type", "buttons"}: confirm with one text field, answering
    // {"buttonIndex": n, "text": the field's text}, final. "type" "password" hides the text;
    // "email", "url" and "number" ask for those keyboards.
    void prompt(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"title", "cancelTitle", "destructiveTitle", "buttons", "style"}: bottom sheet in the
    // application's window; rows destructive, buttons, cancel, answering {"buttonIndex": n}
    // (a tap outside the rows is the cancel row), final.
    void actionSheet(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"animationType" ("fade" | "zoom"), "title", "text", "modal" (true)}: the page's HUD.
    void showProgress(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideProgress(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"msg", "location" ("top" | "middle" | "bottom"), "global" (false), "duration" (ms, 2000)}.
    void toast(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"type" ("date" | "time" | other: both), "date", "minDate", "maxDate", "title", "cancelText",
    // "doneText", "arrowRect", "arrowDirection"}: answers {"year", "month", "day", "hour",
    // "minute"} on done and the error {"msg": "user canceled"} on cancel (also when a popover is
    // closed by a tap outside it), final. Ignored while the previous picker still shows.
    void openPicker(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"iconPath", "duration" (ms, 5000), "preventDefault" (false)}: the application's floating
    // button (ignored from the main widget without preventDefault). Each tap answers
    // {"type": "click"} not final with preventDefault; without it a tap asks whether to leave the
    // widget and "退出" hides the button and closes the widget.
    void showFloatBox(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"style" ("none" | "extra_light" | "light" | "dark" | "regular" | "prominent"), "global"
    // (false), "alpha" (1), "borderRadius" (0), "rect", "animation" {"delay", "duration" (ms),
    // "curve"}}: a blur overlay over the page's container, or over the application window with
    // global; "none" fades the overlay out. No answer.
    void setBlurEffect(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"message", "url", "line" (1)}: the script error overlay; nothing without message or url.
    void showJSErrorView(const std::shared_ptr<XQModuleMethodContext>& context);
    // Hides the icon toast and the loading HUD (the kiv object is going away).
    void dispose();

    // The mini-program methods; each answers once, final.
    // {"title", "icon" ("success" | "error" | "loading" | "none"; another keeps the last icon),
    // "image", "duration" (ms, 1500), "mask" (false)}: the icon toast. No answer.
    void showToast(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideToast(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"title", "mask" (false)}: the loading HUD, up until hideLoading. No answer.
    void showLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"title" (""), "content", "showCancel" (true), "cancelText", "confirmText", "editable"
    // (false), "placeholderText"}: answers {"confirm", "cancel", "content"}.
    void showModal(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"alertText", "itemList", "itemColor" ("#000")}: answers {"tapIndex": n}, or the error
    // {"errMsg": "fail cancel"} for the cancel button and a tap outside the rows.
    void showActionSheet(const std::shared_ptr<XQModuleMethodContext>& context);
    // The navigation and tab bars of the page's tab layout window: {} once done, the error {}
    // from a page outside a tab layout window.
    void setNavigationBarTitle(const std::shared_ptr<XQModuleMethodContext>& context);
    void setNavigationBarColor(const std::shared_ptr<XQModuleMethodContext>& context);
    void showNavigationBarLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideNavigationBarLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    void showTabBar(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideTabBar(const std::shared_ptr<XQModuleMethodContext>& context);
    void setTabBarStyle(const std::shared_ptr<XQModuleMethodContext>& context);
    void setTabBarItem(const std::shared_ptr<XQModuleMethodContext>& context);
    void showTabBarRedDot(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideTabBarRedDot(const std::shared_ptr<XQModuleMethodContext>& context);
    void setTabBarBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    void removeTabBarBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"family", "source"}: registers the font file under the family, answering {"status": true},
    // or the error {"status": false} (missing values, no data, not a font). A file answers within
    // the call, a remote source once downloaded.
    void loadFontFace(const std::shared_ptr<XQModuleMethodContext>& context);

    // The application delegate's global blur overlay, which the application layer keeps.
    struct ApplicationHooks {
        base::HookPoint<std::shared_ptr<ui::View>()> blurEffectView {
            "XQKIVUIComponentOperation.blurEffectView"
        };
        base::HookPoint<void(std::shared_ptr<ui::View>)> setBlurEffectView {
            "XQKIVUIComponentOperation.setBlurEffectView"
        };
    };
    static ApplicationHooks& application();

    // The buttons of confirm and prompt: none -> [取消, 确定] (localised); one B -> [B, 取消]; two
    // or three unchanged; more -> the first three.
    static std::vector<std::string> confirmButtons(const base::Value& param);
    // "msg" as shown: a text as it is, a dictionary or array as its JSON text, another value by
    // its description; none when absent.
    static std::optional<std::string> messageText(const base::Value& param);
    // A date text in the picker format of the mode (0 time "HH:mm", 1 date "yyyy-MM-dd",
    // 2 "yyyy-MM-dd HH:mm"), local time, seconds since 1970; none when it does not match.
    static std::optional<double> parsePickerDate(const std::string& text, int64_t mode);

    const std::shared_ptr<XQProgress>& progress() const { return m_progress; }
    const std::shared_ptr<XQDatePicker>& datePicker() const { return m_datePicker; }
    const std::shared_ptr<XQProgressToast>& progressWX() const { return m_progressWX; }
    const std::shared_ptr<XQProgressToast>& toastWX() const { return m_toastWX; }
    const std::shared_ptr<XQModuleMethodContext>& showFloatBoxContext() const
    {
        return m_showFloatBoxContext;
    }
    // The page container's own blur overlay, when it has one.
    static std::shared_ptr<ui::View> pageBlurEffectView(const ui::View& webView);

    // A tap on the floating button, as its delegate hears it.
    void didFloatBoxClicked();

private:
    // The floating button holds its delegate weakly: this one lives with the operation object.
    class FloatBoxTaps : public XQFloatBoxDelegate {
    public:
        explicit FloatBoxTaps(XQKIVUIComponentOperation& owner)
            : m_owner(owner)
        {
        }
        void didFloatBoxClicked() override { m_owner.didFloatBoxClicked(); }

    private:
        XQKIVUIComponentOperation& m_owner;
    };

    void showQuestion(const std::shared_ptr<XQModuleMethodContext>& context, bool withTextField);
    // Shows the toast over the page, covering it with `mask`.
    static void placeBox(const XQModuleMethodContext& context, XQProgressToast& toast, bool mask);

    std::shared_ptr<XQProgress> m_progress;
    std::shared_ptr<XQDatePicker> m_datePicker;
    std::shared_ptr<XQProgressToast> m_progressWX;
    std::shared_ptr<XQProgressToast> m_toastWX;
    std::shared_ptr<XQModuleMethodContext> m_showFloatBoxContext;
    std::shared_ptr<FloatBoxTaps> m_floatBoxTaps;
};
