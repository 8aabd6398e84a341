/*
 * Registers the notification and activity records with the runtime and converts a local
 * notification to and from the dictionary carried in launch options.
 */
#include "XQEngine/app/XQAppDelegateMessages.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(XQLocalNotification, XQObject)
{
}

XQ_REGISTER_CLASS(XQUserNotification, XQObject)
{
}

XQ_REGISTER_CLASS(XQUserNotificationResponse, XQObject)
{
}

XQ_REGISTER_CLASS(XQUserActivity, XQObject)
{
}

base::Value XQLocalNotification::dictionary() const
{
    // Starting from an object makes a notification with nothing set an empty dictionary, not null,
    // so fromDictionary still accepts it.
    base::Value dictionary = base::Value::object();
    if (alertTitle)
        dictionary["alertTitle"] = *alertTitle;
    if (alertBody)
        dictionary["alertBody"] = *alertBody;
    if (!userInfo.is_null())
        dictionary["userInfo"] = userInfo;
    return dictionary;
}

std::shared_ptr<XQLocalNotification> XQLocalNotification::fromDictionary(const base::Value& dictionary)
{
    if (!dictionary.is_object())
        return nullptr;
    auto notification = std::make_shared<XQLocalNotification>();
    // A title or body of another type is left unset and does not fail the conversion; userInfo
    // below is taken whatever its type.
    if (auto* title = objectForKey(dictionary, "alertTitle"); title && title->is_string())
        notification->alertTitle = title->get<std::string>();
    if (auto* body = objectForKey(dictionary, "alertBody"); body && body->is_string())
        notification->alertBody = body->get<std::string>();
    if (auto* userInfo = objectForKey(dictionary, "userInfo"))
        notification->userInfo = *userInfo;
    return notification;
}
