#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ViewController;

// The view a controller makes in its default loadView (containers make subclasses): it tells
// the controller around its layout and when it moves into or out of a window, which is when a
// child controller's view appears or disappears.
class ViewControllerRootView : public View {
public:
    ViewControllerRootView(const Rect& frame, const std::shared_ptr<ViewController>& controller);

    std::shared_ptr<ViewController> controller() const { return m_controller.lock(); }

    void layoutSubviews() override;
    void willMoveToWindow(Window* newWindow) override;
    void didMoveToWindow() override;

protected:
    // What the view lays out between the controller's will and did layout calls; the default is
    // View's (constraints).
    virtual void layoutContent() { View::layoutSubviews(); }

private:
    std::weak_ptr<ViewController> m_controller;
};

} // namespace ui
