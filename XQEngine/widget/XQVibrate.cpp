/*
 * Runs a series of vibrations as a chain of delayed main run loop calls, in which vibrate counts,
 * records one vibration and books its own next call until the total given to startWithTimes is
 * reached.
 */
#include "XQEngine/widget/XQVibrate.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"

XQ_REGISTER_CLASS(XQVibrate, XQObject)
{
}

const std::shared_ptr<XQVibrate>& XQVibrate::sharedVibrate()
{
    static const std::shared_ptr<XQVibrate> shared = std::make_shared<XQVibrate>();
    return shared;
}

XQVibrate::~XQVibrate()
{
    // The booked call holds a bare this, so it must not outlive the object.
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQVibrate::startWithTimes(size_t times)
{
    base::RunLoop::main().cancelDelayedCalls(this);
    m_totalTimes = times;
    m_currentIndex = 0;
    vibrate();
}

void XQVibrate::vibrate()
{
    // For two times, the calls at 0 and 0.4 seconds record a vibration and the third, at 0.8, ends
    // the series.
    if (m_currentIndex >= m_totalTimes) {
        stop();
        return;
    }
    ++m_currentIndex;
    device::SimulatedDevice::shared().recordVibration("vibrate");
    base::RunLoop::main().performAfter(
        vibrationSeconds, [this] { vibrate(); }, this);
}

void XQVibrate::stop()
{
    m_totalTimes = 0;
    m_currentIndex = 0;
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQVibrate::vibrateShort(int style)
{
    const char* kind = style == 0 ? "impact-light" : style == 2 ? "impact-heavy" : "impact-medium";
    device::SimulatedDevice::shared().recordVibration(kind);
}

void XQVibrate::vibrateLong()
{
    device::SimulatedDevice::shared().recordVibration("vibrate");
}
