/*
 * Turns a two-finger pinch on the area into the same scale step for each movable view directly
 * inside it, while every child keeps to its own scale limits in pinchBy.
 */
#include "native/components/basic/QNTMovableAreaComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTMovableViewComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTStringUtils.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/View.h"

XQ_REGISTER_CLASS(QNTMovableAreaComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("movable-area", QNTMovableAreaComponent);

void QNTMovableAreaComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    // The recognizer's callback holds the component weakly, so the two don't keep each other
    // alive.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    m_pinch = ui::PinchGestureRecognizer::create([weakSelf](ui::PinchGestureRecognizer& pinch) {
        if (auto self = std::static_pointer_cast<QNTMovableAreaComponent>(weakSelf.lock()))
            self->handlePinch(pinch);
    });
    // Off until "scale-area" turns it on.
    m_pinch->setEnabled(false);
    view()->addGestureRecognizer(m_pinch);
}

void QNTMovableAreaComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto scaleArea = stringValueForKey(changed, "scale-area")) {
        if (m_pinch)
            m_pinch->setEnabled(QNTString::htmlBoolValue(*scaleArea));
    }
}

void QNTMovableAreaComponent::handlePinch(ui::PinchGestureRecognizer& pinch)
{
    if (pinch.state() != ui::GestureRecognizerState::Began
        && pinch.state() != ui::GestureRecognizerState::Changed)
        return;
    double factor = pinch.scale();
    // Resetting the scale makes each reading the step since the last one. Steps of 1.2 and 1.25
    // multiply to 1.5 in the children; without the reset the earlier growth would be applied again
    // on every change.
    pinch.setScale(1);
    // A copy: a child's event handler may change the tree.
    auto children = subcomponents();
    for (const auto& child : children) {
        if (auto movable = std::dynamic_pointer_cast<QNTMovableViewComponent>(child))
            movable->pinchBy(factor);
    }
}
