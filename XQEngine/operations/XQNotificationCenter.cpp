/*
 * Turns a page's notification request into either an immediate alert or one or more local
 * notifications, and cancels them again. A request first takes a new identifier; with both
 * "notify" and "alarm" it becomes a list of fire dates, otherwise it sounds, vibrates and shows a
 * banner now, or presents a local notification when the application is in the background. Local
 * notifications pass through one permission request each and carry the identifier in their user
 * info, which is how cancelling finds them. The shared centre holds the current banner and owns
 * the delayed call that puts the torch out.
 */
#include "XQEngine/operations/XQNotificationCenter.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQVibrate.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/DeviceClock.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <ctime>

using Context = std::shared_ptr<XQModuleMethodContext>;

// Only the members registered here can be reached by name through the runtime; the banner, torch
// and date helpers stay native calls.
XQ_REGISTER_CLASS(XQNotificationCenter, XQObject)
{
    cls.classMethod("defaultCenter",
        [] { return std::static_pointer_cast<XQObject>(XQNotificationCenter::defaultCenter()); });
    cls.instanceMethod("notification:", &XQNotificationCenter::notification);
    cls.instanceMethod("cancelNotification:", &XQNotificationCenter::cancelNotification);
}

namespace {

std::tm localTime(double seconds)
{
    // Floor and not a plain cast, which would round a time before 1970 up: -0.5 has to become
    // second -1, not 0.
    std::time_t time = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts {};
    localtime_r(&time, &parts);
    return parts;
}

// The new value is written and synchronised before it is used, so the next call, also after a
// restart, continues from it. There is no locking between read and write; this relies on running
// on one thread.
int64_t nextIdentifier()
{
    auto& defaults = base::UserDefaults::standard();
    int64_t id = defaults.integerForKey(XQNotificationCenter::idKey) + 1;
    defaults.setInteger(id, XQNotificationCenter::idKey);
    defaults.synchronize();
    return id;
}

// A weekday entry: a number, or a text whose integer value is from 1 to 7.
std::optional<int> weekdayOf(const base::Value& entry)
{
    // Other kinds, such as a boolean or null, are refused before the conversion. The range check
    // also keeps the day difference in dateForAlarmWithWeekday between -6 and 6, which its single
    // step of 7 needs.
    if (!entry.is_number() && !entry.is_string())
        return std::nullopt;
    auto day = base::boundedIntegerNumber<int>(entry, base::NumberKind::Count);
    if (!day || *day < 1 || *day > 7)
        return std::nullopt;
    return day;
}

// Seconds from now until the next `hour`:`minute` (the current seconds carry over).
double alarmOffset(int hour, int minute, const std::tm& now)
{
    // Either difference may be negative and the sum still comes out right. From 10:50 to 12:10 it
    // is -40 * 60 + 2 * 3600 = 4800 seconds. From 10:30 to 9:15 it is -900 - 3600 + 86400 = 81900
    // seconds, which is 9:15 tomorrow.
    int deltaHours = hour - now.tm_hour;
    int deltaMinutes = minute - now.tm_min;
    if (hour > now.tm_hour)
        return deltaMinutes * 60 + deltaHours * 3600;
    // The current minute counts as passed, so an alarm for exactly now fires a day later and not
    // at once.
    if (hour == now.tm_hour)
        return minute > now.tm_min ? deltaMinutes * 60 : deltaMinutes * 60 + 86400;
    return deltaMinutes * 60 + deltaHours * 3600 + 86400;
}

void playSound(const std::string& sound, const Context& context)
{
    auto& device = device::SimulatedDevice::shared();
    if (sound == "default") {
        std::string path = XQEngineResource::notificationSoundPath();
        device.recordSound(base::FileUtils::isFile(path) ? path : "1007");
        return;
    }
    // An engine path can only be resolved through the calling module. Without one, or when the
    // file does not exist, nothing is played and the default sound does not step in.
    auto module = context ? context->module() : nullptr;
    auto path = module ? module->getPathWithXQSchemeURL(sound) : std::nullopt;
    if (path && base::FileUtils::isFile(*path))
        device.recordSound(*path);
}

} // namespace

const std::shared_ptr<XQNotificationCenter>& XQNotificationCenter::defaultCenter()
{
    static const std::shared_ptr<XQNotificationCenter> shared = std::make_shared<XQNotificationCenter>();
    return shared;
}

XQNotificationCenter::XQNotificationCenter() = default;

XQNotificationCenter::~XQNotificationCenter()
{
    // The delayed torch call captures this object, so it must not outlive it.
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQNotificationCenter::notification(const Context& context)
{
    if (!context)
        return;
    // Each call with a context uses up an identifier, even one that only plays a sound.
    int64_t id = nextIdentifier();
    const base::Value& param = context->param();
    const base::Value* notify = objectForKey(param, "notify");
    // A value of the wrong kind is treated as absent, so a "notify" that is plain text gives
    // neither a banner nor an answer.
    if (notify && !notify->is_object())
        notify = nullptr;
    const base::Value* alarm = objectForKey(param, "alarm");
    if (alarm && !alarm->is_object())
        alarm = nullptr;
    base::Value userInfo { { "notificationId", id } };
    base::Value sound = param.contains("sound") ? param["sound"] : base::Value();
    if (notify) {
        if (const base::Value* extra = objectForKey(*notify, "extra"))
            userInfo["extra"] = *extra;
    }
    std::optional<std::string> title = notify ? stringValueForKey(*notify, "title") : std::nullopt;
    std::string content = notify ? stringValueForKey(*notify, "content", engineLocalizedString("有新消息"))
                                 : engineLocalizedString("有新消息");
    // Nothing is answered as an error: without permission no notification is made and the page
    // still receives its identifier.
    auto answer = [context, id](bool) {
        context->callbackWithRet(base::Value { { "id", id } }, std::nullopt, true);
    };

    // An alarm without "notify" has nothing to show later and falls through to the immediate alert
    // below.
    if (notify && alarm) {
        struct Schedule {
            double fireDate;
            double repeat;
        };
        std::vector<Schedule> schedules;
        double now = device::DeviceClock::now();
        // A "time" of at least 1 wins over the clock fields and is converted from milliseconds:
        // 1700000000000 becomes 1700000000 seconds. It fires once, as its repeat is 0.
        int64_t time = integerValueForKey(*alarm, "time", base::NumberKind::Quantity, 0);
        if (time >= 1) {
            schedules.push_back({ static_cast<double>(time) / 1000, 0 });
        } else {
            std::tm parts = localTime(now);
            // A missing or out-of-range field takes the current value. At 10:30, {"hour": 8} means
            // 8:30 tomorrow, and an empty alarm means 10:30 tomorrow.
            int64_t hour = integerValueForKey(*alarm, "hour", -1);
            int64_t minute = integerValueForKey(*alarm, "minutes", -1);
            if (hour < 0 || hour > 23)
                hour = parts.tm_hour;
            if (minute < 0 || minute > 59)
                minute = parts.tm_min;
            base::Value days = arrayValueForKey(*alarm, "daysOfWeek", base::Value::array());
            // Each valid entry gets its own weekly notification, and a weekday listed twice gets
            // two. Entries that weekdayOf refuses are skipped.
            if (!days.empty()) {
                std::string at = std::to_string(hour) + ":" + std::to_string(minute);
                for (const auto& entry : days) {
                    if (auto weekday = weekdayOf(entry))
                        schedules.push_back({ dateForAlarmWithWeekday(*weekday, at), week });
                }
            } else {
                schedules.push_back(
                    { now + alarmOffset(static_cast<int>(hour), static_cast<int>(minute), parts), 0 });
            }
        }
        // One answer for the call, once every notification of it was made (or refused).
        auto remaining = std::make_shared<size_t>(schedules.size());
        auto allMade = std::make_shared<bool>(true);
        // Reached when "daysOfWeek" has entries but none is valid, as in [0, 9]. The loop below
        // would then run no callback, so the answer has to be given here.
        if (schedules.empty()) {
            answer(true);
            return;
        }
        // The counter holds the full number before the first request, so the answer comes once
        // whether the callbacks run at once or later: with three weekdays it goes from 3 to 0 and
        // the third one answers.
        for (const auto& schedule : schedules) {
            notificationWithAlertTitle(title, content, sound, schedule.fireDate, schedule.repeat, userInfo,
                [remaining, allMade, answer](bool made) {
                    *allMade = *allMade && made;
                    if (--*remaining == 0)
                        answer(*allMade);
                });
        }
        return;
    }

    if (boolValueForKey(param, "light", false))
        turnTorchOn(true);
    // In the background the local notification replaces the banner, sound and vibration, and the
    // answer waits for the permission result. The torch request above has already been handled.
    if (notify && ui::Application::shared().applicationState() == ui::ApplicationState::Background) {
        notificationWithAlertTitle(title, content, sound, std::nullopt, 0, userInfo, answer);
        return;
    }
    if (notify) {
        XQNotificationView::Notice notice;
        notice.type = 1;
        notice.extra = userInfo.contains("extra") ? userInfo["extra"] : base::Value();
        notice.title = title;
        notice.subtitle = stringValueForKey(*notify, "subtitle");
        notice.content = content;
        showNotification(notice);
    }
    const base::Value* vibrate = objectForKey(param, "vibrate");
    std::optional<std::string> soundName = stringValueForKey(param, "sound");
    // Only the length of the array counts: [500, 300, 500] gives three vibrations. An empty array
    // gives none, and since the key is present it also keeps the defaults below from applying.
    size_t vibrations = vibrate && vibrate->is_array() ? vibrate->size() : 0;
    if (!soundName && !vibrate) {
        soundName = "default";
        vibrations = 2;
    }
    if (soundName)
        playSound(*soundName, context);
    if (vibrations > 0)
        XQVibrate::sharedVibrate()->startWithTimes(vibrations);
    if (notify)
        answer(true);
}

void XQNotificationCenter::cancelNotification(const Context& context)
{
    if (!context)
        return;
    // A missing "id" becomes 0, which matches neither branch, so such a call only stops the
    // vibration.
    int64_t id = integerValueForKey(context->param(), "id", 0);
    auto& scheduler = device::SimulatedDevice::shared().notifications();
    if (id == -1) {
        ui::Application::shared().setApplicationIconBadgeNumber(0);
    } else if (id > 0) {
        // One call can have scheduled several notifications, one for each weekday, all with the
        // same identifier; the test matches them all.
        scheduler.cancelIf([id](const device::LocalNotification& notification) {
            auto found = notification.userInfo.find("notificationId");
            return found != notification.userInfo.end() && found->is_number_integer()
                && found->get<int64_t>() == id;
        });
    }
    XQVibrate::sharedVibrate()->stop();
}

void XQNotificationCenter::showNotification(const XQNotificationView::Notice& notice)
{
    // The old banner is removed before its pointer is overwritten, because this member is the only
    // hold the centre has on it.
    if (m_notificationView)
        m_notificationView->remove();
    m_notificationView = XQNotificationView::init();
    m_notificationView->showNotification(notice);
}

void XQNotificationCenter::notificationWithAlertTitle(const std::optional<std::string>& title,
    const std::string& body, const base::Value& soundName, std::optional<double> fireDate,
    double repeatInterval, const base::Value& userInfo, std::function<void(bool made)> done)
{
    device::LocalNotification notification;
    notification.title = title.value_or("");
    notification.body = body;
    notification.soundName = "default";
    if (soundName.is_string()) {
        std::string name = soundName.get<std::string>();
        // A file of the widget directory in the application bundle.
        for (size_t at = name.find("widget://"); at != std::string::npos; at = name.find("widget://", at))
            name.replace(at, 9, "widget/");
        notification.soundName = name;
    }
    notification.userInfo = userInfo;
    notification.fireDate = fireDate;
    notification.repeatInterval = repeatInterval;
    // The notification and the callback are moved into the closure because the permission answer
    // may arrive after this function has returned. A refusal skips the scheduler but still calls
    // done with false, so a caller that counts its callbacks reaches zero.
    XQPermissionManager::sharedManager()->requestNotificationPermission(
        [notification = std::move(notification), done = std::move(done)](
            bool granted, std::optional<std::string>) {
            if (granted) {
                auto& scheduler = device::SimulatedDevice::shared().notifications();
                if (notification.fireDate)
                    scheduler.schedule(notification);
                else
                    scheduler.present(notification);
            }
            if (done)
                done(granted);
        });
}

double XQNotificationCenter::dateForAlarmWithWeekday(int weekday, const std::string& time)
{
    std::tm parts = localTime(device::DeviceClock::now());
    int today = parts.tm_wday + 1; // Sunday 1
    auto colon = time.find(':');
    // Text without a colon is read as an hour alone, with minute 0.
    parts.tm_hour = std::atoi(time.substr(0, colon).c_str());
    parts.tm_min = colon == std::string::npos ? 0 : std::atoi(time.substr(colon + 1).c_str());
    parts.tm_sec = 0;
    // On a Friday (6), a request for Monday (2) gives -4, then 3 days ahead. The same weekday
    // gives 0 and stays today.
    int days = weekday - today;
    if (days < 0)
        days += 7;
    // The day may run past the end of the month; mktime carries it over, so the 30th plus 3
    // becomes a day of the next month.
    parts.tm_mday += days;
    // Lets mktime work out daylight saving for the target day. Keeping today's flag could shift
    // the alarm by an hour across a change.
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

void XQNotificationCenter::turnTorchOn(bool on)
{
    auto& device = device::SimulatedDevice::shared();
    if (!device.hasTorch())
        return;
    device.setTorchOn(on);
    // Only switching on plans a delayed call, so the switch-off does not plan another. Passing
    // this as the owner is what lets the destructor cancel it.
    if (on)
        base::RunLoop::main().performAfter(
            torchFlashSeconds, [this] { turnTorchOn(false); }, this, base::RunLoopMode::Common);
}
