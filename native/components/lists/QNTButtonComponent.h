#pragma once

#include "native/components/basic/QNTTextComponent.h"
#include "native/components/lists/QNTLabelAction.h"

// "button": a text component whose tap submits ("type" "submit") or resets ("type" "reset") the
// nearest enclosing form; other types do nothing. "disabled" keeps touches from it (a label
// targeting it still acts). Its text is centred in its content frame. Main thread.
class QNTButtonComponent : public QNTTextComponent, public QNTLabelAction {
public:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setAttribute(const base::Value& changed) override;

    void onTap();
    // Also while disabled.
    void onLabelAction() override { onTap(); }
};
