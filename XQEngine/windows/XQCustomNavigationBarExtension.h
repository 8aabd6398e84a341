#pragma once

#include <memory>
#include <string>

namespace ui {
class ViewController;
}
class XQNavigationBar;

// What every view controller gains for the engine's navigation bar: the bar itself, made on
// first use for a controller that turned on custom-bar support (tint: the label colour), and a
// default back button installed before the controller comes on screen. Main thread only.
class XQCustomNavigationBarExtension {
public:
    // Puts the default-back-button step after every controller's viewWillAppear; once per
    // process (the first navigation bar does it).
    static void install();

    // None unless supportCustomNavigationBar; made, added to the controller's view (loading it)
    // and stored on first use.
    static std::shared_ptr<XQNavigationBar> xq_navigationBar(ui::ViewController& controller);

    // After viewWillAppear, for a controller with a bar: with fewer than 2 controllers in its
    // navigation stack the back button goes; otherwise, unless the page gave its own back button,
    // the back button (made when missing: the engine's back arrow as a template image, the tint
    // colour) is titled with the title of the controller below, else "返回".
    static void XQHook_viewWillAppear(ui::ViewController& controller, bool animated);
    // The default back button: pops the controller unless it refuses (XQBackButtonHandler).
    static void xq_onBack(ui::ViewController& controller);

    // The title of the controller below this one in its navigation stack (its navigation item's
    // title, else its own), else the localised "返回".
    static std::string backTitle(ui::ViewController& controller);

    static constexpr double backButtonFontSize = 17;
    static constexpr double backArrowScale = 3;
};
