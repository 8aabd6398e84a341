#pragma once

#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTFormProtocol.h"
#include "native/components/lists/QNTLabelAction.h"
#include "native/core/QNTComponent.h"

#include <memory>

namespace ui {
class Switch;
}

// "switch": the toolkit's on/off switch. "checked" sets it without an event (the focus pseudo
// state while on), "disabled" keeps touches from it, "color" tints it when on. A user toggle (or a
// label's) stores "checked" and fires "change" {"value"}; reads of "checked" answer the creation
// value until the page sets it again. A form field: "name", on as a boolean, reset to off. Main
// thread.
class QNTSwitchComponent : public QNTComponent, public QNTFormProtocol, public QNTLabelAction {
public:
    const std::shared_ptr<ui::Switch>& switchControl() const { return m_switch; }

    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void _setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;

    // The user's toggle.
    void valueChanged();
    // Only while enabled: flips the switch, then as a user toggle.
    void onLabelAction() override;

    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;

private:
    std::shared_ptr<ui::Switch> m_switch;
};
