/*
 * Exercises two sources of style: sheets added to a manager instance, and static tables shared by
 * the whole process. Instance lookups by class, id or tag merge the matching rules of the live
 * sheets, filtered by scope and pseudo-class. The static side answers initial values and the rules
 * of a built-in sheet read from a path that can be changed. Tests that change that path save it
 * first and put it back at the end.
 */
#include "native/core/css/QNTStyleManager.h"

#include "native/core/css/QNTCSSParser.h"
#include "platform/base/FileUtils.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

// Builds a sheet from CSS text, with an empty font loader. The caller has to hold the returned
// pointer while it queries a manager, because a sheet leaves the manager once its last owner lets
// go.
std::shared_ptr<QNTStyleSheet> sheetOf(const char* css, std::optional<std::string> scope = std::nullopt)
{
    auto sheet = std::make_shared<QNTStyleSheet>(std::move(scope));
    sheet->parseStyle(base::Value(css), {});
    return sheet;
}

TEST(QNTStyleManagerTest, ScopedSheetsAnswerOnlyComponentsOfTheirScope)
{
    QNTStyleManager manager;
    // Each selector carries the scope attribute in its text as well as in the sheet's scope. The
    // ":active" rule is written first, so the plain lookup below also shows that it is not mixed
    // into the normal state.
    auto sheet = sheetOf(".title[data-v-7]:active { opacity: 0.5 } .title[data-v-7] { color: red } "
                         "html[data-v-7] { font-size: 20px }",
        "data-v-7");
    manager.addStyleComponent(sheet);

    base::Value scoped = { { "data-v-7", "" }, { "class", "title" } };
    base::Value other = { { "class", "title" } };
    EXPECT_EQ(
        manager.styleForClass("title", &scoped, "active"), (QNTStyleDictionary { { "opacity", "0.5" } }));
    EXPECT_EQ(manager.styleForClass("title", &scoped, {}), (QNTStyleDictionary { { "color", "red" } }));
    EXPECT_TRUE(manager.styleForClass("title", &other, {}).empty());
    // The page's own "html" lookup has no component, so a scoped sheet never answers it.
    EXPECT_TRUE(manager.styleForType("html", nullptr, {}).empty());
    // The scoped sheet does say 20px, but without a component it is passed over and the size falls
    // back to 16.
    EXPECT_EQ(manager.htmlFontSize(nullptr), 16);
}

TEST(QNTStyleManagerTest, LaterClassesWinWhateverTheRuleOrder)
{
    QNTStyleManager manager;
    auto sheet = sheetOf(".b { color: blue } .a { color: red; width: 1px }");
    manager.addStyleComponent(sheet);
    // The order of the class list decides, not the order in the sheet: "a" gives red and 1px, then
    // "b" replaces the color with blue and leaves the width.
    EXPECT_EQ(manager.styleForClasses({ "a", "b" }, nullptr, {}),
        (QNTStyleDictionary { { "color", "blue" }, { "width", "1px" } }));
    EXPECT_TRUE(manager.styleForClasses({ "c" }, nullptr, {}).empty());
}

TEST(QNTStyleManagerTest, SheetsMergeInTheOrderTheyWereAddedAndLeaveWhenReleased)
{
    QNTStyleManager manager;
    auto first = sheetOf("#main { color: red; width: 1px }");
    auto second = sheetOf("#main { color: blue }");
    manager.addStyleComponent(first);
    manager.addStyleComponent(second);
    // Adding a sheet twice neither counts it twice nor moves it to the end. If it moved, its red
    // would be merged last and win over the blue of the second sheet.
    manager.addStyleComponent(first);
    EXPECT_EQ(manager.styleComponentCount(), 2u);
    EXPECT_EQ(manager.styleForId("main", nullptr, {}),
        (QNTStyleDictionary { { "color", "blue" }, { "width", "1px" } }));
    // The static form reads just the sheet it is given, so the blue of the second sheet plays no
    // part.
    EXPECT_EQ(QNTStyleManager::styleForId("main", nullptr, {}, *first),
        (QNTStyleDictionary { { "color", "red" }, { "width", "1px" } }));

    // This drops the last owner of the second sheet, and its blue no longer covers the red of the
    // first.
    second.reset();
    EXPECT_EQ(manager.styleComponentCount(), 1u);
    EXPECT_EQ(manager.styleForId("main", nullptr, {}),
        (QNTStyleDictionary { { "color", "red" }, { "width", "1px" } }));
    // The first sheet is still owned here, so the empty answer comes from the reset and not from a
    // released sheet.
    manager.reset();
    EXPECT_TRUE(manager.styleForId("main", nullptr, {}).empty());
}

TEST(QNTStyleManagerTest, CompoundAndDescendantSelectorsAreNeverFound)
{
    QNTStyleManager manager;
    auto sheet = sheetOf(".a .b { color: red } .a.b { color: blue } text { color: gray }");
    manager.addStyleComponent(sheet);
    // The sheet has ".a .b" and ".a.b" but no plain ".b" rule. Lookups go by a single class, id or
    // tag, so even the list of "a" and "b" does not match the compound selector.
    EXPECT_TRUE(manager.styleForClass("b", nullptr, {}).empty());
    EXPECT_TRUE(manager.styleForClasses({ "a", "b" }, nullptr, {}).empty());
    EXPECT_EQ(manager.styleForType("text", nullptr, {}), (QNTStyleDictionary { { "color", "gray" } }));
}

TEST(QNTStyleManagerTest, RootFontSizeOfTheHtmlRule)
{
    struct Case {
        const char* css;
        double size;
    };
    // A rem on the html rule itself counts against the default of 16, so 2rem gives 2 * 16 = 32. A
    // size on body does not affect the root, which stays at 16.
    const Case cases[] = {
        { "html { font-size: 20px }", 20 },
        { "html { font-size: 2rem }", 32 },
        { "body { font-size: 20px }", 16 },
    };
    for (auto& c : cases) {
        QNTStyleManager manager;
        auto sheet = sheetOf(c.css);
        manager.addStyleComponent(sheet);
        EXPECT_EQ(manager.htmlFontSize(nullptr), c.size) << c.css;
    }
}

TEST(QNTStyleManagerTest, InitialValues)
{
    // The exact count ties this test to the table: adding or removing an initial value means
    // changing the number here.
    EXPECT_EQ(QNTStyleManager::globalDefaultStyleCount(), 93u);
    const std::pair<const char*, const char*> cases[] = {
        { "fontSize", "16" },
        { "flexDirection", "column" },
        { "flex", "0 1 auto" },
        { "alignItems", "stretch" },
        { "display", "flex" },
        { "position", "relative" },
        { "height", "auto" },
        { "opacity", "1" },
        { "transition", "all 0 ease 0" },
        { "background", "" },
        { "color", "labelColor" },
        { "transformOrigin", "50% 50% 0" },
    };
    for (auto& [key, value] : cases) {
        const std::string* initial = QNTStyleManager::globalDefaultStyleForKey(key);
        // Stops the test on a null answer, since the next line dereferences the pointer.
        ASSERT_TRUE(initial) << key;
        EXPECT_EQ(*initial, value) << key;
    }
    EXPECT_FALSE(QNTStyleManager::globalDefaultStyleForKey("cursor"));
}

TEST(QNTStyleManagerTest, TheBuiltInSheetIsReadOnFirstUseRetriedWhileMissingAndReadAgainWhenSet)
{
    xqtest::TemporaryDirectory directory;
    std::string path = directory.file("default.css");
    // The path is static and outlives this test, so it is kept here and set again on the last
    // line. Later tests would otherwise look for a file in a temporary directory.
    std::string saved = QNTStyleManager::defaultStyleSheetPath();
    QNTStyleManager::setDefaultStyleSheetPath(path);

    // The file does not exist yet. This failed read must not be remembered as an empty sheet, or
    // the same question after the write would still get null.
    EXPECT_FALSE(QNTStyleManager::defaultCssStyleForSelector("view"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(path,
        std::string_view("view { display: flex } "
                         "view:active { opacity: 0.5 } "
                         "dialog::backdrop { background-color: black }")));
    const QNTStyleDictionary* view = QNTStyleManager::defaultCssStyleForSelector("view");
    ASSERT_TRUE(view);
    EXPECT_EQ(*view, (QNTStyleDictionary { { "display", "flex" } }));
    ASSERT_TRUE(QNTStyleManager::defaultCssStyleForSelector("dialog::backdrop"));
    EXPECT_FALSE(QNTStyleManager::defaultCssStyleForSelector("text"));
    // One tag yields two dictionaries: "view" fills the normal one and "view:active" the active
    // one, without the pseudo-class rule leaking into the normal state.
    EXPECT_EQ(*QNTStyleManager::defaultCssRulesForTag("view").normal, (QNTStyleDictionary { { "display", "flex" } }));
    EXPECT_EQ(*QNTStyleManager::defaultCssRulesForTag("view").active, (QNTStyleDictionary { { "opacity", "0.5" } }));

    // Another sheet set: the rules of a tag asked for before are read from it.
    std::string other = directory.file("other.css");
    ASSERT_TRUE(base::FileUtils::writeAtomically(other, std::string_view("view { display: none }")));
    QNTStyleManager::setDefaultStyleSheetPath(other);
    // "view" was already asked for under the old path, so rules cached per tag have to be dropped
    // with the sheet; a stale entry would still answer "flex".
    EXPECT_EQ(*QNTStyleManager::defaultCssRulesForTag("view").normal, (QNTStyleDictionary { { "display", "none" } }));
    // A tag without an ":active" rule still gets a dictionary to point at, just an empty one, so
    // callers can dereference it.
    EXPECT_TRUE(QNTStyleManager::defaultCssRulesForTag("view").active->empty());

    QNTStyleManager::setDefaultStyleSheetPath(saved);
}

TEST(QNTStyleManagerTest, TheShippedSheetHoldsOnlyTagKeys)
{
    // The lookups ask for a tag, a tag with ":active" and a tag with "::" and a pseudo-element.
    std::string saved = QNTStyleManager::defaultStyleSheetPath();
    QNTStyleManager::setDefaultStyleSheetPath(std::string(XQ_SOURCE_DIR) + "/resources/native/default.css");
    auto text = base::FileUtils::readText(QNTStyleManager::defaultStyleSheetPath());
    ASSERT_TRUE(text);
    QNTStyleRules rules = QNTCSSParser::parseStyle(*text);
    // Without this check an empty result would let the loop below pass without testing a single
    // key.
    EXPECT_FALSE(rules.empty());
    // The whole key has to match: "view", "view:active" and "dialog::backdrop" pass, while ".a",
    // "view text" and "view:focus" do not. A key of another shape would sit in the sheet without
    // ever being asked for.
    const std::regex key("[a-z][a-z0-9-]*(:active|::[a-z-]+)?");
    for (auto& [selector, declarations] : rules)
        EXPECT_TRUE(std::regex_match(selector, key)) << selector;
    EXPECT_TRUE(QNTStyleManager::defaultCssStyleForSelector("view"));
    EXPECT_TRUE(QNTStyleManager::defaultCssStyleForSelector("dialog::backdrop"));
    QNTStyleManager::setDefaultStyleSheetPath(saved);
}

} // namespace
