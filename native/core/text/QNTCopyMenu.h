#pragma once

#include <memory>

class QNTLabel;
namespace ui {
class SelectionMenuView;
}

// The copy menu of selectable text, one for the whole program as the platform's shared menu is:
// a selection menu bar with "Copy" in the label's window, over the label's bounds. Choosing Copy
// puts the label's text on the pasteboard and closes the menu; the menu also goes with its label.
// Main thread.
namespace QNTCopyMenu {

// Shows the menu for `label`; nothing (false) when the menu is visible already, or the label has
// nothing to copy or no window.
bool show(QNTLabel& label);
void hide();
bool isVisible();
// The bar while it is visible.
std::shared_ptr<ui::SelectionMenuView> shownMenu();

} // namespace QNTCopyMenu
