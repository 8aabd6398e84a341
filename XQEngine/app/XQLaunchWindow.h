#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>

class XQLaunchViewController;

// The window that covers the application while the engine starts: one level above the normal
// windows, its root controller shows the launch picture (XQLaunchViewController). Other services
// lay views of their own on it (the consent page). It takes itself down at once or with a
// transition; the owner (XQLaunchWindowManager for the application delegate) drops it then.
// Main thread only.
class XQLaunchWindow : public ui::Window, public ui::AnimationDelegate {
    struct PrivateTag { };

public:
    // initWithFrame: level normal + 1, a new XQLaunchViewController as root controller (installed
    // once the window is owned, so that the controllers' code knows the window). The owner then
    // makes it key and visible.
    static std::shared_ptr<XQLaunchWindow> create(const ui::Rect& frame);
    XQLaunchWindow(PrivateTag, const ui::Rect& frame);
    ~XQLaunchWindow() override;

    // Whether a launch window made now would show an advert: the advert store answers at least
    // one advert and the first one's image loads.
    static bool shouldShowAD();

    // Called once the window has been taken down by an animated removal.
    const std::function<void()>& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(std::function<void()> block) { m_completionBlock = std::move(block); }

    // The root controller's canRemove: false while an advert counts down.
    bool canRemove() const;
    std::shared_ptr<XQLaunchViewController> launchViewController() const;

    // Lays the view on top of the launch picture; null is ignored.
    void addCustomLaunchView(const std::shared_ptr<ui::View>& view);

    // Takes the window down at once (normal level, hidden, no root controller), then calls the
    // completion.
    void removeLaunchViewWithCompletion(std::function<void()> completion);
    // Takes it down with the transition of {"type", "subType", "duration" (milliseconds, 300 by
    // default)}: "fade" fades the window out, the other transition types of XQAnimation play a
    // layer transition that reveals what lies below; no dictionary, "none" and unknown types take
    // it down at once.
    void removeLaunchViewWithAnimation(const base::Value& animation, std::function<void()> completion);

    // The window is the delegate of its own removal transition.
    void animationDidStart(ui::Animation& animation) override;
    void animationDidStop(ui::Animation& animation, bool finished) override;

private:
    void takeDown();

    std::function<void()> m_completionBlock;
};
