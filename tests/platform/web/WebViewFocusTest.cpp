// A real page's focused field and the toolkit keyboard: the keyboard comes up when an editable
// element takes the focus and goes when it loses it, and the page's field goes when the keyboard
// is dismissed from the toolkit's side.

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "tests/platform/web/WebTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace webtest;

namespace {

constexpr const char* formPage = R"(<!DOCTYPE html><html><body>
<input id="text"><textarea id="area"></textarea><input id="box" type="checkbox">
<input id="fixed" readonly><div id="rich" contenteditable="true">rich</div><button id="button">b</button>
<select id="choice"><option>a</option></select>
</body></html>)";

class WebViewFocusTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        ui::Keyboard::shared().resetForTesting();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        auto& center = base::NotificationCenter::defaultCenter();
        for (const char* name : { ui::KeyboardWillShowNotification, ui::KeyboardWillHideNotification })
            center.addObserver(this, name, [this, name](const base::Notification& note) {
                notes.push_back(name);
                endFrames.push_back(note.userInfo()[ui::KeyboardFrameEndUserInfoKey]);
            });
    }
    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObservers(this);
        if (window)
            window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
    }

    bool focus(const std::string& id)
    {
        return !page->evaluate("document.getElementById('" + id + "').focus(); 1").error;
    }
    std::string activeId()
    {
        auto answer = page->evaluate("document.activeElement ? document.activeElement.id : ''").value;
        return answer.is_string() ? answer.get<std::string>() : "";
    }
    static bool keyboardUp() { return ui::Keyboard::shared().isVisible(); }
    // Lets a few turns of the loop (and the page's own reports) pass.
    void settle()
    {
        page->evaluate("1");
        runFor(0.3);
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<TestPage> page = std::make_unique<TestPage>();
    std::vector<std::string> notes;
    std::vector<base::Value> endFrames;
};

TEST_F(WebViewFocusTest, EditableFieldsRaiseTheKeyboardAndOthersTakeItDown)
{
    window->addSubview(page->view);
    ASSERT_TRUE(page->loadHTML(formPage, TestScheme::url("/focus.html")));
    EXPECT_FALSE(page->view->hasFocusedEditableElement());

    ASSERT_TRUE(focus("text"));
    ASSERT_TRUE(waitFor(keyboardUp));
    EXPECT_TRUE(page->view->isFirstResponder());
    EXPECT_EQ(ui::Keyboard::shared().activeInput(), page->view);
    ASSERT_EQ(notes, std::vector<std::string> { ui::KeyboardWillShowNotification });
    EXPECT_EQ(endFrames[0]["height"], ui::Keyboard::shared().height());

    // From one field to another the keyboard stays up and shows again for the new field.
    ASSERT_TRUE(focus("area"));
    ASSERT_TRUE(waitFor([&] { return notes.size() == 2; }));
    settle();
    EXPECT_TRUE(keyboardUp());
    EXPECT_EQ(notes,
        (std::vector<std::string> { ui::KeyboardWillShowNotification, ui::KeyboardWillShowNotification }));
    EXPECT_EQ(endFrames[1], endFrames[0]);

    // Focus on what takes no typing takes it down.
    struct Case {
        const char* id;
        bool raises;
    };
    for (Case c : { Case { "box", false }, Case { "rich", true }, Case { "fixed", false },
             Case { "text", true }, Case { "choice", true }, Case { "button", false } }) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(focus(c.id));
        ASSERT_TRUE(waitFor([&] { return keyboardUp() == c.raises; }));
        EXPECT_EQ(page->view->hasFocusedEditableElement(), c.raises);
        EXPECT_EQ(page->view->isFirstResponder(), c.raises);
    }
    ASSERT_EQ(notes.size(), 8u); // "choice" after "text" shows again
    EXPECT_EQ(notes.back(), ui::KeyboardWillHideNotification);

    // A script's blur takes it down too.
    ASSERT_TRUE(focus("text"));
    ASSERT_TRUE(waitFor(keyboardUp));
    page->evaluate("document.activeElement.blur(); 1");
    ASSERT_TRUE(waitFor([] { return !keyboardUp(); }));
    EXPECT_FALSE(page->view->isFirstResponder());
}

TEST_F(WebViewFocusTest, DismissingTheKeyboardBlursTheField)
{
    window->addSubview(page->view);
    ASSERT_TRUE(page->loadHTML(formPage, TestScheme::url("/focus.html")));
    ASSERT_TRUE(focus("text"));
    ASSERT_TRUE(waitFor(keyboardUp));

    ui::Keyboard::shared().dismiss();
    ASSERT_TRUE(waitFor([] { return !keyboardUp(); }));
    ASSERT_TRUE(waitFor([&] { return activeId() != "text"; }));
    EXPECT_FALSE(page->view->hasFocusedEditableElement());

    // Blurred and focused again in one go (before the blur is reported): the field is reported
    // again, so a view that gave it up meanwhile would take it back; here the keyboard shows again.
    ASSERT_TRUE(focus("text"));
    ASSERT_TRUE(waitFor(keyboardUp));
    notes.clear();
    page->evaluate("var e = document.getElementById('text'); e.blur(); e.focus(); 1");
    ASSERT_TRUE(waitFor([&] { return !notes.empty(); }));
    settle();
    EXPECT_EQ(notes, std::vector<std::string> { ui::KeyboardWillShowNotification });
    EXPECT_TRUE(page->view->isFirstResponder());

    // The view leaving its window gives the field up as well.
    ASSERT_TRUE(focus("area"));
    ASSERT_TRUE(waitFor(keyboardUp));
    page->view->removeFromSuperview();
    ASSERT_TRUE(waitFor([] { return !keyboardUp(); }));
    ASSERT_TRUE(waitFor([&] { return activeId() != "area"; }));
}

TEST_F(WebViewFocusTest, NoKeyboardOutsideAWindowAndNoneLeftByANewDocumentOrClose)
{
    // Not in a window: the page may focus its field, the keyboard stays down.
    ASSERT_TRUE(page->loadHTML(formPage, TestScheme::url("/focus.html")));
    ASSERT_TRUE(focus("text"));
    settle();
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(page->view->isFirstResponder());

    // Put on the screen with its field focused, the view takes the keyboard.
    window->addSubview(page->view);
    EXPECT_TRUE(keyboardUp());
    EXPECT_TRUE(page->view->isFirstResponder());

    // A new document has no focused field.
    ASSERT_TRUE(page->loadHTML("<html><body>next</body></html>", TestScheme::url("/next.html")));
    ASSERT_TRUE(waitFor([] { return !keyboardUp(); }));
    EXPECT_FALSE(page->view->hasFocusedEditableElement());

    ASSERT_TRUE(page->loadHTML(formPage, TestScheme::url("/focus.html")));
    ASSERT_TRUE(focus("area"));
    ASSERT_TRUE(waitFor(keyboardUp));
    page->view->close();
    ASSERT_TRUE(waitFor([] { return !keyboardUp(); }));
    EXPECT_FALSE(ui::Keyboard::shared().activeInput());
}

} // namespace
