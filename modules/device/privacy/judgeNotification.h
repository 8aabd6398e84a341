#pragma once

#include "XQEngine/bridge/XQModule.h"

// Whether the user allows the application's notifications, and which kinds. Older call form;
// `judge:` answers {"status": any kind allowed, "mold": badge 1 | sound 2 | alert 4} to the call's
// callback id, keeping the callback open.
class judgeNotification : public XQModule {
public:
    // The kinds the device allows now: none unless notifications are authorised.
    static unsigned allowedNotificationTypes();

    void judge(const base::Value& param);
};
