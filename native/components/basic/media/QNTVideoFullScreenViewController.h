#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/TransitionAnimator.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>

class QNTVideoInternalViewComponent;
namespace ui {
class ScrollView;
}

class QNTFullScreenViewControllerDelegate {
public:
    virtual ~QNTFullScreenViewControllerDelegate() = default;
    virtual void didExitFullScreen() { }
};

// Shows a video full screen: presented over the page's controller, it takes the video view out
// of the page into its container, growing it from its place on the page to the whole screen in
// its own transition (0.4 s), fixes which orientations are allowed while shown, and on dismissal
// shrinks the view back to its place and returns it to its component, beneath the component's
// other views. When the orientation it presents in is not the interface's, the interface turns to
// it for the presentation and back after the dismissal. Main thread.
class QNTVideoFullScreenViewController : public ui::ViewController,
                                         public ui::ViewControllerTransitioningDelegate,
                                         public ui::TransitionAnimator {
public:
    static std::shared_ptr<QNTVideoFullScreenViewController> create();

    void setDelegate(std::weak_ptr<QNTFullScreenViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<QNTVideoInternalViewComponent> videoComponent() const { return m_videoComponent.lock(); }
    void setVideoComponent(const std::shared_ptr<QNTVideoInternalViewComponent>& component)
    {
        m_videoComponent = component;
    }
    ui::InterfaceOrientation preferredInterfaceOrientation() const { return m_preferredInterfaceOrientation; }
    void setPreferredInterfaceOrientation(ui::InterfaceOrientation orientation)
    {
        m_preferredInterfaceOrientation = orientation;
    }
    bool autoRotate() const { return m_autoRotate; }
    void setAutoRotate(bool autoRotate) { m_autoRotate = autoRotate; }
    const std::shared_ptr<ui::ScrollView>& containerView();
    bool isDismiss() const { return m_isDismiss; }
    // Marks the dismissal, then dismisses as every controller does.
    void dismiss(bool animated, std::function<void()> completion);

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override
    {
        return m_preferredInterfaceOrientation;
    }
    void viewWillTransitionToSize(const ui::Size& size, double duration) override;

    // ViewControllerTransitioningDelegate: this controller animates both ways.
    std::shared_ptr<ui::TransitionAnimator> animatorForPresentation(
        ui::ViewController& presented, ui::ViewController& presenting, ui::ViewController& source) override;
    std::shared_ptr<ui::TransitionAnimator> animatorForDismissal(ui::ViewController& dismissed) override;
    // TransitionAnimator
    double transitionDuration(const ui::TransitionContext&) const override { return kTransitionDuration; }
    void animateTransition(ui::TransitionContext& context) override;

    static constexpr double kTransitionDuration = 0.4;

private:
    void animatePresentation(ui::TransitionContext& context);
    void animateDismissal(ui::TransitionContext& context);

    std::weak_ptr<QNTFullScreenViewControllerDelegate> m_delegate;
    std::weak_ptr<QNTVideoInternalViewComponent> m_videoComponent;
    ui::InterfaceOrientation m_preferredInterfaceOrientation { ui::InterfaceOrientation::Portrait };
    bool m_autoRotate { false };
    std::shared_ptr<ui::ScrollView> m_containerView;
    bool m_isDismiss { false };
    // The interface's orientation before the presentation turned it.
    std::optional<ui::InterfaceOrientation> m_orientationBefore;
};
