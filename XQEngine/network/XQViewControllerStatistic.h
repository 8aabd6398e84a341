#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

// Page-view timing, added to every view controller: how long each screen is visible, in whole
// seconds of the statistics service's foreground clock, and from which screen it was opened.
// When a timing ends the page record {"name", "from", "duration"} goes to the statistics
// service's addPageInfo. The statistics service installs the hooks (installHooks) when it is
// created in a build whose statistics are on; nothing here runs otherwise. Main thread only.
class XQViewControllerStatistic {
public:
    // The values stored on each controller (none, 0 or false until set).
    static bool statisticDisabled(const ui::ViewController& controller);
    static void setStatisticDisabled(ui::ViewController& controller, bool disabled);
    // Title of the controller this one was presented or pushed from.
    static std::optional<std::string> fromPage_xq(const ui::ViewController& controller);
    static void setFromPage_xq(ui::ViewController& controller, std::optional<std::string> fromPage);
    // Milliseconds since 1970 of the first appearance.
    static int64_t timestamp_xq(const ui::ViewController& controller);
    static void setTimestamp_xq(ui::ViewController& controller, int64_t timestamp);
    // The statistics clock at the last appearance and disappearance (0 while on screen).
    static int64_t startTime_xq(const ui::ViewController& controller);
    static void setStartTime_xq(ui::ViewController& controller, int64_t time);
    static int64_t endTime_xq(const ui::ViewController& controller);
    static void setEndTime_xq(ui::ViewController& controller, int64_t time);

    // Starts the timing (appearance, and the controller on screen when the application returns
    // to the foreground); ends it and hands the record over (disappearance, and entering the
    // background). Neither does anything for a disabled controller or a navigation controller.
    static void xq_startStatistic(ui::ViewController& controller);
    static void xq_endStatistic(ui::ViewController& controller);

    // Wraps the controllers' appearance, disappearance and presentation and the navigation
    // controllers' push with the timing hooks; once.
    static void installHooks();

    // What the statistics service supplies: its foreground clock in whole seconds (until it is
    // installed, the run loop's clock), and addPageInfo, which keeps nothing in this system.
    static base::HookPoint<int64_t()>& timeInterval();
    static base::HookPoint<void(const base::Value& pageInfo)>& addPageInfo();
    // The window name (ctrlName) of a controller that is a window, for an untitled one; the
    // windows layer answers it. None for any other controller.
    static base::HookPoint<std::optional<std::string>(ui::ViewController& controller)>& windowName();
};
