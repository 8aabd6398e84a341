#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <optional>
#include <string>

// What the platform hands the application delegate with its messages: the keys of launch and
// URL-opening options, the notification and activity records, and the answers its completion
// handlers take. The platform stand-in delivers these through XQAppDelegateSlot.

// Launch options (a dictionary) of application:didFinishLaunchingWithOptions:.
inline constexpr const char* XQLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* XQLaunchOptionsSourceApplicationKey
    = "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* XQLaunchOptionsAnnotationKey = "UIApplicationLaunchOptionsAnnotationKey";
// A local notification as the dictionary XQLocalNotification::dictionary() writes.
inline constexpr const char* XQLaunchOptionsLocalNotificationKey
    = "UIApplicationLaunchOptionsLocalNotificationKey";

// Options of application:openURL:options:.
inline constexpr const char* XQOpenURLOptionsSourceApplicationKey
    = "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr const char* XQOpenURLOptionsAnnotationKey = "UIApplicationOpenURLOptionsAnnotationKey";

// The activity type of a universal link.
inline constexpr const char* XQUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";
// The extension point of custom keyboards.
inline constexpr const char* XQKeyboardExtensionPointIdentifier
    = "UIApplicationKeyboardExtensionPointIdentifier";

// The answer of a background fetch's completion handler.
enum class XQBackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };

// How the system presents a notification that arrives in the foreground (bit flags).
enum : unsigned {
    XQNotificationPresentationOptionNone = 0,
    XQNotificationPresentationOptionBadge = 1,
    XQNotificationPresentationOptionSound = 2,
    XQNotificationPresentationOptionAlert = 4,
};

// Interface-orientation masks (bit n for orientation n: portrait 1, upside down 2, landscape
// right 3, landscape left 4).
enum : unsigned {
    XQInterfaceOrientationMaskPortrait = 2,
    XQInterfaceOrientationMaskPortraitUpsideDown = 4,
    XQInterfaceOrientationMaskLandscapeRight = 8,
    XQInterfaceOrientationMaskLandscapeLeft = 16,
    XQInterfaceOrientationMaskAll = 30,
    XQInterfaceOrientationMaskAllButUpsideDown = 26,
};

// An old-style local notification: alert title and body and the user info it was scheduled
// with.
class XQLocalNotification : public XQObject {
public:
    std::optional<std::string> alertTitle;
    std::optional<std::string> alertBody;
    base::Value userInfo; // null when none

    // {"alertTitle", "alertBody", "userInfo"}, each only when set; and back (none for a value
    // that is not a dictionary).
    base::Value dictionary() const;
    static std::shared_ptr<XQLocalNotification> fromDictionary(const base::Value& dictionary);
};

// A notification of the user-notification centre: its request's content and whether a push
// (a remote notification) triggered it.
class XQUserNotification : public XQObject {
public:
    std::optional<std::string> title;
    std::optional<std::string> body;
    base::Value userInfo; // null when none
    bool isPushTrigger = false;
};

// The user's answer to a notification of the user-notification centre.
class XQUserNotificationResponse : public XQObject {
public:
    std::shared_ptr<XQUserNotification> notification;
    std::string actionIdentifier = "UNNotificationDefaultActionIdentifier";
};

// An activity handed over to the application: a universal link has the web-browsing type and
// the page's address.
class XQUserActivity : public XQObject {
public:
    std::string activityType;
    std::optional<std::string> webpageURL;
};
