#pragma once

// What the drawer and slide layout suites share: the window fixture (a widget, a shown key window
// on the manual clock, a widget controller stand-in), a finger on that window, and the pause
// that lets a layout's 0.3 s animations end.

#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace panetest {

class PaneLayoutTest : public windowtest::WindowTest {
protected:
    // Lets the running pane animations finish and lays the window out.
    void settle()
    {
        clock.advance(0.4);
        window->layoutIfNeeded();
    }
    ui::TouchScript finger() { return ui::TouchScript(window); }
    // A horizontal drag of `distance` points from `start`, then the finger lifts; the animation
    // that follows is left to settle().
    void dragBy(const ui::Point& start, double distance)
    {
        finger().drag(start, { start.x + distance, start.y }, 0.2, 10);
    }
    double screenWidth() const { return window->bounds().width(); }
};

} // namespace panetest
