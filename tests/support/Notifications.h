#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"

#include <string>

namespace xqtest {

// Posts a notification on the default centre without a sender, as the device's services do.
inline void postNotification(const std::string& name, base::Value userInfo = base::Value())
{
    base::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
}

} // namespace xqtest
