/*
 * Presents the checkboxes below a component as one form field. Reading and resetting the value
 * both start with the same recursive walk, so no member list has to follow changes in the tree.
 * Taps arrive through didValueChanged, which sends out what formValue computes.
 */
#include "native/components/lists/QNTCheckboxGroupComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCheckboxComponent.h"
#include "native/components/lists/QNTFormComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/View.h"

XQ_REGISTER_CLASS(QNTCheckboxGroupComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("checkbox-group", QNTCheckboxGroupComponent);

void QNTCheckboxGroupComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        view()->setUserInteractionEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
}

void QNTCheckboxGroupComponent::component(
    const QNTComponent& component, std::vector<std::shared_ptr<QNTCheckboxComponent>>& members) const
{
    for (const auto& child : component.subcomponents()) {
        if (auto checkbox = std::dynamic_pointer_cast<QNTCheckboxComponent>(child)) {
            members.push_back(std::move(checkbox));
            continue;
        }
        // Every child that is no checkbox is searched, a nested group included. The this-> is
        // needed because the parameter hides the method of the same name.
        this->component(*child, members);
    }
}

void QNTCheckboxGroupComponent::didValueChanged()
{
    if (!qntListensTo(*this, "change"))
        return;
    // formValue() gives an array even when nothing is checked, so it can be dereferenced.
    fireEvent("change", std::optional<base::Value>(base::Value { { "value", *formValue() } }));
}

std::optional<std::string> QNTCheckboxGroupComponent::formName() const
{
    return qntAttributeText(attributes(), "name");
}

std::optional<base::Value> QNTCheckboxGroupComponent::formValue() const
{
    std::vector<std::shared_ptr<QNTCheckboxComponent>> members;
    component(*this, members);
    base::Value values = base::Value::array();
    for (const auto& member : members) {
        // A checked box without a value still counts, as "": with "a" checked, "b" unchecked and a
        // third checked without a value, the list is ["a", ""].
        if (member->checked())
            values.push_back(member->value().value_or(base::Value("")));
    }
    return values;
}

void QNTCheckboxGroupComponent::resetValue()
{
    std::vector<std::shared_ptr<QNTCheckboxComponent>> members;
    component(*this, members);
    for (const auto& member : members) {
        if (member->checked())
            member->setChecked(false);
    }
}
