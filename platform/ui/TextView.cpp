/*
 * Puts an editable text on a scroll view: m_editing holds the characters, selection and line
 * geometry, while the view adds insets, a placeholder, delegate calls, the edit menu and keyboard
 * focus. Typing, composing, deleting, cutting and pasting meet in replaceFromUser, which works
 * only while m_isEditing is set, asks the delegate, changes m_editing and ends in
 * editingDidChange. setText bypasses that path and calls no text delegate. Measuring, hit testing,
 * the caret and drawing share the width from textWidthFor and the origin from textFrame, so they
 * must change together.
 */
#include "platform/ui/TextView.h"

#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace ui {

namespace {

    void postTextViewNotification(const char* name, const TextView& view)
    {
        base::NotificationCenter::defaultCenter().post(name, &view);
    }

} // namespace

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
    , m_textColor(Color::label())
{
    // m_font itself stays null, which stands for this default; setFont(nullptr) on a new view
    // therefore returns early.
    m_editing.setFont(Font::systemFont(17));
    setShowsHorizontalScrollIndicator(false);
    // The owner (this view) keeps the recognisers, so they never outlive it.
    addGestureRecognizer(TapGestureRecognizer::create([this](TapGestureRecognizer& tap) {
        if (tap.state() == GestureRecognizerState::Recognized)
            handleTap(tap.locationInView(this), false);
    }));
    addGestureRecognizer(LongPressGestureRecognizer::create([this](LongPressGestureRecognizer& press) {
        // Acts on Began, while the finger is still down; the later states of the same press do
        // nothing.
        if (press.state() == GestureRecognizerState::Began)
            handleTap(press.locationInView(this), true);
    }));
}

// Detaches from the keyboard and the menu directly instead of through resignFirstResponder, so no
// end-of-editing callback or notification is sent from here.
TextView::~TextView()
{
    Keyboard::shared().inputDidResignFirstResponder(*this);
    if (m_menu)
        m_menu->removeFromSuperview();
}

// One object serves both roles: text callbacks go through m_textDelegate, scrolling ones through
// the base class. An expired delegate clears both.
void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_textDelegate = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TextView::setText(const std::string& text)
{
    // The marked range holds offsets into the old text and would point at unrelated characters in
    // the new one.
    m_markedRange.reset();
    m_editing.setText(text);
    hideEditMenu();
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(std::shared_ptr<Font> font)
{
    // Set again unchanged on every edit by components: laying the whole text out again for it made
    // typing cost more with each character.
    if (font == m_font && m_editing.font())
        return;
    m_font = std::move(font);
    m_editing.setFont(m_font ? m_font : Font::systemFont(17));
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    if (alignment == m_editing.alignment())
        return;
    m_editing.setAlignment(alignment);
    setNeedsDisplay();
}

void TextView::setTextStyle(const TextEditingStyle& style)
{
    m_editing.setStyle(style);
    setNeedsDisplay();
    updateContentSize();
}

void TextView::setLineSpacing(double spacing)
{
    // Compared after clamping: with 0 already set, a spacing of -4 counts as 0 and costs no new
    // layout.
    if (std::max(0.0, spacing) == m_lineSpacing)
        return;
    m_lineSpacing = std::max(0.0, spacing);
    m_editing.setLineSpacing(m_lineSpacing);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setPlaceholderColor(Color color)
{
    m_placeholderColor = std::move(color);
    setNeedsDisplay();
}

void TextView::setPlaceholderFont(std::shared_ptr<Font> font)
{
    m_placeholderFont = std::move(font);
    updateContentSize();
    setNeedsDisplay();
}

// Turning editing off also ends a running session, by way of resignFirstResponder and its question
// to the delegate.
void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable)
        resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& insets)
{
    m_textContainerInset = insets;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setLineFragmentPadding(double padding)
{
    m_lineFragmentPadding = std::max(0.0, padding);
    updateContentSize();
    setNeedsDisplay();
}

// The padding counts once for each side: a view 320 wide with side insets of 8 and padding 5 wraps
// at 320 - 8 - 8 - 10 = 294.
double TextView::textWidthFor(double viewWidth) const
{
    // At least a little: a text laid out in no width would take a line per character.
    return std::max(
        1.0, viewWidth - m_textContainerInset.left - m_textContainerInset.right - 2 * m_lineFragmentPadding);
}

Size TextView::textAreaSizeFor(double viewWidth) const
{
    double width = textWidthFor(viewWidth);
    double height = m_editing.layoutSize(width).height;
    if (isShowingPlaceholder()) {
        TextLayout placeholder;
        placeholder.setText(m_placeholder);
        placeholder.setFont(m_placeholderFont ? m_placeholderFont : m_editing.font());
        placeholder.setNumberOfLines(0);
        placeholder.setLineSpacing(m_lineSpacing);
        // The taller of the two wins, so a long placeholder is not cut: text needing 20 points and
        // a placeholder needing 60 give 60.
        height = std::max(height, placeholder.sizeThatFits({ width, 0 }).height);
    }
    return { width, height };
}

Rect TextView::textFrame() const
{
    Size area = textAreaSizeFor(bounds().width());
    return { m_textContainerInset.left + m_lineFragmentPadding, m_textContainerInset.top, area.width,
        area.height };
}

// A width of 0 or less means the current one, and the height passed in is ignored. Only the height
// is rounded up: insets of 8 around 40.3 points of text give 56.3, so 57.
Size TextView::sizeThatFits(const Size& size) const
{
    double width = size.width > 0 ? size.width : bounds().width();
    double height = m_textContainerInset.top + textAreaSizeFor(width).height + m_textContainerInset.bottom;
    return { width, std::ceil(height) };
}

int TextView::numberOfLines() const
{
    return m_editing.lineCount(textWidthFor(bounds().width()));
}

void TextView::updateContentSize()
{
    // Not under the user's finger or while the content glides: the next layout does it.
    if (isDragging() || isDecelerating())
        return;
    Size fitting = sizeThatFits({ bounds().width(), 0 });
    // The content is exactly as wide as the view, which leaves only the height to scroll.
    setContentSize({ bounds().width(), fitting.height });
}

// Catches up on a width changed by the new bounds and on updates that updateContentSize skipped
// during a drag or glide.
void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    updateContentSize();
}

// m_editing answers relative to the text area; adding the frame's origin gives the view's content
// coordinates. Offsets count UTF-16 units, not bytes.
Rect TextView::caretRectForOffset(size_t offset) const
{
    Rect frame = textFrame();
    Rect caret = m_editing.caretRect(offset, frame.width());
    return { frame.x() + caret.x(), frame.y() + caret.y(), caret.width(), caret.height() };
}

Rect TextView::caretRect() const
{
    return caretRectForOffset(m_editing.selectedRange().location);
}

// Takes in both ends of the range plus the insets, so a caret on the first or last line also
// reveals the margin beyond it. With insets of 8 and a 20-point caret on the first line, top is 8
// - 8 = 0 and bottom 28 + 8 = 36. The height is taken from the clamped top, which keeps the bottom
// edge in place.
void TextView::scrollRangeToVisible(const TextRange& range)
{
    TextRange r = m_editing.clamped(range);
    Rect start = caretRectForOffset(r.location);
    Rect end = caretRectForOffset(r.end());
    double top = std::min(start.minY(), end.minY()) - m_textContainerInset.top;
    double bottom = std::max(start.maxY(), end.maxY()) + m_textContainerInset.bottom;
    scrollRectToVisible({ start.x(), std::max(0.0, top), 1, bottom - std::max(0.0, top) }, false);
}

// Reports to the delegate even when the program itself sets the range or the range is unchanged.
void TextView::setSelectedRange(const TextRange& range)
{
    m_editing.setSelectedRange(range);
    selectionDidChange();
}

void TextView::selectionDidChange()
{
    setNeedsDisplay();
    if (auto delegate = m_textDelegate.lock())
        delegate->textViewDidChangeSelection(*this);
}

bool TextView::replaceFromUser(const TextRange& range, const std::string& replacement)
{
    if (!m_isEditing)
        return false;
    // The delegate may release the last owner of this view during its callbacks; this reference
    // keeps the members valid until the return.
    auto keepAlive = sharedAs<TextView>();
    // Clamped before asking, so the delegate judges the range that lies within the text.
    TextRange target = m_editing.clamped(range);
    if (auto delegate = m_textDelegate.lock()) {
        if (!delegate->textViewShouldChangeTextInRange(*this, target, replacement)) {
            updateContentSize();
            setNeedsDisplay();
            return false;
        }
    }
    m_editing.replace(target, replacement);
    // Any edit ends the old mark; only one made by setMarkedText sets a new one, over the
    // replacement. Composing one character at offset 5 marks {5, 1}; the next call replaces that
    // with two and marks {5, 2}. A character outside the basic plane counts as 2 units.
    m_markedRange.reset();
    if (m_composing && !replacement.empty())
        m_markedRange = TextRange { target.location, utf16FromUTF8(replacement).size() };
    editingDidChange();
    return true;
}

// The content size is updated before scrolling, since a newly added last line lies beyond the old
// content. The delegate hears of the selection first, then of the text, and the notification comes
// last.
void TextView::editingDidChange()
{
    hideEditMenu();
    updateContentSize();
    setNeedsDisplay();
    scrollRangeToVisible(m_editing.selectedRange());
    auto delegate = m_textDelegate.lock();
    if (delegate)
        delegate->textViewDidChangeSelection(*this);
    if (delegate)
        delegate->textViewDidChange(*this);
    postTextViewNotification(TextViewTextDidChangeNotification, *this);
}

void TextView::insertText(const std::string& text)
{
    // Text being composed is replaced first, otherwise the selection. Only a lone carriage return
    // becomes a line feed; one inside longer text is left as it is.
    replaceFromUser(m_markedRange.value_or(m_editing.selectedRange()), text == "\r" ? "\n" : text);
}

// Each call replaces the whole composed text, not just what was added. An empty text removes it
// and leaves no mark; if the delegate refuses, the earlier mark stays.
void TextView::setMarkedText(const std::string& text)
{
    // Nothing composed and nothing to compose: not an edit.
    if (!m_isEditing || (text.empty() && !m_markedRange))
        return;
    TextRange range = m_markedRange.value_or(m_editing.selectedRange());
    m_composing = true;
    replaceFromUser(range, text);
    m_composing = false;
}

// Accepts the composed characters as they stand: only the mark goes, yet it is reported like an
// edit.
void TextView::unmarkText()
{
    if (!m_markedRange)
        return;
    m_markedRange.reset();
    editingDidChange();
}

void TextView::deleteBackward()
{
    TextRange range = m_editing.rangeForDeleteBackward();
    // An empty range means there is nothing to delete, so the delegate is not asked.
    if (!range.length)
        return;
    replaceFromUser(range, "");
}

void TextView::moveCaret(CaretDirection direction, bool extend)
{
    if (!m_isEditing)
        return;
    m_editing.moveCaret(direction, extend, textWidthFor(bounds().width()));
    hideEditMenu();
    selectionDidChange();
    scrollRangeToVisible(m_editing.selectedRange());
}

bool TextView::canPerformEditAction(EditAction action) const
{
    if (!m_isEditing)
        return false;
    return canPerformTextEditAction(m_editing, action, true);
}

bool TextView::performEditAction(EditAction action)
{
    // Checked again here because the selection or focus may have changed since the menu was built.
    if (!canPerformEditAction(action))
        return false;
    auto& clipboard = device::SimulatedDevice::shared().clipboard();
    TextRange selection = m_editing.selectedRange();
    switch (action) {
    case EditAction::Copy:
        clipboard.setText(m_editing.textInRange(selection));
        hideEditMenu();
        return true;
    case EditAction::Cut:
        // Copied while the text is still there; if the delegate refuses the removal, the text
        // stays and the clipboard keeps the copy.
        clipboard.setText(m_editing.textInRange(selection));
        replaceFromUser(selection, "");
        return true;
    case EditAction::Paste:
        replaceFromUser(selection, clipboard.text().value_or(""));
        return true;
    case EditAction::SelectAll:
        m_editing.selectAll();
        selectionDidChange();
        // Presents the menu anew, as its place and its allowed actions depend on the selection.
        showEditMenu();
        return true;
    }
    return false;
}

void TextView::showEditMenu()
{
    hideEditMenu();
    auto actions = allowedEditActions([this](EditAction action) { return canPerformEditAction(action); });
    TextRange selection = m_editing.selectedRange();
    Rect start = caretRectForOffset(selection.location);
    Rect target = start;
    if (selection.length) {
        Rect end = caretRectForOffset(selection.end());
        // Spans from the start caret's top to the end caret's bottom. Carets at x 40 and 100 on a
        // line from y 10 to 30 give (40, 10, 60, 20). On several lines the end may lie left of the
        // start, hence min and abs, and the width is at least 1.
        target = Rect(std::min(start.x(), end.x()), start.y(), std::max(std::abs(end.x() - start.x()), 1.0),
            end.maxY() - start.y());
    }
    // Weak, so that a menu still on screen does not keep the view alive.
    std::weak_ptr<TextView> weakSelf = sharedAs<TextView>();
    m_menu = presentTextEditMenu(*this, target, actions, [weakSelf](EditAction action) {
        if (auto view = weakSelf.lock()) {
            // Forgotten before the action runs, so hideEditMenu within it does not remove this
            // menu from inside its own callback.
            view->m_menu.reset();
            view->performEditAction(action);
        }
    });
}

void TextView::hideEditMenu()
{
    // m_menu is cleared before the removal, so a nested call finds nothing left to remove.
    if (auto menu = std::exchange(m_menu, nullptr))
        menu->removeFromSuperview();
}

void TextView::handleTap(const Point& point, bool longPress)
{
    // Taken before becomeFirstResponder, whose callbacks may move the selection. With the caret at
    // 5, a tap at 5 opens the menu and another closes it; a tap elsewhere moves the caret and
    // hides it. The tap that starts editing opens no menu, but a long press does.
    bool wasEditing = m_isEditing;
    size_t caretBefore = m_editing.selectedRange().location;
    bool hadSelection = m_editing.selectedRange().length > 0;
    if (!m_isEditing && !becomeFirstResponder())
        return;
    Rect frame = textFrame();
    size_t offset = m_editing.offsetAtPoint({ point.x - frame.x(), point.y - frame.y() }, frame.width());
    m_editing.setSelectedRange({ offset, 0 });
    selectionDidChange();
    bool onCaret = wasEditing && !hadSelection && offset == caretBefore;
    if (longPress || (onCaret && !m_menu))
        showEditMenu();
    else
        hideEditMenu();
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto keepAlive = sharedAs<TextView>();
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    // Set before the callbacks, because replaceFromUser refuses edits without it and the delegate
    // may want to insert text at once.
    m_isEditing = true;
    setNeedsDisplay();
    if (delegate)
        delegate->textViewDidBeginEditing(*this);
    postTextViewNotification(TextViewTextDidBeginEditingNotification, *this);
    // A callback may already have resigned focus, so the keyboard is told, and the result given,
    // by the state now.
    if (isFirstResponder())
        keyboardDidFocusInput(*this);
    return isFirstResponder();
}

// Returns true when there is no focus to give up, false when the delegate or the base class
// refuses. Composed text stays in place without its mark, and editing is off before the delegate
// hears of the end.
bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto keepAlive = sharedAs<TextView>();
    auto delegate = m_textDelegate.lock();
    if (delegate && !delegate->textViewShouldEndEditing(*this))
        return false;
    if (!ScrollView::resignFirstResponder())
        return false;
    m_isEditing = false;
    m_markedRange.reset();
    hideEditMenu();
    setNeedsDisplay();
    Keyboard::shared().inputDidResignFirstResponder(*this);
    if (delegate)
        delegate->textViewDidEndEditing(*this);
    postTextViewNotification(TextViewTextDidEndEditingNotification, *this);
    return true;
}

// Painted back to front: placeholder, selection, text, caret, so the highlight lies behind the
// letters. The caret shows only while editing with an empty selection. The save and restore pair
// keeps the clip from reaching later drawing on the same context.
void TextView::draw(cairo_t* cr, const Rect& rect)
{
    InterfaceStyle style = effectiveInterfaceStyle();
    Rect frame = textFrame();
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    if (isShowingPlaceholder()) {
        TextLayout placeholder;
        placeholder.setText(m_placeholder);
        placeholder.setFont(m_placeholderFont ? m_placeholderFont : m_editing.font());
        placeholder.setNumberOfLines(0);
        placeholder.setLineSpacing(m_lineSpacing);
        placeholder.setAlignment(m_editing.alignment());
        placeholder.setTextColor(m_placeholderColor);
        Size used = placeholder.sizeThatFits({ frame.width(), 0 });
        placeholder.draw(cr, Rect(frame.x(), frame.y(), frame.width(), used.height), style);
    }
    TextRange selection = m_editing.selectedRange();
    Color tint = tintColor().resolvedFor(style);
    if (m_isEditing && selection.length)
        drawTextSelection(cr, m_editing, selection, frame.origin, frame.width(), tint);
    m_editing.draw(cr, frame.origin, frame.width(), m_textColor.resolvedFor(style));
    if (m_isEditing && !selection.length)
        drawTextCaret(cr, caretRect(), tint);
    cairo_restore(cr);
}

} // namespace ui
