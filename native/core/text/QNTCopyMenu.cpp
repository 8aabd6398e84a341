/*
 * Keeps one weak record of the menu on screen and the label it copies from, shared by the
 * functions here. show presents the menu and fills the record; choosing Copy or calling hide
 * clears it, and shownMenu clears it when it finds the pair no longer on screen.
 */
#include "native/core/text/QNTCopyMenu.h"

#include "native/core/text/QNTLabel.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TextEditing.h"

namespace {

struct ShownCopyMenu {
    std::weak_ptr<ui::SelectionMenuView> menu;
    std::weak_ptr<ui::View> label;
};

ShownCopyMenu& shownCopyMenu()
{
    static ShownCopyMenu shown;
    return shown;
}

} // namespace

namespace QNTCopyMenu {

std::shared_ptr<ui::SelectionMenuView> shownMenu()
{
    auto& shown = shownCopyMenu();
    auto menu = shown.menu.lock();
    if (!menu)
        return nullptr;
    // A menu whose label has gone, or left its window, has nothing left to copy.
    auto label = shown.label.lock();
    if (!label || !label->window() || !menu->superview()) {
        menu->removeFromSuperview();
        shown = {};
        return nullptr;
    }
    return menu;
}

bool isVisible()
{
    return shownMenu() != nullptr;
}

bool show(QNTLabel& label)
{
    // isVisible first clears away a menu whose label has left its window, so a stale one does not
    // block the new one.
    if (isVisible() || !label.copyText() || !label.window())
        return false;
    if (!label.isFirstResponder())
        label.becomeFirstResponder();
    std::weak_ptr<ui::View> weakLabel = std::static_pointer_cast<ui::View>(label.shared_from_this());
    auto menu = ui::presentTextEditMenu(
        label, label.bounds(), { ui::EditAction::Copy }, [weakLabel](ui::EditAction) {
            // The record goes first, so it is cleared even when the label no longer exists.
            shownCopyMenu() = {};
            auto owner = std::static_pointer_cast<QNTLabel>(weakLabel.lock());
            if (!owner)
                return;
            if (auto text = owner->copyText())
                device::SimulatedDevice::shared().clipboard().setText(*text);
        });
    if (!menu)
        return false;
    shownCopyMenu() = { menu, weakLabel };
    return true;
}

void hide()
{
    if (auto menu = shownCopyMenu().menu.lock())
        menu->removeFromSuperview();
    shownCopyMenu() = {};
}

} // namespace QNTCopyMenu
