/*
 * Draws a toggle button as a checkbox and carries out its tap. A tap flips the button's selected
 * flag, and the style state, the stored attribute, the event and the group's notice follow from
 * that one new value, in that order.
 */
#include "native/components/lists/QNTCheckboxComponent.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCheckboxGroupComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

XQ_REGISTER_CLASS(QNTCheckboxComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("checkbox", QNTCheckboxComponent);

void QNTCheckboxComponent::styleButton(ui::Button& button)
{
    button.layer()->setCornerRadius(4);
    button.layer()->setBorderWidth(1);
    button.layer()->setBorderColor(*XQColor::colorFromNSString("#ccc"));
    button.setTitle(QNTIconFont::iconCodeWithType("success_no_circle"), ui::ControlStateSelected);
    button.setTitleColor(qntDefaultStyleColor(*this), ui::ControlStateSelected);
}

void QNTCheckboxComponent::clearIconFontLook(ui::Button& button)
{
    // Takes back the check mark, rounding and border that styleButton gave the button.
    button.setTitle(std::nullopt, ui::ControlStateSelected);
    button.layer()->setCornerRadius(0);
    button.layer()->setBorderWidth(0);
}

void QNTCheckboxComponent::onClick(ui::Button& button)
{
    bool now = !button.isSelected();
    button.setSelected(now);
    _setState(now ? QNTStyleCascade::Focus : QNTStyleCascade::Normal);
    // Stored before the event goes out, so the new value is in place when a "change" handler runs.
    _storeUserAttribute("checked", now);
    if (qntListensTo(*this, "change"))
        fireEvent("change", std::optional<base::Value>(base::Value { { "checked", now } }));
    // Only the nearest group is told, at whatever depth it lies, and it is told even when nobody
    // listens to this checkbox's own "change".
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (auto group = std::dynamic_pointer_cast<QNTCheckboxGroupComponent>(ancestor)) {
            group->didValueChanged();
            break;
        }
    }
}
