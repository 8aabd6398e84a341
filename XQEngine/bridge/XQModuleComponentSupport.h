#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class View;
}

// What a module class offers to be the element of a native page's tag: the hosting component
// (QNTUIModuleComponent) makes one module for the element only when it adopts this, shows the view
// loadViewWithAttribute answers and then forwards the element's attribute changes, listened events
// and content size. Only the view is required; the other hooks do nothing unless overridden.
// The module's dispose runs when the element goes. Main thread.
class XQModuleComponentSupport {
public:
    virtual ~XQModuleComponentSupport() = default;

    // All attributes of the element (a dictionary); the view to show at its content rectangle.
    virtual std::shared_ptr<ui::View> loadViewWithAttribute(const base::Value& attributes) = 0;
    // Only the attributes that changed, after the element applied them.
    virtual void setAttribute(const base::Value& /*changed*/) { }
    // An event name (a text) the page script now listens to on the element.
    virtual void addEvent(const base::Value& /*event*/) { }
    // The element's content size (padding and border excluded) after a layout changed its frame.
    virtual void onResize(const ui::Size& /*size*/) { }
};
