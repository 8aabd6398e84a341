#pragma once

#include "XQEngine/bridge/XQModule.h"

// Sends the user to the application's page of the system settings, and tells whether
// notifications are allowed. Older call form.
class setJumpNew : public XQModule {
public:
    static constexpr const char* settingsURL = "app-settings:";

    // Opens the settings page when the application can; answers nothing.
    void open(const base::Value& param);
    // {"state": any notification kind allowed}, callback kept open.
    void isUserNotificationEnable(const base::Value& param);
};
