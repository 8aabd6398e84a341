#pragma once

#include <memory>

class QNTComponent;
namespace ui {
class View;
}

// The back pointer from a view to the component that owns it. The component owns its view; the
// view never keeps its component alive (the link is weak), and a component clears the link before
// it goes. Main thread.
std::shared_ptr<QNTComponent> qnt_component(const ui::View* view);
// Null clears the link.
void setQnt_component(ui::View* view, const std::shared_ptr<QNTComponent>& component);
