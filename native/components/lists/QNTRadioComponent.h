#pragma once

#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTLabelAction.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>

namespace ui {
class Button;
}

// "radio": a button showing the icon font's empty circle, and its filled circle with a check mark
// while selected (or the page's "icon" and "selectedIcon" images). A tap (or a label's) on an
// unselected radio selects it, stores "checked", fires "change" {"checked": true} and tells the
// enclosing radio-group, which unselects the others. "checked", "disabled", "color" and "value" as
// for the checkbox. Main thread.
class QNTRadioComponent : public QNTComponent, public QNTLabelAction {
public:
    const std::shared_ptr<ui::Button>& button() const { return m_button; }
    bool checked() const;
    std::optional<base::Value> value() const;

    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void setAttribute(const base::Value& changed) override;
    void _setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;

    void setChecked(bool checked);
    // Nothing when already selected.
    void onClick(ui::Button& button);
    void onLabelAction() override;

private:
    std::shared_ptr<ui::Button> m_button;
};
