#pragma once

#include "native/components/lists/QNTFormProtocol.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <vector>

class QNTRadioComponent;

// "radio-group": the radios inside it at any depth (found anew on each use), at most one of them
// selected after a tap, as one form field: "name", the "value" of the first selected radio (an
// empty text when none), reset by unselecting them all without events. After a member's tap it
// unselects the others and fires "change" {"value": the tapped radio's value}. "disabled" keeps
// touches from all of it. Main thread.
class QNTRadioGroupComponent : public QNTComponent, public QNTFormProtocol {
public:
    void setAttribute(const base::Value& changed) override;

    // The radios under `component`, depth first in child order (a radio is not searched).
    void component(
        const QNTComponent& component, std::vector<std::shared_ptr<QNTRadioComponent>>& members) const;
    void didValueChanged(QNTRadioComponent& selected);

    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;
};
