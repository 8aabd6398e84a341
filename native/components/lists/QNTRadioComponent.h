#pragma once

#include "native/components/lists/QNTToggleButtonComponent.h"

namespace ui {
class Button;
}

// "radio": a button showing the icon font's empty circle, and its filled circle with a check mark
// while selected (or the page's "icon" and "selectedIcon" images). A tap (or a label's) on an
// unselected radio selects it, stores "checked", fires "change" {"checked": true} and tells the
// enclosing radio-group, which unselects the others. "checked", "disabled", "color" and "value" as
// for the checkbox. Main thread.
class QNTRadioComponent : public QNTToggleButtonComponent {
public:
    // Nothing when already selected.
    void onClick(ui::Button& button) override;

protected:
    void styleButton(ui::Button& button) override;
    double iconInset() const override { return 0; }
    void clearIconFontLook(ui::Button& button) override;
};
