#pragma once

#include "native/core/QNTBaseComponent.h"

// The script object "$navigator": what a browser page reads from its navigator, computed at each
// read: "userAgent", "appCodeName", "product", "appName", "appVersion", "language", "languages",
// "platform", "oscpu", "system", "vendor", "brand" and "model"; any other name reads the stored
// attribute. Main thread.
class QNTObjectNavigator : public QNTBaseComponent {
public:
    std::optional<base::Value> getAttribute(const std::string& name) const override;
};
