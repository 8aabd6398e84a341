/*
 * Accepts the page's open call and only writes a console line; the call's context is not used, so
 * its callback does not run.
 */
#include "modules/device/systemmodules/VLappExtension.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Log.h"

XQ_REGISTER_CLASS(VLappExtension, XQModule)
{
    cls.instanceMethod("jsmethod_open:", &VLappExtension::jsmethod_open);
}

void VLappExtension::jsmethod_open(const std::shared_ptr<XQModuleMethodContext>&)
{
    base::Log::line("VLappExtension: no broadcast service on this device, no picker to show");
}
