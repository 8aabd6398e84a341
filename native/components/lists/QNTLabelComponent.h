#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

// "label": a tap on it acts on its target control as if the control itself had been tapped. The
// target is the component whose "id" is the label's "for", or (without "for", or when it names no
// component) the first descendant, depth first, that answers QNTLabelAction. The label fires no
// event of its own. Main thread.
class QNTLabelComponent : public QNTComponent {
public:
    void viewDidLoad() override;
    // True while the label has a target, so that the page's own tap handling leaves its touches.
    bool _stopPropagation() const override;

    void onTap();
    // The first component under `component` (depth first, child order) answering QNTLabelAction.
    void component(const QNTComponent& component, std::shared_ptr<QNTComponent>& target) const;

private:
    // The control a tap acts on, or null.
    std::shared_ptr<QNTComponent> labelTarget() const;
};
