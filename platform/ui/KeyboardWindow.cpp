/*
 * Lays out, draws and hit-tests the keys, and stacks them under the active input's accessory view
 * in a window. Keyboard calls KeyboardWindow::update(), which sizes the keys view and configures
 * it; rebuild() then refills m_keys, the list that drawing and touch handling both read. A lifted
 * touch goes through keyAt() to press(), which either calls the shared Keyboard or changes the
 * shift or page and rebuilds. Each rebuild replaces the list, so key pointers and indices taken
 * earlier no longer hold.
 */
#include "platform/ui/KeyboardWindow.h"

#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

    // A row holds at most ten characters, matching the ten units the width is divided into. The
    // third row must be shorter because it shares its width with a wide key at each end.
    constexpr const char* letterRows[] = { "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    constexpr const char* digitRows[] = { "1234567890", "-/:;()$&@\"", ".,?!'" };
    // Space around a key of the letter layout, and between the keys of a pad.
    constexpr double keyGapX = 3;
    // Taken off both sides of a key, so neighbours stand 6 points apart across and 10 down.
    // keyAt() uses the same gaps as its reach around a key.
    constexpr double keyGapY = 5;
    constexpr double padGap = 1;

    const Color keyboardBackground { 0.82, 0.83, 0.85 };
    const Color characterKeyColor = Color::white();
    const Color functionKeyColor { 0.67, 0.69, 0.73 };
    const Color returnKeyBlue { 0, 0.48, 1 };

    std::string keyboardLetter(char letter, bool upper)
    {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        return std::string(
            1, upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter))) : letter);
    }

    // Picks the layout in rebuild(), and in draw() the square corners and larger titles.
    bool keyboardIsPad(KeyboardType type)
    {
        return type == KeyboardType::NumberPad || type == KeyboardType::DecimalPad
            || type == KeyboardType::PhonePad;
    }

} // namespace

KeyboardKeysView::KeyboardKeysView(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(keyboardBackground);
}

std::string KeyboardKeysView::returnKeyTitle(ReturnKeyType type)
{
    switch (type) {
    case ReturnKeyType::Default:
        return "return";
    case ReturnKeyType::Go:
        return "Go";
    case ReturnKeyType::Google:
    case ReturnKeyType::Search:
    case ReturnKeyType::Yahoo:
        return "Search";
    case ReturnKeyType::Join:
        return "Join";
    case ReturnKeyType::Next:
        return "Next";
    case ReturnKeyType::Route:
        return "Route";
    case ReturnKeyType::Send:
        return "Send";
    case ReturnKeyType::Done:
        return "Done";
    case ReturnKeyType::EmergencyCall:
        return "Emergency Call";
    case ReturnKeyType::Continue:
        return "Continue";
    }
    // Reached only by a value outside the enumeration, as the switch covers every named type.
    return "return";
}

void KeyboardKeysView::configure(KeyboardType type, ReturnKeyType returnKey)
{
    // A new return key alone keeps the page and shift, so the user isn't thrown back to the
    // letters.
    if (type != m_type) {
        m_page = Page::Letters;
        m_shift = false;
    }
    m_type = type;
    m_returnKey = returnKey;
    rebuild();
}

void KeyboardKeysView::layoutSubviews()
{
    View::layoutSubviews();
    rebuild();
}

void KeyboardKeysView::rebuild()
{
    m_keys.clear();
    // The pressed key is an index into the list just cleared, so it can't be carried over.
    m_pressed = -1;
    // The keys stay out of the bottom of the safe area.
    double height = bounds().height() - Screen::main().deviceSafeAreaInsets().bottom;
    // Both layouts have four rows. A view 250 high with a bottom inset of 34 leaves 216, or 54 a
    // row; a view shorter than the inset gives rows of height 0.
    if (keyboardIsPad(m_type))
        layOutPad(bounds().width(), std::max(0.0, height) / 4);
    else
        layOutLetters(bounds().width(), std::max(0.0, height) / 4);
    setNeedsDisplay();
}

void KeyboardKeysView::layOutLetters(double width, double rowHeight)
{
    const char* const* rows = m_page == Page::Letters ? letterRows : digitRows;
    double unit = width / 10;
    // Takes the whole cell and insets the key within it: a cell 39 wide gives a key 33 wide. The
    // clamps keep sizes from going negative while the view is still empty or very small.
    auto add = [&](KeyAction action, std::string title, std::string text, double x, double y, double w) {
        m_keys.push_back({ action, std::move(title), std::move(text),
            { x + keyGapX, y + keyGapY, std::max(0.0, w - keyGapX * 2),
                std::max(0.0, rowHeight - keyGapY * 2) } });
    };
    for (int row = 0; row < 3; ++row) {
        std::string characters = rows[row];
        double y = row * rowHeight;
        double keyWidth = unit;
        // Centres the row. At a width of 390 the unit is 39, so the nine letters of the second row
        // take 351 and start at 19.5.
        double x = (width - characters.size() * unit) / 2;
        if (row == 2) {
            // Shift (letters) or the page key (digits) and backspace at the ends of the last row.
            double side = unit * 1.5;
            if (m_page == Page::Letters)
                add(KeyAction::Shift, "⇧", "", 0, y, side);
            else
                add(KeyAction::Mode, "ABC", "", 0, y, side);
            add(KeyAction::Backspace, "⌫", "", width - side, y, side);
            // Fits the characters between the side keys without exceeding the normal width. At 390
            // the sides take 58.5 each and leave 273: seven letters get 39 each, while five
            // punctuation marks could have 54.6 but stay at 39 and are centred.
            keyWidth = std::min(unit, (width - side * 2) / static_cast<double>(characters.size()));
            x = (width - characters.size() * keyWidth) / 2;
        }
        for (char character : characters) {
            bool upper = m_page == Page::Letters && m_shift;
            std::string text
                = m_page == Page::Letters ? keyboardLetter(character, upper) : std::string(1, character);
            add(KeyAction::Character, text, text, x, y, keyWidth);
            x += keyWidth;
        }
    }
    double y = rowHeight * 3;
    double x = 0;
    add(KeyAction::Mode, m_page == Page::Letters ? "123" : "ABC", "", x, y, unit * 1.5);
    x += unit * 1.5;
    // The address keyboards carry their own characters beside the space bar.
    std::vector<std::string> extras;
    if (m_type == KeyboardType::EmailAddress)
        extras = { "@", "." };
    else if (m_type == KeyboardType::URL)
        extras = { "/", "." };
    for (const auto& extra : extras) {
        add(KeyAction::Character, extra, extra, x, y, unit);
        x += unit;
    }
    double returnWidth = unit * 2.5;
    // Space takes what is left over. At a width of 390 that is 390 - 97.5 - 58.5 = 234, or 156
    // when two extra characters stand before it.
    add(KeyAction::Space, "space", " ", x, y, width - returnWidth - x);
    add(KeyAction::Return, returnKeyTitle(m_returnKey), "\n", width - returnWidth, y, returnWidth);
}

void KeyboardKeysView::layOutPad(double width, double rowHeight)
{
    double column = width / 3;
    auto add = [&](KeyAction action, std::string title, std::string text, int row, int col) {
        m_keys.push_back({ action, std::move(title), std::move(text),
            { col * column + padGap, row * rowHeight + padGap, column - padGap * 2,
                rowHeight - padGap * 2 } });
    };
    // Digits fill the first three rows from the left: 6 gives row 5 / 3 = 1 and column 5 % 3 = 2.
    for (int digit = 1; digit <= 9; ++digit)
        add(KeyAction::Character, std::to_string(digit), std::to_string(digit), (digit - 1) / 3,
            (digit - 1) % 3);
    // The lower left cell depends on the pad. A number pad gets a Blank key there, which draw()
    // skips and press() ignores. None of the pads has a return key.
    if (m_type == KeyboardType::DecimalPad)
        add(KeyAction::Character, ".", ".", 3, 0);
    else if (m_type == KeyboardType::PhonePad)
        add(KeyAction::Character, "+*#", "+", 3, 0);
    else
        add(KeyAction::Blank, "", "", 3, 0);
    add(KeyAction::Character, "0", "0", 3, 1);
    add(KeyAction::Backspace, "⌫", "", 3, 2);
}

const KeyboardKeysView::Key* KeyboardKeysView::keyTitled(const std::string& title) const
{
    // The first match wins; the digits page has two "ABC" keys that act alike. Letter titles
    // follow the shift, so "q" isn't found while shifted. The result points into m_keys and is
    // good until the next rebuild.
    for (const auto& key : m_keys)
        if (key.title == title)
            return &key;
    return nullptr;
}

const KeyboardKeysView::Key* KeyboardKeysView::keyAt(const Point& point) const
{
    // The nearest key of the row takes a touch in the gaps between keys.
    const Key* nearest = nullptr;
    double best = 0;
    for (const auto& key : m_keys) {
        Rect area = key.frame;
        if (point.y < area.minY() - keyGapY || point.y > area.maxY() + keyGapY)
            continue;
        // Distance is measured across only and is 0 within the key's width. A touch 2 points from
        // one letter and 4 from the next goes to the first.
        double distance = point.x < area.minX() ? area.minX() - point.x
            : point.x > area.maxX()             ? point.x - area.maxX()
                                                : 0;
        if (!nearest || distance < best) {
            nearest = &key;
            best = distance;
        }
    }
    // Touches more than 6 points to the side hit nothing. At a width of 390 the "a" key starts at
    // 22.5, so a touch at x = 5 in its row is 17.5 away and gives null.
    return nearest && best <= keyGapX * 2 ? nearest : nullptr;
}

void KeyboardKeysView::press(const Key& key)
{
    auto& keyboard = Keyboard::shared();
    // Copied: a key may lay the keys out again.
    Key pressed = key;
    switch (pressed.action) {
    case KeyAction::Character:
    case KeyAction::Space:
        keyboard.typeText(pressed.text);
        // Shift lasts for one character or space. It is dropped whether or not an input took the
        // text, and the rebuild brings back the lowercase titles.
        if (m_shift) {
            m_shift = false;
            rebuild();
        }
        break;
    case KeyAction::Return:
        keyboard.pressReturn();
        break;
    case KeyAction::Backspace:
        keyboard.pressBackspace();
        break;
    case KeyAction::Shift:
        m_shift = !m_shift;
        rebuild();
        break;
    case KeyAction::Mode:
        m_page = m_page == Page::Letters ? Page::Digits : Page::Letters;
        // Coming back to the letters therefore starts in lowercase.
        m_shift = false;
        rebuild();
        break;
    case KeyAction::Blank:
        break;
    }
}

void KeyboardKeysView::touchesBegan(const TouchSet& touches, const Event*)
{
    m_pressed = -1;
    if (touches.empty())
        return;
    // Only the first touch of the set is followed. The key is kept as an index, found by pointer
    // difference, which works because the vector's elements are contiguous.
    if (const Key* key = keyAt(touches.front()->locationInView(this)))
        m_pressed = static_cast<int>(key - m_keys.data());
    setNeedsDisplay();
}

void KeyboardKeysView::touchesMoved(const TouchSet& touches, const Event*)
{
    if (touches.empty())
        return;
    const Key* key = keyAt(touches.front()->locationInView(this));
    int index = key ? static_cast<int>(key - m_keys.data()) : -1;
    // Redraws only when the finger crosses to another key or leaves the keys.
    if (index != m_pressed) {
        m_pressed = index;
        setNeedsDisplay();
    }
}

void KeyboardKeysView::touchesEnded(const TouchSet& touches, const Event*)
{
    // The key under the finger when it lifts is the one typed.
    int index = -1;
    if (!touches.empty())
        if (const Key* key = keyAt(touches.front()->locationInView(this)))
            index = static_cast<int>(key - m_keys.data());
    m_pressed = -1;
    setNeedsDisplay();
    // Comes last because press() may rebuild the list. An index of -1 means the finger lifted away
    // from the keys, and nothing is typed.
    if (index >= 0 && index < static_cast<int>(m_keys.size()))
        press(m_keys[index]);
}

void KeyboardKeysView::touchesCancelled(const TouchSet&, const Event*)
{
    // Clears the highlight without typing anything.
    m_pressed = -1;
    setNeedsDisplay();
}

void KeyboardKeysView::draw(cairo_t* cr, const Rect&)
{
    bool pad = keyboardIsPad(m_type);
    auto fill = [&](const Color& color) {
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    };
    for (size_t index = 0; index < m_keys.size(); ++index) {
        const Key& key = m_keys[index];
        if (key.action == KeyAction::Blank)
            continue;
        bool function = key.action != KeyAction::Character && key.action != KeyAction::Space;
        bool blueReturn = key.action == KeyAction::Return && m_returnKey != ReturnKeyType::Default;
        Color color = blueReturn ? returnKeyBlue : function ? functionKeyColor : characterKeyColor;
        // An active shift takes the light colour of the character keys to show that it is on. The
        // pressed test follows, so it overrides this one.
        if (key.action == KeyAction::Shift && m_shift)
            color = characterKeyColor;
        if (static_cast<int>(index) == m_pressed)
            color = function ? characterKeyColor : functionKeyColor;
        double radius = pad ? 0 : 5;
        // The key's shadow: its lower edge a point darker.
        fill({ 0.53, 0.54, 0.56 });
        Renderer::addRoundedRect(
            cr, { key.frame.x(), key.frame.y() + 1, key.frame.width(), key.frame.height() }, radius);
        cairo_fill(cr);
        fill(color);
        Renderer::addRoundedRect(cr, key.frame, radius);
        cairo_fill(cr);

        TextLayout title;
        title.setText(key.title);
        // size() counts bytes, which is enough here: outside the pads, Character titles are single
        // ASCII characters. Words and symbols such as "space" get the smaller font.
        bool large = key.action == KeyAction::Character && (pad || key.title.size() == 1);
        title.setFont(large ? Font::systemFont(pad ? 26 : 22) : Font::systemFont(15));
        title.setTextColor(blueReturn ? Color::white() : Color::black());
        title.setAlignment(TextAlignment::center);
        title.setNumberOfLines(1);
        // Measured to centre the title vertically: text 26 high in a key 44 high starts 9 points
        // below the key's top.
        Size used = title.sizeThatFits({ key.frame.width(), 0 });
        title.draw(cr,
            { key.frame.x(), key.frame.y() + (key.frame.height() - used.height) / 2, key.frame.width(),
                used.height });
    }
}

// Starts with an empty frame, which update() replaces. The keys view is added once and stays,
// while accessory views come and go.
KeyboardWindow::KeyboardWindow()
    : Window(Rect {})
    , m_keys(std::make_shared<KeyboardKeysView>())
{
    setWindowLevel(level);
    setBackgroundColor(keyboardBackground);
    addSubview(m_keys);
}

void KeyboardWindow::update(
    const Rect& frame, KeyboardType type, ReturnKeyType returnKey, std::shared_ptr<View> accessory)
{
    double accessoryHeight = accessory ? accessory->frame().height() : 0;
    auto shown = m_accessory.lock();
    if (shown != accessory) {
        // The old accessory may have been moved to another parent since; it is removed only if it
        // is still in this window, so the other parent doesn't lose it.
        if (shown && shown->superview().get() == this)
            shown->removeFromSuperview();
        if (accessory)
            addSubview(accessory);
        // Held weakly: the window remembers which accessory it showed without owning it through
        // this field.
        m_accessory = accessory;
    }
    setFrame(frame);
    // The accessory keeps its own height and is stretched to the window's width.
    if (accessory)
        accessory->setFrame({ 0, 0, frame.width(), accessoryHeight });
    // The keys get the rest: a frame 294 high with an accessory of 44 leaves 250.
    m_keys->setFrame({ 0, accessoryHeight, frame.width(), std::max(0.0, frame.height() - accessoryHeight) });
    // Follows setFrame because configure() lays the keys out from the view's current bounds.
    m_keys->configure(type, returnKey);
    setNeedsLayout();
}

} // namespace ui
