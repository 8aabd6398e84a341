#pragma once

#include "native/components/lists/QNTToggleButtonComponent.h"
#include "native/core/QNTComponent.h"

namespace ui {
class Button;
}

// "checkbox": a button showing the icon font's check mark while selected, in a rounded grey frame
// (or the page's "icon" and "selectedIcon" images). A tap (or a label's) flips it, stores
// "checked", fires "change" {"checked"} and tells the enclosing checkbox-group. Main thread.
class QNTCheckboxComponent : public QNTToggleButtonComponent {
public:
    void onClick(ui::Button& button) override;

protected:
    void styleButton(ui::Button& button) override;
    double iconInset() const override { return 6; }
    void clearIconFontLook(ui::Button& button) override;
};
