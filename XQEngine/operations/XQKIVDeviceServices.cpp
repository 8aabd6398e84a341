// The device methods of the device operation: calls, messages, mail, contact picking, clipboard,
// brightness, battery, screen recording, keyboard and memory events, vibration.

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIVAnswers.h"
#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "XQEngine/widget/XQBattery.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQVibrate.h"
#include "platform/base/ASCII.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Numbers.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

device::SimulatedDevice& simulated()
{
    return device::SimulatedDevice::shared();
}

// Entries that are not texts become their JSON text (a number 123 becomes "123").
std::vector<std::string> textsOf(const base::Value& array)
{
    // Gives one text per entry in the same order, and an empty list for a value that is not an
    // array.
    std::vector<std::string> texts;
    if (!array.is_array())
        return texts;
    for (const auto& entry : array)
        texts.push_back(entry.is_string() ? entry.get<std::string>() : base::toJSON(entry));
    return texts;
}

// "/a/b.pdf" gives "b.pdf", a path without a slash is returned whole, and one that ends in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void XQKIVDeviceOperation::call(const Context& context)
{
    if (!context)
        return;
    // Without a default the getter returns an optional, which tells a missing number from a
    // present one. A missing number ends the call with an error before any address is opened.
    auto number = stringValueForKey(context->param(), "number");
    if (!number) {
        context->callbackWithRet(std::nullopt, base::Value { { "msg", "param error" } }, true);
        return;
    }
    std::string type = base::asciiLowercase(stringValueForKey(context->param(), "type", "tel_prompt"));
    std::string scheme = type == "tel" ? "tel://" : type == "facetime" ? "facetime://" : "telprompt://";
    ui::Application::shared().openURL(scheme + *number);
    // Sent whatever became of the address; the answer does not say whether a call was placed.
    answerEmpty(context);
}

void XQKIVDeviceOperation::sms(const Context& context)
{
    if (!context)
        return;
    auto& composers = simulated().composers();
    // Tested before the context is stored, so a call that fails here leaves an earlier pending
    // message and its context in place.
    if (!composers.canSendText()) {
        context->callbackWithRet(
            base::Value { { "status", false } }, base::Value { { "msg", "Can not send text" } }, true);
        return;
    }
    // A new message replaces the one pending: only the last call is answered.
    m_smsContext = context;
    device::Message message;
    message.body = stringValueForKey(context->param(), "text", "");
    message.recipients = textsOf(arrayValueForKey(context->param(), "numbers", base::Value::array()));
    // A weak copy of the token lets the result callback find out whether this object still exists.
    // A shared copy would keep the token alive and defeat the test.
    std::weak_ptr<int> alive = m_lifetime;
    composers.presentMessage(std::move(message), [this, alive](device::ComposeResult result) {
        // The token has to be tested first, because reading m_smsContext already uses this object.
        if (alive.expired() || !m_smsContext)
            return;
        // Empties the member before answering, so a stored context is answered at most once, and a
        // new sms call made during the answer can store its own context without losing it.
        auto pending = std::exchange(m_smsContext, nullptr);
        pending->callbackWithRet(
            base::Value { { "status", result == device::ComposeResult::Sent } }, std::nullopt, true);
    });
}

void XQKIVDeviceOperation::mail(const Context& context)
{
    if (!context)
        return;
    auto& composers = simulated().composers();
    if (!composers.canSendMail()) {
        context->callbackWithRet(base::Value { { "status", false } },
            base::Value { { "msg", "The device is not configured for sending email." } }, true);
        return;
    }
    // As with messages, a newer mail takes the place of the pending context, and the earlier call
    // gets no answer.
    m_mailContext = context;
    const base::Value& param = context->param();
    device::Mail mail;
    mail.to = textsOf(arrayValueForKey(param, "recipients", base::Value::array()));
    mail.subject = stringValueForKey(param, "subject", "");
    mail.htmlBody = stringValueForKey(param, "body", "");
    // Attachment paths are resolved through the module; without one, each attachment is skipped
    // and the mail is still presented.
    auto module = context->module();
    for (const auto& entry : arrayValueForKey(param, "attachments", base::Value::array())) {
        if (!entry.is_string() || !module)
            continue;
        // Only paths inside the engine's folders resolve; others are skipped like unreadable files.
        auto path = module->getPathWithXQSchemeURL(entry.get<std::string>());
        if (!path)
            continue;
        auto bytes = base::FileUtils::readBytes(*path);
        if (!bytes)
            continue;
        // The attachment is named after the last part of the resolved path, not after the text the
        // page passed. The bytes are moved to avoid copying a large file.
        mail.attachments.push_back({ std::move(*bytes), "", lastPathComponent(*path) });
    }
    std::weak_ptr<int> alive = m_lifetime;
    // The composer reports later, so this follows the same order as sms: test the token, take the
    // context out of the member, then answer.
    composers.presentMail(std::move(mail), [this, alive](device::ComposeResult result) {
        if (alive.expired() || !m_mailContext)
            return;
        auto pending = std::exchange(m_mailContext, nullptr);
        pending->callbackWithRet(
            base::Value { { "status", result == device::ComposeResult::Sent } }, std::nullopt, true);
    });
}

// Works in two delayed steps, first the contacts permission and then the picker. The token is
// tested in each, because the operation may disappear during either wait.
void XQKIVDeviceOperation::openContacts(const Context& context)
{
    if (!context)
        return;
    // Stored before permission is asked, since the picker's callback answers whichever context is
    // here when a contact is chosen.
    m_openContactsContext = context;
    std::weak_ptr<int> alive = m_lifetime;
    // Also captures the context itself, so that a refusal is answered without touching this object
    // and therefore even when the operation no longer exists.
    XQPermissionManager::requestContactsPermission([this, alive, context](
                                                       bool granted, std::optional<std::string>) {
        if (!granted) {
            context->callbackWithRet(base::Value { { "status", false } },
                base::Value { { "code", 4 }, { "msg", "contact permission denied" } }, true);
            return;
        }
        if (alive.expired())
            return;
        simulated().composers().presentContactPicker([this, alive](std::optional<device::Contact> contact) {
            // A cancelled picker answers nothing.
            if (!contact || alive.expired() || !m_openContactsContext)
                return;
            // The context is cleared before the answer, as in sms. The two name parts are joined
            // without a separator: last name "Li" and first name "Wei" give "LiWei".
            auto pending = std::exchange(m_openContactsContext, nullptr);
            pending->callbackWithRet(base::Value { { "name", contact->lastName + contact->firstName },
                                         { "phone", contact->phone }, { "status", true } },
                std::nullopt, true);
        });
    });
}

// "open" reflects VoiceOver alone; no other accessibility feature is consulted.
void XQKIVDeviceOperation::checkIsOpenAccessibility(const Context& context)
{
    if (context)
        context->callbackWithRet(
            base::Value { { "open", simulated().isVoiceOverRunning() } }, std::nullopt, true);
}

base::Value XQKIVDeviceOperation::getBatteryInfoSync(const Context&)
{
    auto& battery = simulated().battery();
    // Monitoring is switched on before the level and the charging state are read, so that this
    // same call can already use it. It is not switched off again here.
    if (battery.state() == device::BatteryState::Unknown)
        battery.setMonitoringEnabled(true);
    // A negative level means there is no reading and becomes -100, so a level of -1 is not turned
    // into a percentage. The cast gives that constant an explicit 64-bit type.
    double level = battery.level();
    return base::Value { { "isCharging", battery.state() == device::BatteryState::Charging },
        { "level", level < 0 ? int64_t(-100) : XQBattery::percent(level) } };
}

void XQKIVDeviceOperation::getBatteryInfo(const Context& context)
{
    if (context)
        context->callbackWithRet(getBatteryInfoSync(context), std::nullopt, true);
}

void XQKIVDeviceOperation::setClipboardData(const Context& context)
{
    if (!context)
        return;
    // Without "data" the clipboard keeps its content, yet the call is still answered. An empty
    // string does count as data and is written.
    if (auto data = stringValueForKey(context->param(), "data"))
        simulated().clipboard().setText(*data);
    answerEmpty(context);
}

// A clipboard without text answers an empty string, so "data" is present in the answer either way.
void XQKIVDeviceOperation::getClipboardData(const Context& context)
{
    if (context)
        context->callbackWithRet(
            base::Value { { "data", simulated().clipboard().text().value_or("") } }, std::nullopt, true);
}

void XQKIVDeviceOperation::setScreenBrightness(const Context& context)
{
    if (!context)
        return;
    // The value is read as text and then parsed as a ratio. If it is missing or boundedNumber does
    // not accept it, the brightness stays as it is and the page gets the same empty answer.
    if (auto value = stringValueForKey(context->param(), "value")) {
        if (auto brightness = base::boundedNumber(std::string_view(*value), base::NumberKind::Ratio))
            simulated().setBrightness(*brightness);
    }
    answerEmpty(context);
}

base::Value XQKIVDeviceOperation::getScreenBrightness(const Context&)
{
    return base::Value { { "value", simulated().brightness() } };
}

void XQKIVDeviceOperation::getScreenRecordingState(const Context& context)
{
    if (context)
        context->callbackWithRet(
            base::Value { { "state", simulated().isScreenCaptured() ? "on" : "off" } }, std::nullopt, true);
}

void XQKIVDeviceOperation::hideKeyboard(const Context& context)
{
    if (!context)
        return;
    ui::Keyboard::shared().dismiss();
    answerEmpty(context);
}

void XQKIVDeviceOperation::onScreenRecordingStateChanged(const Context& context)
{
    observeEvent(m_screenCapturedDidChangeObserver, device::ScreenCapturedDidChangeNotification, context,
        [](const base::Notification&) {
            // Reads the state when the event arrives, not when the page subscribed. The words are
            // "start" and "stop" here, while getScreenRecordingState answers "on" and "off".
            return base::Value { { "state", simulated().isScreenCaptured() ? "start" : "stop" } };
        });
}

void XQKIVDeviceOperation::offScreenRecordingStateChanged(const Context&)
{
    stopObserving(m_screenCapturedDidChangeObserver);
}

void XQKIVDeviceOperation::onKeyboardHeightChange(const Context& context)
{
    observeEvent(m_keyboardWillChangeFrameObserver, ui::KeyboardWillChangeFrameNotification, context,
        [](const base::Notification& notification) {
            const base::Value& info = notification.userInfo();
            // The height comes from the frame the keyboard will have at the end of the animation,
            // nested inside the notification's info. A missing frame, height or duration becomes
            // 0, so both keys are in each event.
            base::Value frame = dictValueForKey(info, ui::KeyboardFrameEndUserInfoKey, base::Value::object());
            return base::Value { { "height", floatValueForKey(frame, "height", 0) },
                { "duration", floatValueForKey(info, ui::KeyboardAnimationDurationUserInfoKey, 0) } };
        });
}

void XQKIVDeviceOperation::offKeyboardHeightChange(const Context&)
{
    stopObserving(m_keyboardWillChangeFrameObserver);
}

void XQKIVDeviceOperation::onMemoryWarning(const Context& context)
{
    observeEvent(m_memoryWarningObserver, ui::ApplicationDidReceiveMemoryWarningNotification, context,
        [](const base::Notification&) {
            // The level is a constant and does not depend on the notification.
            return base::Value { { "level", 5 } };
        });
}

void XQKIVDeviceOperation::offMemoryWarning(const Context&)
{
    stopObserving(m_memoryWarningObserver);
}

// Common part of the "on" methods. The id passed by reference is the caller's member and doubles
// as the registered flag, with 0 meaning none, so each event needs its own member. The stored
// closure holds the context and the answer function but not this object; they stay in use until
// stopObserving removes the observer.
void XQKIVDeviceOperation::observeEvent(uint64_t& observer, const char* name, const Context& context,
    std::function<base::Value(const base::Notification&)> answer)
{
    // A second "on" while one is registered changes nothing: the first context keeps the answers.
    if (!context || observer)
        return;
    observer = base::NotificationCenter::defaultCenter().addObserver(
        this, name,
        [context, answer = std::move(answer)](const base::Notification& notification) {
            // Not final, because the same context has to deliver further events; a final answer
            // would end the stream after the first one.
            context->callbackWithRet(answer(notification), std::nullopt, false);
        },
        nullptr, base::NotificationCenter::Delivery::Main);
}

// Resets the id to 0 while removing the observer, so a repeated "off" or a later dispose does
// nothing, and a new "on" can register again.
void XQKIVDeviceOperation::stopObserving(uint64_t& observer)
{
    if (observer)
        base::NotificationCenter::defaultCenter().removeObserver(std::exchange(observer, 0));
}

void XQKIVDeviceOperation::vibrateShort(const Context& context)
{
    if (!context)
        return;
    std::string type = stringValueForKey(context->param(), "type", "");
    // The comparison is case-sensitive, unlike the type in call: "light" gives 0 and "heavy" gives
    // 2, while "Light", an unknown type or a missing one gives 1.
    XQVibrate::sharedVibrate()->vibrateShort(type == "light" ? 0 : type == "heavy" ? 2 : 1);
    context->callbackWithRet(std::nullopt, std::nullopt, true);
}

void XQKIVDeviceOperation::vibrateLong(const Context& context)
{
    if (!context)
        return;
    XQVibrate::sharedVibrate()->vibrateLong();
    context->callbackWithRet(std::nullopt, std::nullopt, true);
}
