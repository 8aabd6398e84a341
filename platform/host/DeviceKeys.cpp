/*
 * Acts out phone keys by driving the application's state, its notifications and a simulated
 * finger. The slide and the return from home are delayed calls on the main run loop, registered
 * under this object so that the destructor can cancel them together. m_slideStep is -1 at rest and
 * counts the steps while a slide runs.
 */
#include "platform/host/DeviceKeys.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/host/PointerTouches.h"
#include "platform/host/ScreenCapture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace host {

DeviceKeys::DeviceKeys()
    : m_finger(std::make_unique<PointerTouches>())
{
}

DeviceKeys::~DeviceKeys()
{
    // The slide's calls hold a bare pointer to this object, so they go first; then the finger,
    // which may be down in mid-slide.
    base::RunLoop::main().cancelDelayedCalls(this);
    m_finger->cancel();
}

void DeviceKeys::back()
{
    if (m_backHandler) {
        m_backHandler();
        return;
    }
    slideBack();
}

void DeviceKeys::slideBack()
{
    if (isSlidingBack())
        return;
    m_slideStep = 0;
    ui::Rect screen = ui::Screen::main().bounds();
    m_finger->press(ui::Point { 1, screen.midY() });
    slideBackStep();
}

void DeviceKeys::slideBackStep()
{
    // The steps run on the loop's clock, so the gesture has a real speed (and tests on the manual
    // clock see it exactly).
    base::RunLoop::main().performAfter(
        slideBackDuration / slideBackSteps,
        [this] {
            ui::Rect screen = ui::Screen::main().bounds();
            ++m_slideStep;
            // With midX at 195, step 1 is at x = 20.4, step 5 at 98 and step 10, the release, at
            // 195.
            double x = 1 + (screen.midX() - 1) * m_slideStep / slideBackSteps;
            if (m_slideStep < slideBackSteps) {
                m_finger->move(ui::Point { x, screen.midY() });
                slideBackStep();
                return;
            }
            m_finger->release(ui::Point { x, screen.midY() });
            // Cleared after the release, so a slide asked for by a handler of that touch is still
            // ignored.
            m_slideStep = -1;
        },
        this, base::RunLoopMode::Common);
}

void DeviceKeys::home(double awaySeconds)
{
    auto& application = ui::Application::shared();
    // A second press while away would otherwise queue another return.
    if (application.applicationState() == ui::ApplicationState::Background)
        return;
    application.setApplicationState(ui::ApplicationState::Background);
    base::RunLoop::main().performAfter(
        awaySeconds, [] { ui::Application::shared().setApplicationState(ui::ApplicationState::Active); },
        this, base::RunLoopMode::Common);
}

void DeviceKeys::shake()
{
    ui::Application::shared().simulateShake();
}

bool DeviceKeys::screenshot(const std::string& path)
{
    // The picture is taken before observers are told, so it does not show their reaction; they are
    // told even when writing fails.
    bool written = path.empty() || static_cast<bool>(ScreenCapture::writePNG(path));
    base::NotificationCenter::defaultCenter().post(
        userDidTakeScreenshotNotification, &ui::Application::shared());
    return written;
}

} // namespace host
