/*
 * Keeps one line of text editable by keyboard, input method, touch and edit menu, and draws it
 * scrolled so that the caret stays in view. User edits meet in replaceFromUser, which asks the
 * delegate, changes m_editing and reports through editingDidChange; setText goes around that path
 * and reports nothing. becomeFirstResponder and resignFirstResponder switch m_isEditing, and user
 * edits are ignored without it. Drawing, hit testing and the menu share one mapping from text to
 * field: add the alignment offset, take away m_scrollX. A change to that mapping has to reach all
 * of them.
 */
#include "platform/ui/TextField.h"

#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace ui {

namespace {

    // A single line takes no line breaks: pasted ones become spaces.
    std::string singleLine(std::string text)
    {
        // Each break turns into a space of its own, so the pair in "a\r\nb" leaves two spaces and
        // the length of the text stays the same.
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        return text;
    }

    void postFieldNotification(const char* name, const TextField& field)
    {
        base::NotificationCenter::defaultCenter().post(name, &field);
    }

} // namespace

TextField::TextField(const Rect& frame)
    : Control(frame)
    , m_textColor(Color::label())
{
    setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    m_editing.setFont(Font::systemFont(17));
}

TextField::~TextField()
{
    // The keyboard is told directly because resignFirstResponder calls sharedAs, which has no
    // living owner to share once destruction has begun.
    Keyboard::shared().inputDidResignFirstResponder(*this);
    // The menu sits in the window, not inside the field, so it would stay on screen after the
    // field is gone.
    if (m_menu)
        m_menu->removeFromSuperview();
}

void TextField::setText(const std::string& text)
{
    // The marked offsets belong to the old text, so they go before the new text comes in.
    m_markedRange.reset();
    m_editing.setText(singleLine(text));
    hideEditMenu();
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setFont(std::shared_ptr<Font> font)
{
    // A null font is kept as null for font() to return, while m_editing gets the system font in
    // its place.
    m_font = std::move(font);
    m_editing.setFont(m_font ? m_font : Font::systemFont(17));
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void TextField::setTextStyle(const TextEditingStyle& style)
{
    m_editing.setStyle(style);
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_editing.setAlignment(alignment);
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(Color color)
{
    m_placeholderColor = std::move(color);
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    // Bullets and letters differ in width, so the scroll offset has to be worked out again.
    m_editing.setSecure(secure);
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setSelectedRange(const TextRange& range)
{
    m_editing.setSelectedRange(range);
    selectionDidChange();
}

void TextField::selectionDidChange()
{
    scrollToCaret();
    setNeedsDisplay();
}

Rect TextField::textRect() const
{
    return bounds();
}

double TextField::textTop() const
{
    Rect area = textRect();
    // Centres the line; a field lower than its line gets a negative offset and loses the same
    // amount above and below. Height 30 with a line of 20 gives 5, height 16 gives -2.
    return area.y() + (area.height() - m_editing.lineHeight()) / 2;
}

double TextField::alignmentOffset() const
{
    // The first line's indent moves the text in from the side it starts at.
    double indent = std::max(0.0, m_editing.style().firstLineHeadIndent);
    // Room for the caret is set aside first, so that it still fits after the last character of
    // right-aligned text. With width 200, text 80, indent 10 and a caret of 2, the space is 108:
    // left starts at 10, centre at 64, right at 108. Text that overflows leaves a space of 0.
    double width = textRect().width();
    double used = m_editing.layoutSize(0).width + indent;
    double space = std::max(0.0, width - used - TextEditing::caretWidth);
    switch (m_editing.alignment()) {
    case TextAlignment::center:
        return space / 2 + indent;
    case TextAlignment::right:
        return space;
    default:
        return indent;
    }
}

Rect TextField::caretRect() const
{
    // With a selection this is the caret at its start; showEditMenu uses that as the left edge of
    // its target.
    TextRange selection = m_editing.selectedRange();
    Rect caret = m_editing.caretRect(selection.location, 0);
    Rect area = textRect();
    return { area.x() + alignmentOffset() + caret.x() - m_scrollX, textTop() + caret.y(), caret.width(),
        caret.height() };
}

void TextField::scrollToCaret()
{
    // Moves the scroll offset only as far as needed to show the caret. With 100 visible and text
    // of 250, a caret at 130 scrolls to 30, and a caret then moved to 20 scrolls back to 20. If
    // the text shrinks to 120 while scrolled by 30, the final clamp pulls the offset to 20. The
    // early return leaves used above visible, which keeps the clamp's upper bound above its lower
    // one.
    Rect area = textRect();
    double used = m_editing.layoutSize(0).width;
    double visible = area.width() - TextEditing::caretWidth;
    // Not editing, the text shows from its start.
    if (!m_isEditing || used <= visible || visible <= 0) {
        m_scrollX = 0;
        return;
    }
    TextRange selection = m_editing.selectedRange();
    // The moving end of a selection is not known here: the caret end shows.
    double caretX = m_editing.caretRect(selection.length ? selection.end() : selection.location, 0).x();
    if (caretX - m_scrollX > visible)
        m_scrollX = caretX - visible;
    else if (caretX < m_scrollX)
        m_scrollX = caretX;
    // No room left empty past the end of the text.
    m_scrollX = std::clamp(m_scrollX, 0.0, used - visible);
}

bool TextField::replaceFromUser(const TextRange& range, const std::string& replacement)
{
    if (!m_isEditing)
        return false;
    // The delegate, the targets or the observers may drop the last owner of the field while they
    // are called; this reference keeps it alive until the method returns.
    auto keepAlive = sharedAs<TextField>();
    // Clamping comes before the question, so the delegate is asked about the same range that is
    // then replaced.
    TextRange target = m_editing.clamped(range);
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textFieldShouldChangeCharactersInRange(*this, target, replacement)) {
            // The delegate may have changed the text itself.
            scrollToCaret();
            setNeedsDisplay();
            return false;
        }
    }
    m_editing.replace(target, replacement);
    // The old marked range no longer fits the text. Only setMarkedText, through m_composing, gets
    // a new one, counted in UTF-16 units and not in bytes: "é" put at 3 marks one unit from 3,
    // though it takes two bytes. An empty replacement leaves nothing marked.
    m_markedRange.reset();
    if (m_composing && !replacement.empty())
        m_markedRange = TextRange { target.location, utf16FromUTF8(replacement).size() };
    editingDidChange();
    return true;
}

void TextField::editingDidChange()
{
    // The menu, scroll offset and marked range are settled before anyone is told, so a target that
    // reads the field sees the finished edit.
    hideEditMenu();
    scrollToCaret();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    postFieldNotification(TextFieldTextDidChangeNotification, *this);
}

void TextField::insertText(const std::string& text)
{
    // Only a break that comes alone is the return key; one inside longer text is inserted as a
    // space.
    if (text == "\n" || text == "\r") {
        handleReturn();
        return;
    }
    // Marked text is replaced first, so typing the final form of a composition takes the place of
    // its draft instead of following it.
    replaceFromUser(m_markedRange.value_or(m_editing.selectedRange()), singleLine(text));
}

void TextField::setMarkedText(const std::string& text)
{
    // Nothing composed and nothing to compose: not an edit.
    if (!m_isEditing || (text.empty() && !m_markedRange))
        return;
    // Each step replaces the one before: "n" at 3 marks one unit, then "ni" replaces that unit and
    // marks two.
    TextRange range = m_markedRange.value_or(m_editing.selectedRange());
    m_composing = true;
    replaceFromUser(range, singleLine(text));
    // Cleared again after a refused edit as well, so that later typing is not marked.
    m_composing = false;
}

void TextField::unmarkText()
{
    if (!m_markedRange)
        return;
    // The characters stay as they are, so the delegate is not asked; the targets still hear a
    // change.
    m_markedRange.reset();
    editingDidChange();
}

void TextField::handleReturn()
{
    if (!m_isEditing)
        return;
    auto keepAlive = sharedAs<TextField>();
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textFieldShouldReturn(*this))
            return;
    }
    // Read before the actions go out, so a target that removes itself while being called still
    // ends the editing.
    bool endsEditing = allControlEvents() & ControlEventEditingDidEndOnExit;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit | ControlEventPrimaryActionTriggered);
    if (endsEditing)
        resignFirstResponder();
}

void TextField::deleteBackward()
{
    TextRange range = m_editing.rangeForDeleteBackward();
    // With nothing to delete, neither the delegate nor the targets hear of the key.
    if (!range.length)
        return;
    replaceFromUser(range, "");
}

void TextField::moveCaret(CaretDirection direction, bool extend)
{
    if (!m_isEditing)
        return;
    // One line: up goes to its start, down to its end.
    if (direction == CaretDirection::Up)
        direction = CaretDirection::LineStart;
    else if (direction == CaretDirection::Down)
        direction = CaretDirection::LineEnd;
    m_editing.moveCaret(direction, extend, 0);
    hideEditMenu();
    selectionDidChange();
}

bool TextField::canPerformEditAction(EditAction action) const
{
    if (!m_isEditing)
        return false;
    // The last argument is false for secure entry, which withholds copy and cut.
    return canPerformTextEditAction(m_editing, action, !isSecureTextEntry());
}

bool TextField::performEditAction(EditAction action)
{
    // Checked again here because the field may have changed since the menu was built.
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
        // The clipboard is filled before the delegate is asked, so a refused cut still leaves the
        // copied text there. The result tells that the action was handled, not that the text
        // changed.
        clipboard.setText(m_editing.textInRange(selection));
        replaceFromUser(selection, "");
        return true;
    case EditAction::Paste:
        replaceFromUser(selection, singleLine(clipboard.text().value_or("")));
        return true;
    case EditAction::SelectAll:
        // The menu comes up again because the selection, and with it the place and the possible
        // actions, is now different.
        m_editing.selectAll();
        selectionDidChange();
        showEditMenu();
        return true;
    }
    return false;
}

void TextField::showEditMenu()
{
    // One menu at a time: m_menu holds a single one, and overwriting it would leave the old view
    // in the window.
    hideEditMenu();
    auto actions = allowedEditActions([this](EditAction action) { return canPerformEditAction(action); });
    Rect target = caretRect();
    TextRange selection = m_editing.selectedRange();
    // The target stretches from the start of the selection to its end, at least 1 wide even where
    // the end lies left of the start.
    if (selection.length) {
        Rect end = m_editing.caretRect(selection.end(), 0);
        double right = textRect().x() + alignmentOffset() + end.x() - m_scrollX;
        target = Rect(target.x(), target.y(), std::max(right - target.x(), 1.0), target.height());
    }
    // The field owns the menu and the menu's handler refers back to the field; a strong reference
    // there would keep both alive for good.
    std::weak_ptr<TextField> weakSelf = sharedAs<TextField>();
    m_menu = presentTextEditMenu(*this, target, actions, [weakSelf](EditAction action) {
        if (auto field = weakSelf.lock()) {
            // The reference goes before the action runs, so hideEditMenu finds nothing to remove
            // and SelectAll can store a fresh menu.
            field->m_menu.reset();
            field->performEditAction(action);
        }
    });
}

void TextField::hideEditMenu()
{
    // m_menu is emptied before the view is removed, so a nested call finds nothing left to do.
    if (auto menu = std::exchange(m_menu, nullptr))
        menu->removeFromSuperview();
}

bool TextField::becomeFirstResponder()
{
    // A second call reports nothing.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto keepAlive = sharedAs<TextField>();
    // Held for the whole method, so the delegate that was asked is also the one told, even if
    // another is set meanwhile.
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    if (!Control::becomeFirstResponder())
        return false;
    // Set before the reports, because edits made from within them are refused without it.
    m_isEditing = true;
    scrollToCaret();
    setNeedsDisplay();
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    postFieldNotification(TextFieldTextDidBeginEditingNotification, *this);
    // Still the first responder after the reports: the keyboard comes up for it.
    if (isFirstResponder())
        keyboardDidFocusInput(*this);
    // A report may have resigned the field again, so the answer is read afresh.
    return isFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto keepAlive = sharedAs<TextField>();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldEndEditing(*this))
        return false;
    if (!Control::resignFirstResponder())
        return false;
    // Editing is over before anyone hears of it. Marked text stays in the field as ordinary text,
    // without a change event.
    m_isEditing = false;
    m_markedRange.reset();
    hideEditMenu();
    m_scrollX = 0;
    setNeedsDisplay();
    Keyboard::shared().inputDidResignFirstResponder(*this);
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    postFieldNotification(TextFieldTextDidEndEditingNotification, *this);
    return true;
}

void TextField::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // Does nothing and reports nothing when the field is not focused.
    if (!enabled)
        resignFirstResponder();
    setNeedsDisplay();
}

bool TextField::beginTrackingWithTouch(const Touch& touch, const Event* event)
{
    // endTrackingWithTouch compares against the state before the touch, since by then the tap may
    // have focused the field and moved the caret.
    m_wasEditingAtTouch = m_isEditing;
    m_caretBeforeTouch = m_editing.selectedRange().location;
    m_touchStartedAt = touch.timestamp();
    return Control::beginTrackingWithTouch(touch, event);
}

void TextField::endTrackingWithTouch(const Touch* touch, const Event* event)
{
    Control::endTrackingWithTouch(touch, event);
    // A missing touch or one lifted outside the field leaves focus and caret alone.
    if (!touch || !bounds().contains(touch->locationInView(this)))
        return;
    if (!m_isEditing && !becomeFirstResponder())
        return;
    Point point = touch->locationInView(this);
    Rect area = textRect();
    // Undoes the mapping of caretRect: with no alignment offset, a tap at 50 in text scrolled by
    // 30 falls at 80. The height is fixed to the middle of the line, so a tap above or below the
    // letters counts too.
    size_t offset = m_editing.offsetAtPoint(
        { point.x - area.x() - alignmentOffset() + m_scrollX, m_editing.lineHeight() / 2 }, 0);
    bool longPress = touch->timestamp() - m_touchStartedAt >= 0.5;
    // Worked out before the selection is overwritten below. The tap that focuses the field never
    // counts as a tap on the caret.
    bool onCaret = m_wasEditingAtTouch && !m_editing.selectedRange().length && offset == m_caretBeforeTouch;
    m_editing.setSelectedRange({ offset, 0 });
    selectionDidChange();
    if (longPress || onCaret) {
        // A tap on the caret switches the menu on and off; a long press shows it in either case.
        if (m_menu && !longPress)
            hideEditMenu();
        else
            showEditMenu();
    } else {
        hideEditMenu();
    }
}

Size TextField::sizeThatFits(const Size&) const
{
    Size used = m_editing.layoutSize(0);
    // The offered size plays no part, as the line does not wrap. The caret's width is added so
    // that text in a field of this size does not scroll, and the placeholder is not measured.
    return { std::ceil(used.width + TextEditing::caretWidth), std::ceil(m_editing.lineHeight()) };
}

Size TextField::intrinsicContentSize() const
{
    return sizeThatFits({});
}

void TextField::layoutSubviews()
{
    Control::layoutSubviews();
    // A new width can hide the caret or leave empty room after the text.
    scrollToCaret();
}

void TextField::draw(cairo_t* cr, const Rect& rect)
{
    InterfaceStyle style = effectiveInterfaceStyle();
    Rect area = textRect();
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    // Fades only the typed text of a disabled field; the placeholder keeps its own colour.
    double alpha = isEnabled() ? 1 : 0.5;
    if (isShowingPlaceholder()) {
        TextLayout placeholder;
        placeholder.setText(m_placeholder);
        placeholder.setFont(m_editing.font());
        placeholder.setNumberOfLines(1);
        placeholder.setLineBreakMode(LineBreakMode::truncateTail);
        placeholder.setAlignment(m_editing.alignment());
        placeholder.setTextColor(m_placeholderColor);
        Size used = placeholder.sizeThatFits(area.size);
        placeholder.draw(cr,
            Rect(area.x(), area.y() + (area.height() - used.height) / 2, area.width(), used.height), style);
    }
    Point origin { area.x() + alignmentOffset() - m_scrollX, textTop() };
    TextRange selection = m_editing.selectedRange();
    Color tint = tintColor().resolvedFor(style);
    // The highlight goes beneath the text and the caret on top of it, so this order matters.
    if (m_isEditing && selection.length)
        drawTextSelection(cr, m_editing, selection, origin, 0, tint);
    Color color = m_textColor.resolvedFor(style);
    m_editing.draw(cr, origin, 0, Color(color.red(), color.green(), color.blue(), color.alpha() * alpha));
    if (m_isEditing && !selection.length)
        drawTextCaret(cr, caretRect(), tint);
    cairo_restore(cr);
}

} // namespace ui
