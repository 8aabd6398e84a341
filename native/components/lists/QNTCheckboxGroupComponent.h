#pragma once

#include "native/components/lists/QNTFormProtocol.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <vector>

class QNTCheckboxComponent;

// "checkbox-group": the checkboxes inside it at any depth (found anew on each use) as one form
// field: "name", the list of the "value" of every checked one, reset by unchecking them all
// without events. After a member's tap it fires "change" {"value": list}. "disabled" keeps
// touches from all of it. Main thread.
class QNTCheckboxGroupComponent : public QNTComponent, public QNTFormProtocol {
public:
    void setAttribute(const base::Value& changed) override;

    // The checkboxes under `component`, depth first in child order (a checkbox is not searched).
    void component(
        const QNTComponent& component, std::vector<std::shared_ptr<QNTCheckboxComponent>>& members) const;
    void didValueChanged();

    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;
};
