/*
 * Turns the insets reported by a safe-area view into the component's padding, through the handler
 * set in loadView; each layout pass asks the view to report again.
 */
#include "native/components/basic/QNTSafeAreaComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTSafeAreaView.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTSafeAreaComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("safe-area", QNTSafeAreaComponent);

void QNTSafeAreaComponent::loadView()
{
    m_safeAreaView = std::make_shared<QNTSafeAreaView>();
    // Weak, since the component owns the view and the view owns this handler.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    m_safeAreaView->setLayoutHandler([weakSelf](double top, double left, double bottom, double right) {
        if (auto self = weakSelf.lock())
            self->_updatePadding({ top, left, bottom, right });
    });
    setView(m_safeAreaView);
}

void QNTSafeAreaComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    m_safeAreaView->resize();
}
