#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <memory>

// The vibration motor: series of vibrations one after the other (a notification's "vibrate"),
// one long vibration, and impact feedback (0 light, 1 medium, 2 heavy). One shared instance; one
// series at a time, a new one restarts the count. Main thread.
class XQVibrate : public XQObject {
public:
    static const std::shared_ptr<XQVibrate>& sharedVibrate();

    ~XQVibrate() override;

    // One vibration per entry (the entries' values are not used).
    void startWithTimes(size_t times);
    void vibrate();
    void stop();
    void vibrateShort(int style);
    void vibrateLong();

    // How long one vibration of the motor lasts; the next of a series starts after it.
    static constexpr double vibrationSeconds = 0.4;

private:
    size_t m_totalTimes = 0;
    size_t m_currentIndex = 0;
};
