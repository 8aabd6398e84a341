/*
 * Connects a text input of the page, single-line or multi-line, with the native view that
 * inputView() returns. Attributes and styles from the page go down into that view; edits, focus
 * and keyboard notices come back up as page events. Most methods try the field first and then the
 * text area, so one body serves both kinds, and without a view they do nothing. An edit runs in a
 * fixed order: the view's own update, the length limit, storing "value", then the "input" event.
 * Keyboard notices reach this object through observers, and it acts on them only while its view is
 * first responder.
 */
#include "native/components/lists/QNTInputBaseComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTTextField.h"
#include "native/components/lists/QNTTextView.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/QNTViewExtension.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTStyleCascade.h"
#include "native/core/css/QNTStyleManager.h"
#include "native/core/text/QNTLabel.h"
#include "platform/base/Limits.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

XQ_REGISTER_CLASS(QNTInputBaseComponent, QNTComponent)
{
    // Both methods unwrap the argument to a method context, which the handlers then ignore.
    cls.instanceMethod("jsmethod_focus:", [](QNTInputBaseComponent& self, XQValue argument) {
        self.jsmethod_focus(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_blur:", [](QNTInputBaseComponent& self, XQValue argument) {
        self.jsmethod_blur(argument.object<QNTMethodContext>());
    });
}

namespace {

// An attribute as the page sent it, as text (a boolean as "1" or "0").
std::string inputAttributeText(const base::Value& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return stringValueOf(value, "");
}

// The order of the names is their priority: the first one found wins even if its value is false,
// so { "autofocus": false, "focus": true } gives false. Returns null when none is there.
const base::Value* inputFirstOf(const base::Value& dict, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (const base::Value* found = objectForKey(dict, name))
            return found;
    }
    return nullptr;
}

// Goes through text so that a boolean and its written form follow one rule: true becomes "1"
// before htmlBoolValue reads it.
bool inputBoolOf(const base::Value& value)
{
    return QNTString::htmlBoolValue(inputAttributeText(value));
}

// Names match exactly, case included. An unknown name gives no value, and setAttribute then leaves
// the keyboard as it was.
std::optional<ui::KeyboardType> inputKeyboardType(const std::string& name)
{
    if (name == "default")
        return ui::KeyboardType::Default;
    if (name == "number")
        return ui::KeyboardType::NumberPad;
    if (name == "decimal")
        return ui::KeyboardType::DecimalPad;
    if (name == "tel")
        return ui::KeyboardType::PhonePad;
    if (name == "email")
        return ui::KeyboardType::EmailAddress;
    if (name == "url")
        return ui::KeyboardType::URL;
    return std::nullopt;
}

// The kind of view matters only for "default" and "return": a field gets Done, a text area
// Default. In a text area that choice also decides whether return adds a line or ends editing, see
// textViewShouldChangeTextInRange.
std::optional<ui::ReturnKeyType> inputReturnKeyType(const std::string& name, bool textField)
{
    if (name == "default" || name == "return")
        return textField ? ui::ReturnKeyType::Done : ui::ReturnKeyType::Default;
    if (name == "send")
        return ui::ReturnKeyType::Send;
    if (name == "search")
        return ui::ReturnKeyType::Search;
    if (name == "next")
        return ui::ReturnKeyType::Next;
    if (name == "go")
        return ui::ReturnKeyType::Go;
    if (name == "done")
        return ui::ReturnKeyType::Done;
    if (name == "join")
        return ui::ReturnKeyType::Join;
    if (name == "continue")
        return ui::ReturnKeyType::Continue;
    if (name == "route")
        return ui::ReturnKeyType::Route;
    return std::nullopt;
}

// A name outside these four, such as "off", gives no value, so a content type set earlier stays.
std::optional<ui::TextContentType> inputContentType(const std::string& name)
{
    if (name == "username")
        return ui::TextContentType::Username;
    if (name == "current-password")
        return ui::TextContentType::Password;
    if (name == "new-password")
        return ui::TextContentType::NewPassword;
    if (name == "one-time-code")
        return ui::TextContentType::OneTimeCode;
    return std::nullopt;
}

// A rectangle of a keyboard notice ({"x", "y", "width", "height"}): its height.
double inputKeyboardEndHeight(const base::Value& userInfo)
{
    const base::Value* frame = objectForKey(userInfo, ui::KeyboardFrameEndUserInfoKey);
    // A notice without an end frame counts as height 0, so the event still carries a number.
    return frame ? floatValueForKey(*frame, "height", 0) : 0;
}

std::string inputLowercase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold in non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A length in points as the text the layout reads.
std::string inputPointsText(double points)
{
    char text[32];
    // Three decimals at most reach the layout: 48.5 becomes "48.500". snprintf stops at the
    // buffer's end, whatever the value.
    std::snprintf(text, sizeof text, "%.3f", points);
    return text;
}

} // namespace

QNTInputBaseComponent::~QNTInputBaseComponent()
{
    // The observers hold a bare pointer to this object, so they must be gone before it is. The
    // flag is set only once loadContentView has added them.
    if (m_observingKeyboard)
        base::NotificationCenter::defaultCenter().removeObservers(this);
}

std::shared_ptr<QNTTextField> QNTInputBaseComponent::textFieldView()
{
    // The view is asked for its type on each call; the result is null for a text area and when
    // there is no view.
    return std::dynamic_pointer_cast<QNTTextField>(inputView());
}

std::shared_ptr<QNTTextView> QNTInputBaseComponent::textAreaView()
{
    return std::dynamic_pointer_cast<QNTTextView>(inputView());
}

std::shared_ptr<const QNTTextField> QNTInputBaseComponent::textFieldView() const
{
    // The const overloads borrow the non-const lookup and hand the view back as const.
    return const_cast<QNTInputBaseComponent*>(this)->textFieldView();
}

std::shared_ptr<const QNTTextView> QNTInputBaseComponent::textAreaView() const
{
    return const_cast<QNTInputBaseComponent*>(this)->textAreaView();
}

// Reads the live view rather than the stored "value" attribute; empty when there is no view.
std::string QNTInputBaseComponent::editingText() const
{
    if (auto field = textFieldView())
        return field->text();
    if (auto area = textAreaView())
        return area->text();
    return {};
}

// Changes the view only: the "value" attribute is not stored here and no page event is fired here.
void QNTInputBaseComponent::setEditingText(const std::string& text)
{
    if (auto field = textFieldView())
        field->setText(text);
    else if (auto area = textAreaView())
        area->setText(text);
}

// Hands back the page's answer, which textFiledEditingChanged can use to replace the typed text.
std::optional<base::Value> QNTInputBaseComponent::fireDetail(const std::string& name, base::Value detail)
{
    return fireEvent(name, std::optional<base::Value>(std::move(detail)));
}

bool QNTInputBaseComponent::listens(const std::string& name) const
{
    return std::find(events().begin(), events().end(), name) != events().end();
}

// Content view --------------------------------------------------------------------------------------

void QNTInputBaseComponent::loadContentView()
{
    auto editing = inputView();
    // Without a view nothing is wired and m_observingKeyboard is not set.
    if (!editing)
        return;
    auto self = sharedComponent();
    setQnt_component(editing.get(), self);
    setContentView(editing);
    if (auto field = textFieldView()) {
        // Kept for later calls: it picks the return key in setAttribute and stops handleAutoHeight
        // for fields.
        m_isTextField = true;
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self));
        // The field stores this callback, so a strong pointer in it would let the view keep its
        // own component alive. A call that comes after the component is gone finds null and does
        // nothing.
        std::weak_ptr<QNTComponent> weakSelf = self;
        field->addTarget(
            [weakSelf](ui::Control&) {
                if (auto input = std::dynamic_pointer_cast<QNTInputBaseComponent>(weakSelf.lock()))
                    input->textFiledEditingChanged();
            },
            ui::ControlEventEditingChanged);
    } else if (auto area = textAreaView()) {
        // A text area needs no control target: its edits arrive through the delegate, in
        // textViewDidChange.
        area->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(self));
    }
    auto& center = base::NotificationCenter::defaultCenter();
    // The callbacks capture this directly. Registering under the same pointer is what lets the
    // destructor remove them with one call.
    center.addObserver(this, ui::KeyboardWillShowNotification,
        [this](const base::Notification& notification) { keyboardWillShow(notification); });
    center.addObserver(this, ui::KeyboardWillChangeFrameNotification,
        [this](const base::Notification& notification) { keyboardWillChangeFrame(notification); });
    m_observingKeyboard = true;
}

// Attributes ----------------------------------------------------------------------------------------

void QNTInputBaseComponent::setAttribute(const base::Value& changed)
{
    // Below, only the keys present in the change are handled; an absent key leaves its setting
    // alone.
    QNTComponent::setAttribute(changed);
    auto field = textFieldView();
    auto area = textAreaView();
    auto editing = inputView();
    if (!editing)
        return;

    if (const base::Value* value = objectForKey(changed, "value")) {
        // getAttribute answers "value" from the default attributes first, so the old entry there
        // has to go before the new text is shown.
        _removeDefaultAttribute("value");
        setEditingText(inputAttributeText(*value));
        // The new text can need another height, so a text area with auto-height is measured again.
        handleAutoHeight();
    }
    // Only a field has secure entry, and a type other than "text" or "password" leaves it
    // unchanged.
    if (const base::Value* type = objectForKey(changed, "type"); type && field) {
        std::string name = inputAttributeText(*type);
        if (name == "text")
            field->setSecureTextEntry(false);
        else if (name == "password")
            field->setSecureTextEntry(true);
    }
    if (const base::Value* placeholder = objectForKey(changed, "placeholder")) {
        std::string text = inputAttributeText(*placeholder);
        if (field)
            field->setPlaceholder(text);
        else if (area)
            area->setPlaceholder(text);
    }
    // The style is stored before the class is looked at, because applyPlaceholderStyle merges
    // both. When both change together, the class branch applies them once and the style branch is
    // skipped.
    const base::Value* style = objectForKey(changed, "placeholder-style");
    if (style)
        m_placeholderStyle = inputAttributeText(*style);
    if (const base::Value* classes = objectForKey(changed, "placeholder-class")) {
        m_placeholderClass = inputAttributeText(*classes);
        applyPlaceholderStyle();
    } else if (style) {
        applyPlaceholderStyle();
    }
    // A field is disabled as a control, while a text area only stops being editable; both take the
    // same style state.
    if (const base::Value* disabled = objectForKey(changed, "disabled")) {
        bool on = inputBoolOf(*disabled);
        if (field)
            field->setEnabled(!on);
        else if (area)
            area->setEditable(!on);
        _setState(on ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
    // A limit that can't be read becomes 0, which applyMaxLength takes as no limit. The number is
    // only stored here and takes effect at the next edit, so text already shown is not cut now.
    if (const base::Value* maxlength = objectForKey(changed, "maxlength"))
        m_maxlength = base::boundedIntegerNumber<int64_t>(*maxlength, base::NumberKind::Count).value_or(0);
    // A true value takes the focus, but a false one does not give it up; jsmethod_blur does that.
    if (const base::Value* focus = inputFirstOf(changed, { "autofocus", "focus", "auto-focus" })) {
        if (inputBoolOf(*focus))
            editing->becomeFirstResponder();
    }
    if (const base::Value* keyboard = inputFirstOf(changed, { "keyboard-type", "keyboardType" })) {
        if (auto type = inputKeyboardType(inputAttributeText(*keyboard))) {
            if (field)
                field->setKeyboardType(*type);
            else if (area)
                area->setKeyboardType(*type);
        }
    }
    // Both spellings are accepted, the dashed one first. m_isTextField is passed because "default"
    // and "return" mean different keys for the two views.
    if (const base::Value* confirm = inputFirstOf(changed, { "confirm-type", "confirmType" })) {
        if (auto type = inputReturnKeyType(inputAttributeText(*confirm), m_isTextField)) {
            if (field)
                field->setReturnKeyType(*type);
            else if (area)
                area->setReturnKeyType(*type);
        }
    }
    if (const base::Value* hold = inputFirstOf(changed, { "confirm-hold", "confirmHold" }))
        m_confirmHold = inputBoolOf(*hold);
    // Read-only turns off touches on the view and, unlike "disabled", leaves the style state as it
    // is.
    if (const base::Value* readonly = objectForKey(changed, "readonly"))
        editing->setUserInteractionEnabled(!inputBoolOf(*readonly));
    if (const base::Value* autocomplete = objectForKey(changed, "autocomplete")) {
        if (auto type = inputContentType(inputAttributeText(*autocomplete))) {
            if (field)
                field->setTextContentType(*type);
            else if (area)
                area->setTextContentType(*type);
        }
    }
}

// For "value" a snapshot in the default attributes comes before the base class's answer; other
// names go straight to the base class.
std::optional<base::Value> QNTInputBaseComponent::getAttribute(const std::string& name) const
{
    if (name == "value") {
        if (const base::Value* snapshot = objectForKey(defaultAttributes(), "value"))
            return *snapshot;
    }
    return QNTComponent::getAttribute(name);
}

bool QNTInputBaseComponent::holdKeyboard() const
{
    const base::Value* hold = objectForKey(attributes(), "hold-keyboard");
    return hold && inputBoolOf(*hold);
}

bool QNTInputBaseComponent::isFirstResponder() const
{
    auto editing = const_cast<QNTInputBaseComponent*>(this)->inputView();
    return editing && editing->isFirstResponder();
}

std::optional<std::string> QNTInputBaseComponent::formName() const
{
    const base::Value* name = objectForKey(attributes(), "name");
    // Only plain values can name a form entry: 5 gives "5" and true gives "1", while an object, a
    // list or null gives no name.
    if (!name || !(name->is_string() || name->is_number() || name->is_boolean()))
        return std::nullopt;
    return inputAttributeText(*name);
}

std::optional<base::Value> QNTInputBaseComponent::formValue() const
{
    // Taken from the view, so a form gets what is on screen now; an empty input gives an empty
    // string, not a missing value.
    return base::Value(editingText());
}

void QNTInputBaseComponent::resetValue()
{
    setEditingText("");
}

void QNTInputBaseComponent::jsmethod_focus(const std::shared_ptr<QNTMethodContext>&)
{
    // Before loading, the wish is only noted, and _setInitializedAttribute carries it out.
    if (!isLoaded()) {
        m_focusOnLoad = true;
        return;
    }
    if (auto editing = inputView())
        editing->becomeFirstResponder();
}

void QNTInputBaseComponent::jsmethod_blur(const std::shared_ptr<QNTMethodContext>&)
{
    // Before loading, a blur withdraws a focus asked for earlier, so focus followed by blur ends
    // without focus.
    if (!isLoaded()) {
        m_focusOnLoad = false;
        return;
    }
    if (auto editing = inputView())
        editing->resignFirstResponder();
}

void QNTInputBaseComponent::_setInitializedAttribute()
{
    QNTComponent::_setInitializedAttribute();
    // Reading the flag also clears it, so one early request gives focus once, even if this method
    // runs again.
    if (!std::exchange(m_focusOnLoad, false))
        return;
    if (auto editing = inputView())
        editing->becomeFirstResponder();
}

// Style ---------------------------------------------------------------------------------------------

std::optional<ui::Color> QNTInputBaseComponent::currentTextColor() const
{
    if (auto field = textFieldView())
        return field->textColor();
    if (auto area = textAreaView())
        return area->textColor();
    return std::nullopt;
}

void QNTInputBaseComponent::setTintColor(const ui::Color& color)
{
    if (auto editing = inputView())
        editing->setTintColor(color);
}

void QNTInputBaseComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTComponent::setStyle(style);
    // The font decides the height the layout measures when the page gives none.
    if (!_heightIsDeterminate() || !_widthIsDeterminate())
        setNeedsLayout();
    if (const std::string* value = QNTStyle::find(style, "color")) {
        // A colour that can't be read leaves both the text and the caret as they were.
        if (auto color = XQColor::colorFromNSString(*value)) {
            // The qualified call picks the platform class's setter, even where the derived view
            // has one of its own.
            if (auto field = textFieldView())
                field->ui::TextField::setTextColor(*color);
            else if (auto area = textAreaView())
                area->ui::TextView::setTextColor(*color);
            // The caret follows the text colour unless "caretColor" below says otherwise.
            setTintColor(*color);
        }
    }
    // Must come after "color": "auto" and "currentColor" read the text colour just set, and a
    // colour of its own overrides the tint. Red text with a blue caretColor gives a blue caret;
    // with "auto" the caret is red.
    if (const std::string* value = QNTStyle::find(style, "caretColor")) {
        if (*value == "auto" || inputLowercase(*value) == "currentcolor") {
            if (auto color = currentTextColor())
                setTintColor(*color);
        } else if (auto color = XQColor::colorFromNSString(*value)) {
            setTintColor(*color);
        }
    }
}

// Measures the input from its content: the width from the text or the placeholder, the height from
// the font's line height times the rows. A text area's own text does not count here; it grows
// through handleAutoHeight instead.
ui::Size QNTInputBaseComponent::sizeThatFits(const ui::Size& size) const
{
    std::shared_ptr<ui::Font> font;
    double width = 0;
    int64_t rows = 1;
    // The placeholder's own width counts as the text's does.
    auto placeholderWidth = [](const std::shared_ptr<QNTLabel>& label) {
        // Offered unlimited space, the label gives its width without wrapping; no label counts as
        // 0.
        return label ? label->sizeThatFits({ DBL_MAX, DBL_MAX }).width : 0.0;
    };
    if (auto field = textFieldView()) {
        font = field->font();
        width = std::max(field->sizeThatFits(size).width, placeholderWidth(field->placeholderView()));
    } else if (auto area = textAreaView()) {
        font = area->font();
        // At least one row, so "rows" of 0 can't collapse the text area.
        rows = std::max<int64_t>(1, integerValueForKey(attributes(), "rows", base::NumberKind::Count, 1));
        width = std::max(
            ui::TextView::defaultLineFragmentPadding * 2, placeholderWidth(area->placeholderView()));
    }
    if (!font)
        font = ui::Font::systemFont(13);
    // The cap keeps a huge row count from giving a length beyond what the layout accepts.
    double height = std::min(font->lineHeight() * static_cast<double>(rows), base::limits::maxLength);
    // An infinite or enormous offer means no limit; only a real one narrows the width.
    if (std::isfinite(size.width) && size.width < base::limits::maxLength)
        width = std::min(width, size.width);
    // Rounded up so that no fraction of a line is lost: 3 rows of 15.6 make 46.8, hence 47. The
    // width can thus pass the offer by less than a point, 100.4 becoming 101.
    return { std::ceil(width), std::ceil(height) };
}

void QNTInputBaseComponent::applyEditingViewStyle(const QNTStyleDictionary& style)
{
    if (auto field = textFieldView())
        field->_setStyle(style);
    else if (auto area = textAreaView())
        area->_setStyle(style);
}

void QNTInputBaseComponent::applyPlaceholderStyle()
{
    QNTStyleDictionary style;
    if (m_placeholderClass) {
        auto context = pageContext();
        auto page = context ? context->page() : nullptr;
        // Class rules can only be looked up through a page; without one the inline style still
        // applies.
        if (page) {
            auto names = QNTString::componentsSeparatedByWhitespaceString(*m_placeholderClass);
            QNTStyle::merge(style, page->styleManager().styleForClasses(names, &attributes(), ""));
        }
    }
    // Merged after the class rules, so that the inline style lies on top of them.
    if (m_placeholderStyle)
        QNTStyle::merge(style, QNTCSSParser::parseInlineStyle(*m_placeholderStyle));
    if (style.empty())
        return;
    if (auto field = textFieldView())
        field->setPlaceholderStyle(style);
    else if (auto area = textAreaView())
        area->setPlaceholderStyle(style);
}

// Editing -------------------------------------------------------------------------------------------

void QNTInputBaseComponent::didBeginEditing()
{
    _setState(QNTStyleCascade::Focus);
    const base::Value* cursor = objectForKey(attributes(), "cursor");
    if (!cursor)
        return;
    // A signed quantity, so that a negative cursor is refused rather than taken as the start.
    int64_t at = base::boundedIntegerNumber<int64_t>(*cursor, base::NumberKind::Quantity).value_or(-1);
    // Counted in UTF-16 units, as text ranges are, so an emoji may count as two. In "abc" a cursor
    // of 2 puts the caret before "c"; 3 or more is ignored and the caret stays where it was.
    size_t length = ui::utf16FromUTF8(editingText()).size();
    if (at < 0 || static_cast<uint64_t>(at) >= length)
        return;
    ui::TextRange caret { static_cast<size_t>(at), 0 };
    if (auto field = textFieldView())
        field->setSelectedRange(caret);
    else if (auto area = textAreaView())
        area->setSelectedRange(caret);
}

void QNTInputBaseComponent::didEndEditing()
{
    // The state changes before the page hears of the blur, so a handler already finds the input in
    // its normal state.
    _setState(QNTStyleCascade::Normal);
    if (listens("blur"))
        fireDetail("blur", base::Value { { "value", editingText() } });
}

// The two delegates differ only in their view type, so all four callbacks end in the shared
// didBeginEditing and didEndEditing.
void QNTInputBaseComponent::textFieldDidBeginEditing(ui::TextField&)
{
    didBeginEditing();
}

void QNTInputBaseComponent::textFieldDidEndEditing(ui::TextField&)
{
    didEndEditing();
}

void QNTInputBaseComponent::textViewDidBeginEditing(ui::TextView&)
{
    didBeginEditing();
}

void QNTInputBaseComponent::textViewDidEndEditing(ui::TextView&)
{
    didEndEditing();
}

// Cuts the text to "maxlength", counted in UTF-16 units. Returns true only while text is being
// composed and the whole is still over the limit; the callers then hold back the "input" event, as
// that text is not final.
bool QNTInputBaseComponent::applyMaxLength()
{
    std::optional<ui::TextRange> marked;
    if (auto field = textFieldView())
        marked = field->markedTextRange();
    else if (auto area = textAreaView())
        marked = area->markedTextRange();
    if (m_maxlength <= 0)
        return false;
    auto limit = static_cast<uint64_t>(m_maxlength);
    std::u16string text = ui::utf16FromUTF8(editingText());
    // With a limit of 5, "hell" plus 3 composed units has 4 committed, so composing goes on and
    // the result is true (7 is over 5). "hello" plus 2 has 5 committed, so the composed part is
    // erased and the result is false. The min calls keep the unsigned subtraction from wrapping
    // and erase from throwing on a stale range.
    if (marked) {
        // Composing: once the committed text fills the limit, what is being composed goes.
        if (text.size() - std::min(text.size(), marked->length) >= limit) {
            text.erase(std::min(marked->location, text.size()), marked->length);
            setEditingText(ui::utf8FromUTF16(text));
        }
        // Read again from the view, because the text may have been replaced just above.
        return ui::utf16FromUTF8(editingText()).size() > limit;
    }
    if (text.size() <= limit)
        return false;
    // A cut can fall inside a surrogate pair: with a limit of 2, "a" and an emoji (3 units) is cut
    // after the emoji's first half, which is then dropped, leaving "a".
    text.resize(static_cast<size_t>(limit));
    // Never half a character.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.pop_back();
    setEditingText(ui::utf8FromUTF16(text));
    return false;
}

void QNTInputBaseComponent::textFiledEditingChanged()
{
    // A page handler called from here may let go of the component; this reference keeps it alive
    // until the method returns.
    auto keepAlive = sharedComponent();
    auto field = textFieldView();
    if (!field)
        return;
    field->didTextChanged();
    // Must run before the text is read, so that the stored value and the event carry the shortened
    // text.
    bool composingOverLimit = applyMaxLength();
    std::string text = field->text();
    // Stored even when nobody listens or the event is held back, so the attribute keeps up with
    // the view.
    _storeUserAttribute("value", text);
    if (!listens("input") || composingOverLimit)
        return;
    auto answer = fireDetail("input", base::Value { { "value", text } });
    // A string or number returned by the handler replaces what was typed, 12 being shown as "12";
    // other answers leave the text alone.
    if (answer && (answer->is_string() || answer->is_number()))
        field->setText(stringValueOf(*answer, ""));
}

bool QNTInputBaseComponent::textFieldShouldReturn(ui::TextField& field)
{
    auto keepAlive = sharedComponent();
    // Focus goes before "confirm" is fired, so a blur that this causes reaches the page first. The
    // text area does it the other way round.
    if (!m_confirmHold)
        field.resignFirstResponder();
    if (listens("confirm"))
        fireDetail("confirm", base::Value { { "value", field.text() } });
    return true;
}

bool QNTInputBaseComponent::textViewShouldChangeTextInRange(
    ui::TextView& view, const ui::TextRange&, const std::string& replacementText)
{
    // Only a lone newline counts as the return key; pasted text that merely contains one goes in
    // as usual.
    if (replacementText != "\n")
        return true;
    auto keepAlive = sharedComponent();
    // Fired before the change is made, so the value does not hold the new line yet.
    if (listens("confirm"))
        fireDetail("confirm", base::Value { { "value", view.text() } });
    // With a return key other than Default, return ends editing, and false keeps the newline out
    // of the text. With confirm-hold or the Default key the newline is inserted.
    if (!m_confirmHold && view.returnKeyType() != ui::ReturnKeyType::Default) {
        view.resignFirstResponder();
        return false;
    }
    return true;
}

void QNTInputBaseComponent::textViewDidChange(ui::TextView&)
{
    auto keepAlive = sharedComponent();
    auto area = textAreaView();
    if (!area)
        return;
    area->didTextChanged();
    bool composingOverLimit = applyMaxLength();
    std::string text = area->text();
    _storeUserAttribute("value", text);
    // Also gives the caret's place, in UTF-16 units. Unlike in a field, the handler's answer is
    // not used.
    if (listens("input") && !composingOverLimit) {
        fireDetail("input",
            base::Value {
                { "value", text }, { "cursor", static_cast<int64_t>(area->selectedRange().location) } });
    }
    if (listens("linechange")) {
        double width = area->bounds().width();
        // The qualified call measures with the platform's text view at the current width; height 0
        // leaves the result free to grow.
        double fitting = std::trunc(area->ui::TextView::sizeThatFits({ width, 0 }).height);
        // The font of the styled text comes first, as it sets the real line height; the view's own
        // font stands in when there is none.
        const auto& font = area->textAttribute().font() ? area->textAttribute().font() : area->font();
        double lineHeight = font ? font->lineHeight() : 0;
        // Whole lines only: a fitting height of 58.7 is cut to 58, and with lines of 19 gives 3.
        // Without a usable line height the count is 0, which avoids a division by zero.
        int32_t count = lineHeight > 0 ? static_cast<int32_t>(std::trunc(fitting / lineHeight)) : 0;
        // Typing within a line leaves the count as it was and fires nothing.
        if (count != m_lineCount) {
            m_lineCount = count;
            fireDetail(
                "linechange", base::Value { { "height", area->actualHeight() }, { "lineCount", count } });
        }
    }
    // Comes last, so the height is taken from the text as the limit and the handlers left it.
    handleAutoHeight();
}

void QNTInputBaseComponent::handleAutoHeight()
{
    if (m_isTextField)
        return;
    auto area = textAreaView();
    if (!area)
        return;
    // Read from the stored attributes on each call, so no copy of the switch has to be kept up to
    // date.
    const base::Value* autoHeight = inputFirstOf(attributes(), { "auto-height", "autoHeight" });
    if (!autoHeight || !inputBoolOf(*autoHeight))
        return;
    ui::EdgeInsets inset = contentInset();
    // The text's height plus the insets: 8 + 40 + 8 asks for 56. If the layout already has that
    // height nothing is sent, which spares a needless pass on each keystroke.
    double wanted = inset.top + area->actualHeight() + inset.bottom;
    if (wanted != calculatedFrame().size.height)
        _updateHeight(inputPointsText(wanted));
}

// Keyboard ------------------------------------------------------------------------------------------

void QNTInputBaseComponent::keyboardWillShow(const base::Notification& notification)
{
    // Keyboard notices go to all observers, so an input that isn't being edited must ignore them.
    if (!isFirstResponder())
        return;
    auto keepAlive = sharedComponent();
    // The page learns of its current input even when nobody listens for "focus".
    if (auto context = pageContext()) {
        if (auto page = context->page())
            page->setCurrentInput(std::dynamic_pointer_cast<QNTPageInput>(keepAlive));
    }
    if (listens("focus")) {
        // "focus" is fired here rather than in didBeginEditing, because the keyboard's height is
        // known only from the notice.
        fireDetail("focus",
            base::Value {
                { "value", editingText() }, { "height", inputKeyboardEndHeight(notification.userInfo()) } });
    }
}

void QNTInputBaseComponent::keyboardWillChangeFrame(const base::Notification& notification)
{
    // Both tests come first, so an unfocused or unheard input does no further work.
    if (!isFirstResponder() || !listens("keyboardheightchange"))
        return;
    auto keepAlive = sharedComponent();
    const base::Value& info = notification.userInfo();
    // A missing height or duration is sent as 0.
    fireDetail("keyboardheightchange",
        base::Value { { "height", inputKeyboardEndHeight(info) },
            { "duration", floatValueForKey(info, ui::KeyboardAnimationDurationUserInfoKey, 0) } });
}
