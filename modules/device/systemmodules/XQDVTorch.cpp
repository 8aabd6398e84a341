/*
 * Switches the simulated device's torch; open, close and toggle all end in setTorch, which does
 * nothing but log when the device has none.
 */
#include "modules/device/systemmodules/XQDVTorch.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Log.h"
#include "platform/device/SimulatedDevice.h"

XQ_REGISTER_CLASS(XQDVTorch, XQModule)
{
    cls.instanceMethod("toggle:", &XQDVTorch::toggle);
    cls.instanceMethod("open:", &XQDVTorch::open);
    cls.instanceMethod("close:", &XQDVTorch::close);
}

void XQDVTorch::setTorch(bool on)
{
    auto& device = device::SimulatedDevice::shared();
    if (!device.hasTorch()) {
        base::Log::line("no torch");
        return;
    }
    device.setTorchOn(on);
}

void XQDVTorch::open(const base::Value&)
{
    setTorch(true);
}

void XQDVTorch::close(const base::Value&)
{
    setTorch(false);
}

void XQDVTorch::toggle(const base::Value& param)
{
    if (m_isOpen)
        close(param);
    else
        open(param);
    // Flipped last because the branch above needs the old value: from false, toggle opens and ends
    // at true.
    m_isOpen = !m_isOpen;
}
