#pragma once

#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "form": gathers the fields inside it (the components of the tags "switch", "slider", "input",
// "textarea", "checkbox-group", "radio-group" and "picker" that answer QNTFormProtocol) into one
// "submit" {"value": {name: value}} and resets them all on "reset" {}. Its buttons call submit and
// reset; the fields are collected anew on each call. Main thread.
class QNTFormComponent : public QNTComponent {
public:
    // Collects the fields under `component`, depth first in child order; a field's own children
    // are not searched, a nested form's are.
    void component(const QNTComponent& component, std::vector<std::shared_ptr<QNTComponent>>& fields) const;
    // Nothing unless the page listens to "submit".
    void submit();
    // Every field is reset (named or not), then "reset" goes out when listened.
    void reset();

    // The nearest form among the ancestors of `component`, or null.
    static std::shared_ptr<QNTFormComponent> enclosingForm(const QNTComponent& component);
};

// Whether the page script listens to `name` on the component.
bool qntListensTo(const QNTBaseComponent& component, std::string_view name);
// An attribute of a dictionary as text: a text as it is, a number's text, a boolean "1" or "0";
// none when absent or of another kind.
std::optional<std::string> qntAttributeText(const base::Value& attributes, std::string_view key);
// The attribute read by the HTML boolean rule, none when absent.
std::optional<bool> qntAttributeBool(const base::Value& attributes, std::string_view key);
