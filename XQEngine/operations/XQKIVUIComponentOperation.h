#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQDatePicker;
class XQModuleMethodContext;
class XQProgress;

// The interface operation object of the kiv object: alerts, confirm and prompt questions, action
// sheets, text toasts, the progress HUD and the date picker of the calling page, answered through
// the call's context. Dialog answers count buttons from 1 ("buttonIndex"). Every method reads its
// parameters with defaults and never reports a missing one; methods without a result never call
// back. Main thread only.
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
    // {"buttonIndex": n, "text": the field's text}, final. "type" "password" hides the text.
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

private:
    void showQuestion(const std::shared_ptr<XQModuleMethodContext>& context, bool withTextField);

    std::shared_ptr<XQProgress> m_progress;
    std::shared_ptr<XQDatePicker> m_datePicker;
};
