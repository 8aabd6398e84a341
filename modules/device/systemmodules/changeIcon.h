#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <memory>

class XQModuleMethodContext;

// Switches the home-screen icon: "name" (default "icon") names an alternate icon the bundle
// declares, "" the primary icon. Nothing happens when the bundle declares no alternates; nothing
// is answered, also on failure.
class changeIcon : public XQModule {
public:
    void jsmethod_change(const std::shared_ptr<XQModuleMethodContext>& context);
};
