/*
 * Shows styled multi-line text with a wrapping placeholder label, and keeps the content size in
 * line with both. Text, font, placeholder and style changes lead to
 * invalidatePlaceholderVisibility, which updates the label and the insets and then the content
 * size. updateContentSize also runs after layout, and ends by telling a delegate that follows the
 * height. The order matters: insets depend on whether the placeholder shows, and the reported
 * height depends on the insets.
 */
#include "native/components/lists/QNTTextView.h"

#include "native/components/lists/QNTEditingPlaceholder.h"
#include "native/core/QNTPageContext.h"
#include "native/core/text/QNTLabel.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <cfloat>

QNTTextView::QNTTextView(const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext)
    : ui::TextView(frame)
    , m_pageContext(pageContext)
    , m_textAttribute(pageContext)
{
    m_textAttribute.setDelegate(this);
    m_defaultPlaceholderFont = ui::Font::systemFont(13);
    setFont(m_defaultPlaceholderFont);
    setBackgroundColor(ui::Color::clear());
    // The text starts at the left edge: the line padding is taken back by the inset.
    setTextContainerInset({ 0, -5, 0, 0 });
    setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
}

std::shared_ptr<QNTTextView> QNTTextView::create(
    const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext)
{
    auto view = std::make_shared<QNTTextView>(frame, pageContext);
    // The label and the edit observer are made here, not in the constructor, so views have to come
    // from create.
    view->setup();
    return view;
}

void QNTTextView::setup()
{
    m_placeholder.create(
        *this, m_pageContext.lock(), false, 0, defaultPlaceholderColor(), m_defaultPlaceholderFont);
    invalidatePlaceholderVisibility();
    const ui::TextView* identity = this;
    base::NotificationCenter::defaultCenter().addObserver(
        this, ui::TextViewTextDidChangeNotification,
        [this](const base::Notification&) { invalidatePlaceholderVisibility(); }, identity);
}

QNTTextView::~QNTTextView()
{
    // The observer's handler holds a raw this and must not outlive the view.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void QNTTextView::setPlaceholder(std::string placeholder)
{
    if (m_placeholder.setText(std::move(placeholder)))
        setNeedsLayout();
    invalidatePlaceholderVisibility();
}

void QNTTextView::setPlaceholderColor(std::optional<ui::Color> color)
{
    // Kept even while there is no label; with a label, none brings back the default colour.
    m_placeholderColor = std::move(color);
    if (m_placeholder.view())
        m_placeholder.view()->setTextColor(
            m_placeholderColor ? *m_placeholderColor : defaultPlaceholderColor());
}

void QNTTextView::setPlaceholderStyle(const QNTStyleDictionary& style)
{
    if (m_placeholder.addStyle(style))
        setNeedsLayout();
}

void QNTTextView::_setStyle(const QNTStyleDictionary& style)
{
    m_textAttribute.setStyle(style);
    applyTextAttributes();
    if (m_placeholder.setViewStyle(style))
        setNeedsLayout();
    invalidatePlaceholderVisibility();
}

void QNTTextView::didTextChanged()
{
    applyTextAttributes();
}

void QNTTextView::applyTextAttributes()
{
    // The base class setters are named so that the values do not go back into the holder they came
    // from. No font leaves the present one in place.
    if (m_textAttribute.font())
        ui::TextView::setFont(m_textAttribute.font());
    ui::TextView::setTextAlignment(m_textAttribute.textAlignment());
    ui::TextView::setTextStyle(editingStyleOfTextAttribute(m_textAttribute));
    ui::TextView::setLineSpacing(m_textAttribute.lineSpacing());
}

void QNTTextView::setFont(std::shared_ptr<ui::Font> font)
{
    ui::TextView::setFont(font);
    m_textAttribute.setFont(std::move(font));
    ui::TextView::setLineSpacing(m_textAttribute.lineSpacing());
    invalidatePlaceholderVisibility();
}

void QNTTextView::setText(const std::string& text)
{
    ui::TextView::setText(text);
    invalidatePlaceholderVisibility();
}

void QNTTextView::setTextColor(const std::optional<ui::Color>& color)
{
    if (color)
        ui::TextView::setTextColor(*color);
}

bool QNTTextView::isPlaceholderVisible() const
{
    return m_placeholder.isVisible();
}

void QNTTextView::invalidatePlaceholderVisibility()
{
    // The constructor's setFont already gets here, before setup has made the label, and must do
    // nothing yet.
    if (!m_placeholder.view())
        return;
    updatePlaceholderAndInsets();
    updateContentSize();
}

void QNTTextView::updatePlaceholderAndInsets()
{
    if (!m_placeholder.view())
        return;
    bool hidden = !m_placeholder.updateVisibility(text());
    ui::EdgeInsets inset = contentInset();
    // With a line spacing of 8, visible text gets 4 above and 4 below; while the placeholder
    // shows, both are 0.
    double half = hidden ? m_textAttribute.lineSpacing() / 2 : 0;
    // This runs on layout passes too, so equal insets are not set again.
    if (inset.top == half && inset.bottom == half)
        return;
    inset.top = half;
    inset.bottom = half;
    setContentInset(inset);
}

void QNTTextView::layoutSubviews()
{
    ui::TextView::layoutSubviews();
    if (m_placeholder.view()) {
        ui::EdgeInsets inset = contentInset();
        bool rightAligned = m_textAttribute.textAlignment() == ui::TextAlignment::right;
        // Right-aligned text keeps at least 5 free on the right. With bounds 300 wide, left inset
        // 0 and right inset 2, the label is 295 wide; the maximum below keeps a very narrow view
        // from giving a negative width.
        double right = inset.right < 5 && rightAligned ? 5 : inset.right;
        double width = std::max(0.0, bounds().width() - inset.left - right);
        // The unlimited height lets the label report all its wrapped lines.
        double height = m_placeholder.view()->sizeThatFits({ width, DBL_MAX }).height;
        m_placeholder.view()->setFrame({ inset.left, inset.top, width, height });
    }
    updateContentSize();
}

void QNTTextView::updateContentSize()
{
    // While the user scrolls, the size, the insets and the delegate's height are left as they are.
    if (isDragging() || isDecelerating())
        return;
    // The toolkit view sizes its content after each edit, before its delegate hears of it: the
    // placeholder and the insets follow the text first, so that the delegate sees this size.
    updatePlaceholderAndInsets();
    ui::EdgeInsets inset = contentInset();
    double fullWidth = bounds().width() - inset.left - inset.right;
    // The text's own area spans the view, as the platform's text container does.
    double bottom = ui::TextView::sizeThatFits({ bounds().width(), 0 }).height;
    for (const auto& subview : subviews()) {
        // Only visible subviews exactly as wide as the space between the side insets count, so
        // others cannot stretch the content. Text 40 high with such a subview ending at 62 gives a
        // height of 62.
        if (subview->isHidden() || subview->bounds().width() != fullWidth)
            continue;
        bottom = std::max(bottom, subview->frame().maxY());
    }
    // The size is stored before the delegate is asked, so that actualHeight already gives the new
    // value. The content width is not changed.
    setContentSize({ contentSize().width, std::max(0.0, bottom) });
    handleAutoHeight();
}

double QNTTextView::actualHeight() const
{
    ui::EdgeInsets inset = contentInset();
    // Insets of 4 and 4 around a content height of 60 give 68.
    return inset.top + contentSize().height + inset.bottom;
}

void QNTTextView::handleAutoHeight()
{
    // The cast gives null for a missing delegate or one that does not follow the height, and then
    // nothing happens.
    if (auto* follower = dynamic_cast<QNTTextViewAutoHeight*>(textViewDelegate().get()))
        follower->handleAutoHeight();
}

void QNTTextView::setContentOffset(const ui::Point& offset, bool)
{
    ui::ScrollView::setContentOffset(offset);
}

ui::Rect QNTTextView::caretRectForOffset(size_t offset) const
{
    ui::Rect caret = ui::TextView::caretRectForOffset(offset);
    // The top inset is 0 while the placeholder shows, so the half spacing it gives to typed text
    // is added to the caret here: 4 for a spacing of 8.
    if (isPlaceholderVisible())
        caret.origin.y += m_textAttribute.lineSpacing() / 2;
    // The holder's font comes first, then the view's own. A line height of 16 gives a caret 18
    // high; with neither font the toolkit's height stays.
    const auto& font = m_textAttribute.font() ? m_textAttribute.font() : ui::TextView::font();
    if (font)
        caret.size.height = font->lineHeight() + 2;
    return caret;
}
