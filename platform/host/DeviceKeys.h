#pragma once

#include <functional>
#include <memory>
#include <string>

namespace host {

class PointerTouches;

// The keys a phone has and a desktop lacks, as the program's window offers them:
// - back: the back handler when one is installed; else the slide-back gesture, a finger moved
//   from the left edge of the screen to its middle, through the touch dispatch;
// - home: the application goes to the background and, `awaySeconds` later on the run loop, back
//   to the foreground and active (through ui::Application's states and their notifications);
// - shake: the device's shake motion (began and ended);
// - screenshot: the user's screenshot (ApplicationUserDidTakeScreenshotNotification) and a PNG of
//   the whole screen at `path` (when given).
// Main thread only.
class DeviceKeys {
public:
    static constexpr const char* userDidTakeScreenshotNotification
        = "ApplicationUserDidTakeScreenshotNotification";
    static constexpr double slideBackDuration = 0.25;
    static constexpr int slideBackSteps = 10;

    DeviceKeys();
    ~DeviceKeys();
    DeviceKeys(const DeviceKeys&) = delete;
    DeviceKeys& operator=(const DeviceKeys&) = delete;

    // Replaces what back does (an engine that handles the back key itself); an empty handler
    // restores the slide-back gesture.
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }

    void back();
    void home(double awaySeconds = 1);
    void shake();
    // True when no file was asked for or it was written.
    bool screenshot(const std::string& path = {});

    bool isSlidingBack() const { return m_slideStep >= 0; }

private:
    void slideBack();
    void slideBackStep();

    std::function<void()> m_backHandler;
    std::unique_ptr<PointerTouches> m_finger;
    int m_slideStep = -1;
};

} // namespace host
