/*
 * A text component that acts on its form when tapped. A tap recognizer leads to onTap, which reads
 * "type" and looks up the form at that moment, so later changes to either are followed.
 */
#include "native/components/lists/QNTButtonComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTFormComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

XQ_REGISTER_CLASS(QNTButtonComponent, QNTTextComponent)
{
}

QNT_REGISTER_COMPONENT("button", QNTButtonComponent);

void QNTButtonComponent::viewDidLoad()
{
    QNTTextComponent::viewDidLoad();
    // Held weakly, since a strong capture could keep the component alive through its own view.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    view()->addGestureRecognizer(ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer&) {
        if (auto self = std::static_pointer_cast<QNTButtonComponent>(weakSelf.lock()))
            self->onTap();
    }));
    label()->setDrawDefault(true);
    label()->setTextAlignment(ui::TextAlignment::center);
}

void QNTButtonComponent::viewDidLayoutSubviews()
{
    QNTTextComponent::viewDidLayoutSubviews();
    // Runs after the base pass, so this frame is the one that stays.
    label()->setFrame(contentFrame());
}

void QNTButtonComponent::setAttribute(const base::Value& changed)
{
    QNTTextComponent::setAttribute(changed);
    // A change that does not mention "disabled" leaves touches and style state as they are.
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        bool off = *disabled;
        view()->setUserInteractionEnabled(!off);
        _setState(off ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
}

void QNTButtonComponent::onTap()
{
    auto type = stringValueForKey(attributes(), "type");
    // A missing type differs from both strings and returns here, so *type below has a value.
    if (type != "submit" && type != "reset")
        return;
    auto form = QNTFormComponent::enclosingForm(*this);
    if (!form)
        return;
    if (*type == "submit")
        form->submit();
    else
        form->reset();
}
