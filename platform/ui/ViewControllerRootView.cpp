/*
 * Passes layout and window moves on to a controller held weakly; once that controller is gone, the
 * view behaves as a plain View.
 */
#include "platform/ui/ViewControllerRootView.h"

#include "platform/ui/ViewController.h"

namespace ui {

ViewControllerRootView::ViewControllerRootView(
    const Rect& frame, const std::shared_ptr<ViewController>& controller)
    : View(frame)
    , m_controller(controller)
{
}

void ViewControllerRootView::layoutSubviews()
{
    // One strong reference spans the whole layout, so the did call reaches the controller that got
    // the will call.
    auto owner = controller();
    if (owner)
        owner->viewWillLayoutSubviews();
    layoutContent();
    if (owner)
        owner->viewDidLayoutSubviews();
}

void ViewControllerRootView::willMoveToWindow(Window* newWindow)
{
    View::willMoveToWindow(newWindow);
    if (auto owner = controller())
        owner->viewWillMoveToWindow(newWindow);
}

void ViewControllerRootView::didMoveToWindow()
{
    View::didMoveToWindow();
    if (auto owner = controller())
        owner->viewDidMoveToWindow();
}

} // namespace ui
