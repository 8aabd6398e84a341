#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <memory>

class XQModuleMethodContext;

// The screen-broadcast service picker. The stand-in platform carries no broadcast service, so
// the system hands over no picker and, as on a device without one, nothing is shown; nothing is
// ever answered.
class VLappExtension : public XQModule {
public:
    void jsmethod_open(const std::shared_ptr<XQModuleMethodContext>& context);
};
