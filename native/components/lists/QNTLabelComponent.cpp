/*
 * Turns a tap on the label into the action of another control. The target is looked up afresh for
 * each tap and each propagation check and is never stored, so a changed "for" or changed children
 * count at once.
 */
#include "native/components/lists/QNTLabelComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTLabelAction.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

XQ_REGISTER_CLASS(QNTLabelComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("label", QNTLabelComponent);

void QNTLabelComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    // The recognizer belongs to the label's own view, so its handler holds the label weakly; a
    // strong reference would form a cycle.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    view()->addGestureRecognizer(ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer&) {
        if (auto self = std::static_pointer_cast<QNTLabelComponent>(weakSelf.lock()))
            self->onTap();
    }));
}

bool QNTLabelComponent::_stopPropagation() const
{
    return labelTarget() || QNTComponent::_stopPropagation();
}

void QNTLabelComponent::onTap()
{
    auto target = labelTarget();
    if (auto* action = dynamic_cast<QNTLabelAction*>(target.get()))
        action->onLabelAction();
}

void QNTLabelComponent::component(const QNTComponent& component, std::shared_ptr<QNTComponent>& target) const
{
    // A match is tested before its own children. If the first child merely wraps a control and the
    // second is itself a control, the wrapped one wins.
    for (const auto& child : component.subcomponents()) {
        if (dynamic_cast<QNTLabelAction*>(child.get())) {
            target = child;
            return;
        }
        this->component(*child, target);
        if (target)
            return;
    }
}

std::shared_ptr<QNTComponent> QNTLabelComponent::labelTarget() const
{
    if (auto forId = stringValueForKey(attributes(), "for")) {
        auto page = pageContext() ? pageContext()->page() : nullptr;
        // A component found by "for" settles the search: if it is no label action the result is
        // null, and the descendants are not tried.
        if (auto named = page ? page->componentManager()->_componentForId(*forId) : nullptr)
            return dynamic_cast<QNTLabelAction*>(named.get()) ? named : nullptr;
    }
    std::shared_ptr<QNTComponent> target;
    component(*this, target);
    return target;
}
