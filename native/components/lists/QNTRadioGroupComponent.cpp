/*
 * Treats the radios below it as one field without keeping a list of them: each operation walks the
 * component tree again and reads or changes the radios it finds. A tapped radio calls in through
 * didValueChanged, which settles the others before the group's event goes out. The form methods
 * use the same walk, so added or removed radios need no registration.
 */
#include "native/components/lists/QNTRadioGroupComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTRadioComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/View.h"

XQ_REGISTER_CLASS(QNTRadioGroupComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("radio-group", QNTRadioGroupComponent);

void QNTRadioGroupComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    // A change without "disabled" leaves touch and state as they are.
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        view()->setUserInteractionEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
}

void QNTRadioGroupComponent::component(
    const QNTComponent& component, std::vector<std::shared_ptr<QNTRadioComponent>>& members) const
{
    for (const auto& child : component.subcomponents()) {
        if (auto radio = std::dynamic_pointer_cast<QNTRadioComponent>(child)) {
            members.push_back(std::move(radio));
            continue;
        }
        // Other components are searched through, nested radio-groups included, so their radios
        // count as members here too.
        this->component(*child, members);
    }
}

void QNTRadioGroupComponent::didValueChanged(QNTRadioComponent& selected)
{
    std::vector<std::shared_ptr<QNTRadioComponent>> members;
    component(*this, members);
    for (const auto& member : members) {
        if (member.get() != &selected)
            member->setChecked(false);
    }
    // Fired after the loop, so the former choice is already unselected when a handler asks for the
    // form value.
    if (qntListensTo(*this, "change"))
        fireEvent("change",
            std::optional<base::Value>(
                base::Value { { "value", selected.value().value_or(base::Value("")) } }));
}

std::optional<std::string> QNTRadioGroupComponent::formName() const
{
    return qntAttributeText(attributes(), "name");
}

std::optional<base::Value> QNTRadioGroupComponent::formValue() const
{
    std::vector<std::shared_ptr<QNTRadioComponent>> members;
    component(*this, members);
    for (const auto& member : members) {
        // A selected radio without a value gives the same empty text as no selection.
        if (member->checked())
            return member->value().value_or(base::Value(""));
    }
    return base::Value("");
}

void QNTRadioGroupComponent::resetValue()
{
    std::vector<std::shared_ptr<QNTRadioComponent>> members;
    component(*this, members);
    for (const auto& member : members) {
        if (member->checked())
            member->setChecked(false);
    }
}
