/*
 * Backs the "text" and "span" elements with a single label that holds the text and its style and
 * measures them. Attribute and style changes go to the label first, and then ask for a new layout
 * if the component's size can depend on them.
 */
#include "native/components/basic/QNTTextComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTStyle.h"
#include "platform/ui/Font.h"

XQ_REGISTER_CLASS(QNTTextComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("text", QNTTextComponent);
QNT_REGISTER_COMPONENT("span", QNTTextComponent);

const std::shared_ptr<QNTLabel>& QNTTextComponent::label() const
{
    // Made on first use, so attributes, styles and measuring work before the view is loaded;
    // loadContentView then shows this same label.
    if (!m_label)
        m_label = std::make_shared<QNTLabel>(ui::Rect {}, pageContext());
    return m_label;
}

bool QNTTextComponent::userSelectEnabled() const
{
    return label()->userSelectEnabled();
}

void QNTTextComponent::loadContentView()
{
    setContentView(label());
}

void QNTTextComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    const base::Value* text = objectForKey(changed, "text");
    // A value of another type leaves the old text in place, while a number is shown as its text.
    if (!text || !(text->is_string() || text->is_number()))
        return;
    label()->setText(stringValueOf(*text, ""));
    remeasureUnlessFixed();
}

void QNTTextComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTComponent::setStyle(style);
    const auto& own = label();
    if (const std::string* select = QNTStyle::find(style, "userSelect")) {
        if (*select == "text") {
            own->setUserSelectEnabled(true);
            own->setUserInteractionEnabled(true);
            _addEvent("longpress");
        } else if (*select == "none") {
            // The long-press registration stays; the copy only looks at the label.
            own->setUserSelectEnabled(false);
        }
    }
    // The label's answer decides whether the style calls for measuring again.
    if (own->_setStyle(style))
        remeasureUnlessFixed();
}

ui::Size QNTTextComponent::sizeThatFits(const ui::Size& size) const
{
    return label()->sizeThatFits(size);
}

std::optional<double> QNTTextComponent::baseline() const
{
    return label()->textAttribute().font()->ascender();
}

void QNTTextComponent::_onLongPress()
{
    // The copy menu over the text; its Copy puts the whole text on the pasteboard (nothing is
    // offered when the text is empty or not selectable).
    label()->showMenu(true);
}

void QNTTextComponent::remeasureUnlessFixed()
{
    // With both width and height fixed, new text cannot change the box, so the layout pass is
    // spared.
    if (!_widthIsDeterminate() || !_heightIsDeterminate())
        setNeedsLayout();
}
