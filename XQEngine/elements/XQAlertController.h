#pragma once

#include "platform/base/Value.h"
#include "platform/ui/AlertController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Window;
}

// The engine's one way of showing a system alert. Every alert is presented on a process-wide
// window of its own at the alert level, and all alerts of the process pass through one
// presentation queue: an alert asked for while another is on screen is presented on top of it as
// soon as the one before has finished appearing (or a second after it was asked to appear),
// instead of being refused. Main thread only.
class XQAlertController : public ui::AlertController {
public:
    // The alert and the tapped button's position in the array the alert was made from.
    using ActionHandler = std::function<void(XQAlertController& alert, size_t index)>;
    // Answers whether the alert may stay closed after the tap; false shows it again.
    using ShouldDismissBlock = std::function<bool(XQAlertController& alert, size_t index)>;

    // How long a presentation may take before the queue hands on to the next alert anyway.
    static constexpr double handOnDelay = 1.0;

    XQAlertController(std::string title, std::string message);
    ~XQAlertController() override;

    // One default button per element, in order, titled with the element's text (numbers show as
    // their digits). Not yet shown.
    static std::shared_ptr<XQAlertController> alertWithTitle(const std::optional<std::string>& title,
        const std::optional<std::string>& message, const std::vector<base::Value>& buttons,
        ActionHandler actionHandler);
    static std::shared_ptr<XQAlertController> alertWithTitle(const std::optional<std::string>& title,
        const std::optional<std::string>& message, const std::vector<std::string>& buttons,
        ActionHandler actionHandler);

    // Presents the alert through the queue; safe at any time, also while other alerts show.
    void show();
    // The alert takes the light or dark style of the calling page's window (none: the system's).
    void takeInterfaceStyleOf(const std::shared_ptr<ui::ViewController>& pageWindow);
    void setInterfaceStyle(std::optional<ui::InterfaceStyle> style) { m_interfaceStyle = style; }

    const ShouldDismissBlock& shouldDismissBlock() const { return m_shouldDismiss; }
    void setShouldDismissBlock(ShouldDismissBlock block) { m_shouldDismiss = std::move(block); }

    // The alert window, created when there is none.
    static std::shared_ptr<ui::Window> presentingWindow();
    // The controller to present on: the end of the alert window's presented chain.
    static std::shared_ptr<ui::ViewController> findVC();
    // Leaves the queue and lets the next alert in it show.
    void showNextIfNeed();

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    // The root controller of the application's main window, whose rotation the alerts follow.
    static base::HookPoint<std::shared_ptr<ui::ViewController>()>& applicationRootViewController();

    // Inspection for tests: the queue, the alert window while it exists, and a fresh start.
    static std::vector<std::shared_ptr<XQAlertController>> queuedAlerts();
    static std::shared_ptr<ui::Window> existingWindow();
    // The top-most alert on screen, or null.
    static std::shared_ptr<XQAlertController> topAlert();
    static void resetForTesting();

private:
    void buttonTapped(size_t index);

    ActionHandler m_actionHandler;
    ShouldDismissBlock m_shouldDismiss;
    std::optional<ui::InterfaceStyle> m_interfaceStyle;
    // A button of this showing was tapped (reset by each presentation).
    bool m_answered = false;
};
