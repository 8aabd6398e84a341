// The keyboard drawn: its window at the keyboard's frame with the input's accessory bar above
// the keys, keys laid out for the keyboard type and the return key, and taps on the keys typing
// into the input.

#include "platform/ui/KeyboardWindow.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

class KeyboardWindowTest : public testing::Test {
protected:
    // The field has to sit in a visible key window before a test makes it first responder. The
    // keyboard is shared by all tests, hence the reset first.
    KeyboardWindowTest()
    {
        Keyboard::shared().resetForTesting();
        window = Window::create();
        window->makeKeyAndVisible();
        field = TextField::create({ 10, 10, 200, 30 });
        window->addSubview(field);
    }
    ~KeyboardWindowTest() override
    {
        // Focus is given up while field and window still exist, and only then is the shared
        // keyboard reset, so no later test finds this field as its input.
        field->resignFirstResponder();
        window->setHidden(true);
        Keyboard::shared().resetForTesting();
    }
    // The titles of the keys of the drawn keyboard, in order.
    std::vector<std::string> titles()
    {
        std::vector<std::string> result;
        // Order matters to callers: the return key is expected at the back of the list. The
        // keyboard must have been shown before, since its window is used without a check.
        for (const auto& key : Keyboard::shared().window()->keysView()->keys())
            result.push_back(key.title);
        return result;
    }
    // keyTitled gives null for a title not on the current page, which turns into false here.
    // Titles are case-sensitive, so "i" and "I" tell the shift state.
    bool has(const std::string& title) { return Keyboard::shared().window()->keysView()->keyTitled(title); }
    // Types one key the way a finger would: looks it up by title, finds its centre and sends a
    // touch through the keyboard's window. The key is looked up afresh on every call because shift
    // and "123" change the keys. A missing title fails the test but only leaves this helper; the
    // caller runs on.
    void tapKey(const std::string& title)
    {
        auto keyboard = Keyboard::shared().window();
        const auto* key = keyboard->keysView()->keyTitled(title);
        ASSERT_TRUE(key) << title;
        Point centre { key->frame.x() + key->frame.width() / 2, key->frame.y() + key->frame.height() / 2 };
        // Key frames are in the keys view's coordinates while the touch is sent to the window, and
        // a null target view converts to the window's. The view does not begin at the window's top
        // when there is an accessory bar.
        TouchScript(keyboard).tap(keyboard->keysView()->convertPointToView(centre, nullptr)).wait(0.1);
    }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
};

} // namespace

TEST_F(KeyboardWindowTest, TheKeysFollowTheKeyboardTypeAndTheReturnKey)
{
    struct Case {
        KeyboardType type;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        { KeyboardType::Default, { "q", "m", "⇧", "⌫", "123", "space" }, { "@", "1" } },
        { KeyboardType::EmailAddress, { "q", "@", ".", "space" }, { "/" } },
        { KeyboardType::URL, { "q", "/", "." }, { "@" } },
        { KeyboardType::NumberPad, { "0", "1", "9", "⌫" }, { "q", ".", "space", "+*#" } },
        { KeyboardType::DecimalPad, { "0", "9", "." }, { "q", "space" } },
        { KeyboardType::PhonePad, { "0", "9", "+*#" }, { "q", "." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The type is set while the field is not first responder, so each round shows the keyboard
        // anew with the keys for that type.
        field->setKeyboardType(c.type);
        ASSERT_TRUE(field->becomeFirstResponder());
        auto keyboard = Keyboard::shared().window();
        ASSERT_TRUE(keyboard && !keyboard->isHidden());
        EXPECT_EQ(keyboard->keysView()->keyboardType(), c.type);
        for (const auto& title : c.present)
            EXPECT_TRUE(has(title)) << title;
        for (const auto& title : c.absent)
            EXPECT_FALSE(has(title)) << title;
        field->resignFirstResponder();
        // Outlasts the way down, so the window is hidden before the next round brings it up again.
        clock.advance(0.5);
        EXPECT_TRUE(keyboard->isHidden());
    }

    // Several types share a title: three of them read "Search".
    const std::pair<ReturnKeyType, const char*> returns[] = { { ReturnKeyType::Default, "return" },
        { ReturnKeyType::Go, "Go" }, { ReturnKeyType::Google, "Search" }, { ReturnKeyType::Join, "Join" },
        { ReturnKeyType::Next, "Next" }, { ReturnKeyType::Route, "Route" }, { ReturnKeyType::Search, "Search" },
        { ReturnKeyType::Send, "Send" }, { ReturnKeyType::Yahoo, "Search" }, { ReturnKeyType::Done, "Done" },
        { ReturnKeyType::EmergencyCall, "Emergency Call" }, { ReturnKeyType::Continue, "Continue" } };
    field->setKeyboardType(KeyboardType::Default);
    for (const auto& [type, title] : returns) {
        SCOPED_TRACE(title);
        field->setReturnKeyType(type);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(titles().back(), title);
        // The clock is not moved here. The keyboard goes down only on a later turn, so the next
        // round takes it over while it is still up, and the new title has to appear all the same.
        field->resignFirstResponder();
    }
}

TEST_F(KeyboardWindowTest, TappedKeysTypeIntoTheInput)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    // Shift changes the titles as well as what is typed, so the next key is found as "H" and the
    // one after it as "i" again.
    tapKey("⇧");
    tapKey("H");
    EXPECT_TRUE(has("i")) << "the shift holds for one letter";
    tapKey("i");
    tapKey("space");
    tapKey("123");
    EXPECT_EQ(Keyboard::shared().window()->keysView()->page(), KeyboardKeysView::Page::Digits);
    tapKey("4");
    tapKey("2");
    // Takes back the 2: "Hi 42" becomes "Hi 4", and the "!" then makes "Hi 4!".
    tapKey("⌫");
    tapKey("!");
    EXPECT_EQ(field->text(), "Hi 4!");
    // The return key is the input's return.
    int returns = 0;
    field->addTarget([&returns](Control&) { ++returns; }, ControlEventPrimaryActionTriggered);
    tapKey("return");
    EXPECT_EQ(returns, 1);
}

TEST_F(KeyboardWindowTest, TheWindowLiesAtTheKeyboardsFrameWithTheAccessoryAboveTheKeys)
{
    auto text = TextView::create({ 10, 60, 200, 80 });
    window->addSubview(text);
    // Only the bar's height counts. Its width of 100 is replaced by the screen's when the bar is
    // placed.
    auto bar = View::create({ 0, 0, 100, 44 });
    text->setInputAccessoryView(bar);
    ASSERT_TRUE(text->becomeFirstResponder());
    auto keyboard = Keyboard::shared().window();
    ASSERT_TRUE(keyboard && !keyboard->isHidden());
    Rect screen = Screen::main().bounds();
    // The frame takes in the bar but height() does not: with keys 216 high the keyboard is 260
    // high and starts 260 above the bottom of the screen.
    EXPECT_EQ(Keyboard::shared().frame(),
        Rect(0, screen.height() - Keyboard::shared().height() - 44, screen.width(), Keyboard::shared().height() + 44));
    EXPECT_EQ(keyboard->frame(), Keyboard::shared().frame());
    EXPECT_EQ(keyboard->accessoryView(), bar);
    EXPECT_EQ(bar->frame(), Rect(0, 0, screen.width(), 44));
    EXPECT_EQ(keyboard->keysView()->frame(), Rect(0, 44, screen.width(), Keyboard::shared().height()));
    // A higher level puts the keyboard over the window that holds the input.
    EXPECT_GT(keyboard->windowLevel(), window->windowLevel());

    // Moving to a field without a bar: the bar goes, the keys stay up at their own height.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(keyboard->accessoryView());
    // The bar is taken out of the keyboard's window, not merely hidden, so its owner can use it
    // elsewhere.
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(keyboard->frame().height(), Keyboard::shared().height());
    field->resignFirstResponder();
    clock.advance(0.5);
    EXPECT_TRUE(keyboard->isHidden());
}

// Characters without a key are dropped and the rest keep their order; nothing is replaced and the
// text is not refused as a whole.
TEST_F(KeyboardWindowTest, EachKeyboardTypeTypesOnlyTheCharactersItHasKeysFor)
{
    struct Case {
        KeyboardType type;
        const char* text;
        const char* typed;
    };
    // The number pad turns "a1b2.3" into "123", while the decimal pad keeps the point of "1.5x,".
    // The phone pad loses the spaces and brackets but keeps its signs. A line break passes even on
    // the number pad, and the default keyboard lets through a character that has no key of its
    // own.
    const Case cases[] = {
        { KeyboardType::NumberPad, "a1b2.3", "123" },
        { KeyboardType::DecimalPad, "1.5x,", "1.5" },
        { KeyboardType::PhonePad, "+1 (555) 01#*;,", "+155501#*;," },
        { KeyboardType::NumberPad, "\n", "\n" },
        { KeyboardType::NumberPad, "\u4f60", "" },
        { KeyboardType::Default, "a1 \u4f60", "a1 \u4f60" },
        { KeyboardType::EmailAddress, "a@b.c", "a@b.c" },
    };
    // typeableText is static and works from the type and the text alone, so no keyboard has to be
    // up.
    for (const auto& c : cases)
        EXPECT_EQ(Keyboard::typeableText(c.type, c.text), c.typed) << c.text;
}
