/*
 * Walks the component tree under a form to find its fields, then packs their values into one event
 * or puts them back to their starting state. The walk selects by tag, while submit and reset
 * decide by a cast to QNTFormProtocol whether a collected component takes part. The free functions
 * read listeners and attributes and need no form.
 */
#include "native/components/lists/QNTFormComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTFormProtocol.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTStringUtils.h"

#include <algorithm>
#include <array>

XQ_REGISTER_CLASS(QNTFormComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("form", QNTFormComponent);

namespace {

bool qntFormIsFieldTag(std::string_view type)
{
    static constexpr std::array<std::string_view, 7> tags
        = { "switch", "slider", "input", "textarea", "checkbox-group", "radio-group", "picker" };
    return std::find(tags.begin(), tags.end(), type) != tags.end();
}

} // namespace

bool qntListensTo(const QNTBaseComponent& component, std::string_view name)
{
    const auto& events = component.events();
    return std::find(events.begin(), events.end(), name) != events.end();
}

std::optional<std::string> qntAttributeText(const base::Value& attributes, std::string_view key)
{
    const base::Value* entry = objectForKey(attributes, key);
    if (!entry)
        return std::nullopt;
    if (entry->is_boolean())
        return std::string(entry->get<bool>() ? "1" : "0");
    if (entry->is_string() || entry->is_number())
        return stringValueOf(*entry, "");
    return std::nullopt;
}

// A boolean goes through its text, "1" or "0", before the HTML rule reads it; null, a list or an
// object gives none, just like a missing key.
std::optional<bool> qntAttributeBool(const base::Value& attributes, std::string_view key)
{
    auto text = qntAttributeText(attributes, key);
    if (!text)
        return std::nullopt;
    return QNTString::htmlBoolValue(*text);
}

void QNTFormComponent::component(
    const QNTComponent& component, std::vector<std::shared_ptr<QNTComponent>>& fields) const
{
    for (const auto& child : component.subcomponents()) {
        // A field tag ends the descent even if the component does not answer QNTFormProtocol; the
        // callers' cast drops such a component later.
        if (qntFormIsFieldTag(child->type())) {
            fields.push_back(child);
            continue;
        }
        this->component(*child, fields);
    }
}

void QNTFormComponent::submit()
{
    if (!qntListensTo(*this, "submit"))
        return;
    std::vector<std::shared_ptr<QNTComponent>> fields;
    component(*this, fields);
    base::Value values = base::Value::object();
    for (const auto& field : fields) {
        auto* form = dynamic_cast<QNTFormProtocol*>(field.get());
        if (!form)
            continue;
        auto name = form->formName();
        if (!name)
            continue;
        // An input named "city" holding "Oslo" gives {"value": {"city": "Oslo"}}. Fields of the
        // same name share one key, so the later one in the walk wins.
        values[*name] = form->formValue().value_or(base::Value(""));
    }
    fireEvent("submit", std::optional<base::Value>(base::Value { { "value", std::move(values) } }));
}

void QNTFormComponent::reset()
{
    std::vector<std::shared_ptr<QNTComponent>> fields;
    component(*this, fields);
    // The fields are reset before the event goes out, so a listener finds them already reset.
    for (const auto& field : fields) {
        if (auto* form = dynamic_cast<QNTFormProtocol*>(field.get()))
            form->resetValue();
    }
    if (qntListensTo(*this, "reset"))
        fireEvent("reset", std::optional<base::Value>(base::Value::object()));
}

// The search starts at the parent, so a form asked about itself gets the form around it.
std::shared_ptr<QNTFormComponent> QNTFormComponent::enclosingForm(const QNTComponent& component)
{
    for (auto ancestor = component.supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (auto form = std::dynamic_pointer_cast<QNTFormComponent>(ancestor))
            return form;
    }
    return nullptr;
}

