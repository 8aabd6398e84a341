/*
 * Makes the text field on the first call that needs it, whether a style or a request for the
 * editing view, and keeps that one field from then on.
 */
#include "native/components/lists/QNTInputComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTTextField.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "platform/ui/Font.h"

XQ_REGISTER_CLASS(QNTInputComponent, QNTInputBaseComponent)
{
}

QNT_REGISTER_COMPONENT("input", QNTInputComponent);

const std::shared_ptr<QNTTextField>& QNTInputComponent::textView()
{
    if (!m_textView) {
        m_textView = QNTTextField::create({}, pageContext());
        m_textView->setFont(ui::Font::systemFont(13));
        m_textView->setReturnKeyType(ui::ReturnKeyType::Done);
    }
    return m_textView;
}

std::shared_ptr<ui::View> QNTInputComponent::inputView()
{
    return textView();
}

void QNTInputComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTInputBaseComponent::setStyle(style);
    // Styling can come before anything else asked for the field, so this call may be the one that
    // creates it.
    textView()->_setStyle(style);
}
