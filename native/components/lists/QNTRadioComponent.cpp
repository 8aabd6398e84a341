/*
 * Gives a toggle button its radio look and its one-way tap. A tap first changes the button and the
 * stored attribute, then fires the radio's own event, and last tells the nearest group, so the
 * radio is already selected when either event goes out.
 */
#include "native/components/lists/QNTRadioComponent.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTRadioGroupComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/Button.h"

XQ_REGISTER_CLASS(QNTRadioComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("radio", QNTRadioComponent);

void QNTRadioComponent::styleButton(ui::Button& button)
{
    button.setTitle(QNTIconFont::iconCodeWithType("radio"), ui::ControlStateNormal);
    button.setTitleColor(XQColor::colorFromNSString("#ccc"), ui::ControlStateNormal);
    button.setTitle(QNTIconFont::iconCodeWithType("success"), ui::ControlStateSelected);
    button.setTitleColor(qntDefaultStyleColor(*this), ui::ControlStateSelected);
}

void QNTRadioComponent::clearIconFontLook(ui::Button& button)
{
    // Both states have to be cleared, as styleButton gives each its own title.
    button.setTitle(std::nullopt, ui::ControlStateNormal);
    button.setTitle(std::nullopt, ui::ControlStateSelected);
}

void QNTRadioComponent::onClick(ui::Button& button)
{
    if (button.isSelected())
        return;
    button.setSelected(true);
    _setState(QNTStyleCascade::Focus);
    _storeUserAttribute("checked", true);
    if (qntListensTo(*this, "change"))
        fireEvent("change", std::optional<base::Value>(base::Value { { "checked", true } }));
    // Stops at the nearest group, so with nested groups the outer one isn't told; for a radio
    // outside a group the walk just ends at the root.
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (auto group = std::dynamic_pointer_cast<QNTRadioGroupComponent>(ancestor)) {
            group->didValueChanged(*this);
            break;
        }
    }
}
