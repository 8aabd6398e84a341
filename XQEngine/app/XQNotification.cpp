/*
 * Makes in-app notices of a given type, whose other fields keep their defaults until the caller
 * sets them.
 */
#include "XQEngine/app/XQNotification.h"

#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(XQNotification, XQObject)
{
}

std::shared_ptr<XQNotification> XQNotification::notificationWithType(Type type)
{
    auto notification = std::make_shared<XQNotification>();
    notification->setType(type);
    return notification;
}
