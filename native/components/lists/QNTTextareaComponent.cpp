/*
 * Runs a multi-line text input made of a text view and an optional Done toolbar, both made when
 * first asked for and then kept. Attribute changes only record whether the bar is wanted; the bar
 * is put on or taken off later, when the text view asks whether editing should begin. A tap on
 * Done comes back through a weak reference to doneAction, which ends editing on the same text
 * view.
 */
#include "native/components/lists/QNTTextareaComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTTextView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTStringUtils.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

XQ_REGISTER_CLASS(QNTTextareaComponent, QNTInputBaseComponent)
{
}

QNT_REGISTER_COMPONENT("textarea", QNTTextareaComponent);

const std::shared_ptr<QNTTextView>& QNTTextareaComponent::textView()
{
    if (!m_textView) {
        m_textView = QNTTextView::create({}, pageContext());
        m_textView->setFont(ui::Font::systemFont(13));
    }
    return m_textView;
}

const std::shared_ptr<ui::Toolbar>& QNTTextareaComponent::toolbar()
{
    if (!m_toolbar) {
        double width = ui::Screen::main().bounds().width();
        m_toolbar = ui::Toolbar::create({ 0, 0, width, ui::Toolbar::defaultHeight });
        // The component owns the toolbar and the toolbar owns this handler, so a strong capture
        // would be a cycle that keeps both alive.
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        m_toolbar->setItems({ ui::Toolbar::button(ui::Toolbar::systemDoneItem([weakSelf](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<QNTTextareaComponent>(weakSelf.lock()))
                self->doneAction();
        })) });
    }
    return m_toolbar;
}

void QNTTextareaComponent::doneAction()
{
    textView()->resignFirstResponder();
}

std::shared_ptr<ui::View> QNTTextareaComponent::inputView()
{
    return textView();
}

void QNTTextareaComponent::viewDidLoad()
{
    QNTInputBaseComponent::viewDidLoad();
    m_showConfirmBar = true;
}

void QNTTextareaComponent::setAttribute(const base::Value& changed)
{
    QNTInputBaseComponent::setAttribute(changed);
    if (const base::Value* show = objectForKey(changed, "show-confirm-bar")) {
        // A boolean becomes "1" or "0" first, so that booleans and texts are judged by the same
        // parser: true goes through as "1".
        std::string text = show->is_boolean() ? (show->get<bool>() ? "1" : "0") : stringValueOf(*show, "");
        m_showConfirmBar = QNTString::htmlBoolValue(text);
    }
    if (objectForKey(changed, "rows"))
        setNeedsLayout();
}

void QNTTextareaComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTInputBaseComponent::setStyle(style);
    textView()->_setStyle(style);
}

bool QNTTextareaComponent::textViewShouldBeginEditing(ui::TextView& view)
{
    // Decided at each start of editing, so a change of "show-confirm-bar" during editing shows the
    // next time.
    if (m_showConfirmBar) {
        if (!view.inputAccessoryView())
            view.setInputAccessoryView(toolbar());
    } else if (view.inputAccessoryView()) {
        view.setInputAccessoryView(nullptr);
    }
    return true;
}
