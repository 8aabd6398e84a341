// The page's text-selection menu: which actions it offers (a table of the handler's rule), and a
// real WebKit page that sets its items through kiv.setMenuItems, is right-clicked on selected
// text, and hears the chosen item with that text.

#include "XQEngine/bridge/XQMenuHandler.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "tests/XQEngine/bridge/WidgetPageFixture.h"
#include "tests/support/PageScripts.h"
#include "tests/support/WebViewScripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks which actions the selection menu offers, first through the static rules of XQMenuHandler
// without a page, then through the menu of a WebKit page. The page tests pass items to
// kiv.setMenuItems, wait until the native side holds them, right-click the selected word and
// compare the actions shown. Chosen items come back through the page's callback into
// window.answers. The item list from sharedMenuItems outlives a test, so the fixture clears it
// before and after. The rules work on action names ending in a colon, while the shown menu items
// carry them without it.
TEST(XQMenuHandlerTest, WhichActionsTheMenuOffers)
{
    // The handlers differ in two settings: custom items present or not, and the system list unset,
    // empty or filled. Unset and empty are different cases: unset leaves the decision to the
    // platform, empty refuses the platform's actions once there are custom items.
    XQMenuHandler none;
    XQMenuHandler custom;
    custom.customMenuItems = base::Value::array({ "A", "B" });
    XQMenuHandler listed = custom;
    listed.systemMenuItems = std::vector<std::string> { "copy", "selectAll" };
    XQMenuHandler emptyList = custom;
    emptyList.systemMenuItems = std::vector<std::string> {};
    XQMenuHandler listWithoutItems;
    listWithoutItems.systemMenuItems = std::vector<std::string> {};

    // `platform` is the answer the platform would give by itself, and `implements` tells whether
    // the action is implemented; `expected` is the decision made from both.
    struct Case {
        const char* what;
        const XQMenuHandler* handler;
        const char* action;
        bool platform;
        bool implements;
        bool expected;
    };
    // For example, "paste:" with `custom` follows the platform's answer, true or false, but with
    // `listed` it is refused although the platform says yes. "copy:" with `listed` is offered
    // although the platform says no. The list holds "copy" without the colon that the action has.
    const Case cases[] = {
        { "no handler: the platform", nullptr, "copy:", true, true, true },
        { "no handler: the platform (no)", nullptr, "xq_customAction0:", false, true, false },
        { "custom action without items", &none, "xq_customAction0:", true, true, false },
        { "custom action with items", &custom, "xq_customAction1:", false, true, true },
        { "no custom items: the platform", &listWithoutItems, "paste:", true, true, true },
        { "no system list: the platform", &custom, "paste:", true, true, true },
        { "no system list: the platform (no)", &custom, "paste:", false, true, false },
        { "empty system list", &emptyList, "copy:", true, true, false },
        { "listed and implemented", &listed, "copy:", false, true, true },
        { "listed, not implemented: the platform", &listed, "selectAll:", false, false, false },
        { "not listed", &listed, "paste:", true, true, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(XQMenuHandler::canPerformAction(c.handler, c.action, c.platform, c.implements), c.expected)
            << c.what;
}

TEST(XQMenuHandlerTest, CustomActionNumbersAndTitles)
{
    // The fallback 99 turns a missing index into an ordinary mismatch.
    EXPECT_EQ(XQMenuHandler::customActionIndex("xq_customAction0:").value_or(99), 0u);
    EXPECT_EQ(XQMenuHandler::customActionIndex("xq_customAction9:").value_or(99), 9u);
    // The number is a single digit, so 9 is the highest index; a name without the closing colon is
    // refused too.
    EXPECT_FALSE(XQMenuHandler::customActionIndex("xq_customAction10:"));
    EXPECT_FALSE(XQMenuHandler::customActionIndex("xq_customAction3"));
    EXPECT_FALSE(XQMenuHandler::customActionIndex("copy:"));

    // Titles need not be strings: 7 becomes "7" and true becomes "1". The action number is the
    // position in the array, so the third item gets 2.
    auto items = XQMenuHandler::menuItemsFor(base::Value::array({ "Note", 7, true }));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Note");
    EXPECT_EQ(items[0].action, "xq_customAction0:");
    EXPECT_EQ(items[1].title, "7");
    EXPECT_EQ(items[2].title, "1");
    EXPECT_EQ(items[2].action, "xq_customAction2:");
}

constexpr const char* textPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;font-size:40px"><p id="text">Hello menu world</p><div style="height:3000px"></div></body></html>)";

class PageMenuTest : public xqtest::WidgetPageFixture {
protected:
    // The skip returns from here before a page exists, and TearDown still runs. The wait for
    // didLoadScript matters because the tests call kiv straight away.
    void SetUp() override
    {
        if (!makeWidget(textPage))
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        xqtest::installEngineScripts(sandbox);
        XQModuleManager::resetSharedManagerForTesting();
        XQMenuHandler::sharedMenuItems().clear();
        // Text can be selected only where the page allows editing.
        open(base::Value { { "allowEdit", true } });
        ASSERT_TRUE(xqtest::waitFor([&] { return page->didLoadScript(); }));
        // The array must exist before a callback pushes into it. The trailing 1 makes the script's
        // result a plain number.
        xqtest::evaluate(*page, "window.answers = []; 1");
    }
    void TearDown() override
    {
        WidgetPageFixture::TearDown();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        XQMenuHandler::sharedMenuItems().clear();
    }

    // kiv.setMenuItems from the page; every answer lands in window.answers.
    void setMenuItems(const std::string& param)
    {
        // `param` is pasted in as JavaScript source, so single-quoted literals work. Answers are
        // stored as JSON text, which lets the tests compare exact strings.
        xqtest::evaluate(*page,
            "kiv.setMenuItems(" + param
                + ", function (ret, err) { window.answers.push(JSON.stringify(ret)); }); 1");
    }

    // Selects the word "menu" and right-clicks its middle; the menu the page then shows.
    std::vector<web::ContextMenuItem> rightClickSelectedWord()
    {
        base::Value middle = xqtest::evaluate(*page, xqtest::selectTextScript);
        if (!middle.is_array() || middle.size() != 2)
            return {};
        auto wk = page->wkWebView();
        // A menu left from an earlier call would satisfy the wait below at once and hand back old
        // items, so it is dismissed first. If no menu comes, the result is empty.
        wk->dismissContextMenu();
        wk->requestContextMenu(ui::Point { middle[0].get<double>(), middle[1].get<double>() });
        if (!xqtest::waitFor([&] { return wk->shownContextMenu().has_value(); }))
            return {};
        return wk->shownContextMenu()->items;
    }

    static std::vector<std::string> actions(const std::vector<web::ContextMenuItem>& items)
    {
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item.action);
        return names;
    }

    // Gives the position that chooseContextMenuItem takes, or -1 if the action is not in the menu.
    static long indexOf(const std::vector<web::ContextMenuItem>& items, const std::string& action)
    {
        auto found = std::find_if(items.begin(), items.end(),
            [&](const web::ContextMenuItem& item) { return item.action == action; });
        return found == items.end() ? -1 : found - items.begin();
    }
};

TEST_F(PageMenuTest, FiveItemsGiveActionsZeroToFourWithTheSelectedText)
{
    setMenuItems("{customItems: ['A', 'B', 'C', 'D', 'E'], systemItems: ['copy']}");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->menuHandler() != nullptr; }));
    ASSERT_EQ(XQMenuHandler::sharedMenuItems().size(), 5u);

    auto items = rightClickSelectedWord();
    ASSERT_FALSE(items.empty()) << "no context menu came";
    // The listed platform action comes first, then the page's items in the order given.
    std::vector<std::string> expected { "copy", "xq_customAction0", "xq_customAction1", "xq_customAction2",
        "xq_customAction3", "xq_customAction4" };
    EXPECT_EQ(actions(items), expected);
    EXPECT_EQ(items[indexOf(items, "xq_customAction2")].title, "C");

    // Choosing closes the menu, so each choice needs a new right-click. Taking 3 before 0 shows
    // that the answers follow the order of choice, not the order of the items.
    for (int chosen : { 3, 0 }) {
        auto shown = rightClickSelectedWord();
        long at = indexOf(shown, "xq_customAction" + std::to_string(chosen));
        ASSERT_GE(at, 0);
        ASSERT_TRUE(page->wkWebView()->chooseContextMenuItem(static_cast<size_t>(at)));
        EXPECT_FALSE(page->wkWebView()->shownContextMenu());
    }
    // The same callback answers every choice, with the index and the selected text.
    ASSERT_TRUE(
        xqtest::waitFor([&] { return xqtest::evaluate(*page, "window.answers.length") == base::Value(2); }));
    EXPECT_EQ(xqtest::evaluate(*page, "window.answers[0]"), base::Value(R"({"index":3,"text":"menu"})"));
    EXPECT_EQ(xqtest::evaluate(*page, "window.answers[1]"), base::Value(R"({"index":0,"text":"menu"})"));

    // Six items change nothing: the five stay, with their answers.
    setMenuItems("{customItems: ['1', '2', '3', '4', '5', '6'], systemItems: []}");
    // A refused call leaves no change to wait for. Another script run and a drained clock give it
    // time to do harm before the old items are compared.
    xqtest::evaluate(*page, "1");
    clock.drain();
    ASSERT_EQ(XQMenuHandler::sharedMenuItems().size(), 5u);
    EXPECT_EQ(XQMenuHandler::sharedMenuItems()[0].title, "A");
    EXPECT_EQ(actions(rightClickSelectedWord()), expected);
}

TEST_F(PageMenuTest, TheSystemListDecidesWhichPlatformActionsStay)
{
    // No list: WebKit's own actions stay beside the page's items.
    setMenuItems("{customItems: ['Mark']}");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->menuHandler() != nullptr; }));
    auto items = rightClickSelectedWord();
    ASSERT_FALSE(items.empty()) << "no context menu came";
    // WebKit decides where its copy action stands, so its presence is enough here; the page's item
    // must be last.
    EXPECT_GE(indexOf(items, "copy"), 0);
    EXPECT_EQ(items.back().action, "xq_customAction0");
    EXPECT_EQ(items.back().title, "Mark");

    // An empty list: only the page's items.
    setMenuItems("{customItems: ['Mark', 'Share'], systemItems: []}");
    // The handler exists since the first call, so waiting for it would pass too early; the item
    // count shows that the new call has arrived.
    ASSERT_TRUE(xqtest::waitFor([&] { return XQMenuHandler::sharedMenuItems().size() == 2; }));
    std::vector<std::string> onlyCustom { "xq_customAction0", "xq_customAction1" };
    EXPECT_EQ(actions(rightClickSelectedWord()), onlyCustom);

    // No custom items: the platform's menu again.
    setMenuItems("{customItems: [], systemItems: []}");
    ASSERT_TRUE(xqtest::waitFor([&] { return XQMenuHandler::sharedMenuItems().empty(); }));
    items = rightClickSelectedWord();
    EXPECT_GE(indexOf(items, "copy"), 0);
    EXPECT_EQ(indexOf(items, "xq_customAction0"), -1);
}

TEST_F(PageMenuTest, ChoosingAnItemCopiesTheSelection)
{
    setMenuItems("{customItems: ['Mark'], systemItems: []}");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->menuHandler() != nullptr; }));
    // The listener has to be in place before the choice. It notes the selection at the moment of
    // the copy event, so `window.copied` stays empty if choosing the item copies nothing.
    xqtest::evaluate(*page,
        "window.copied = ''; document.addEventListener('copy', function () {"
        " window.copied = window.getSelection().toString(); }); 1");
    auto items = rightClickSelectedWord();
    ASSERT_EQ(actions(items), std::vector<std::string> { "xq_customAction0" });
    ASSERT_TRUE(page->wkWebView()->chooseContextMenuItem(0));
    ASSERT_TRUE(
        xqtest::waitFor([&] { return xqtest::evaluate(*page, "window.answers.length") == base::Value(1); }));
    EXPECT_EQ(xqtest::evaluate(*page, "window.copied"), base::Value("menu"));
    EXPECT_EQ(xqtest::evaluate(*page, "window.answers[0]"), base::Value(R"({"index":0,"text":"menu"})"));
}

} // namespace
