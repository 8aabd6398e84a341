#include "native/core/css/QNTStyleCascade.h"

#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTStyleManager.h"
#include "platform/base/FileUtils.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <yoga/Yoga.h>

#include <sstream>

namespace {

// A page's style manager with one sheet, over a built-in sheet of the test's own.
class QNTStyleCascadeTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedDefault = QNTStyleManager::defaultStyleSheetPath();
        std::string path = m_directory.file("default.css");
        ASSERT_TRUE(base::FileUtils::writeAtomically(path,
            std::string_view("view { color: red; display: flex } view:active { opacity: 0.8 } "
                             "dialog::backdrop { background-color: black }")));
        QNTStyleManager::setDefaultStyleSheetPath(path);
    }
    void TearDown() override { QNTStyleManager::setDefaultStyleSheetPath(m_savedDefault); }

    std::shared_ptr<QNTStyleSheet> addSheet(const char* css)
    {
        auto sheet = std::make_shared<QNTStyleSheet>();
        sheet->parseStyle(base::Value(css), {});
        m_manager.addStyleComponent(sheet);
        m_sheets.push_back(sheet);
        return sheet;
    }

    xqtest::TemporaryDirectory m_directory;
    std::string m_savedDefault;
    QNTStyleManager m_manager;
    std::vector<std::shared_ptr<QNTStyleSheet>> m_sheets;
};

TEST_F(QNTStyleCascadeTest, LevelsFromDefaultToInline)
{
    addSheet("view { width: 1px } .blue { color: blue } #main { height: 2px }");
    QNTStyleCascade cascade("view");
    base::Value attributes = { { "class", "blue" }, { "id", "main" }, { "style", "color: green" } };
    QNTStyleDictionary first = cascade.loadStyle(m_manager, attributes);
    EXPECT_EQ(first,
        (QNTStyleDictionary {
            { "color", "green" }, { "display", "flex" }, { "width", "1px" }, { "height", "2px" } }));
    EXPECT_EQ(cascade.classList(), std::vector<std::string> { "blue" });
    EXPECT_EQ(cascade.allStyles(), first);

    base::Value noInline = { { "class", "blue" } };
    QNTStyleCascade second("view");
    EXPECT_EQ(second.loadStyle(m_manager, noInline).at("color"), "blue");
}

TEST_F(QNTStyleCascadeTest, AClassChangeResetsWhatTheOldClassSet)
{
    addSheet("text { height: 5px } .one { width: 10px; height: 20px; opacity: 0.5 } .two { width: 30px }");
    QNTStyleCascade cascade("text");
    base::Value attributes = { { "class", "one" } };
    cascade.loadStyle(m_manager, attributes);

    attributes["class"] = "two";
    base::Value changed = { { "class", "two" } };
    // Height falls back to the type rule, opacity (set by no lower level) to its initial value.
    EXPECT_EQ(cascade.styleForChangedAttributes(m_manager, changed, attributes),
        (QNTStyleDictionary { { "width", "30px" }, { "height", "5px" }, { "opacity", "1" } }));

    // A higher level that did not change keeps its value over the new class's: inline over
    // class, id over class.
    addSheet(".wide { width: 50px; height: 7px } #main { height: 9px }");
    QNTStyleCascade styled("text");
    base::Value styledAttributes = { { "class", "one" }, { "id", "main" }, { "style", "width: 10px" } };
    styled.loadStyle(m_manager, styledAttributes);
    styledAttributes["class"] = "wide";
    base::Value toWide = { { "class", "wide" } };
    EXPECT_EQ(styled.styleForChangedAttributes(m_manager, toWide, styledAttributes),
        (QNTStyleDictionary { { "width", "10px" }, { "height", "9px" }, { "opacity", "1" } }));
    EXPECT_EQ(styled.allStyles().at("width"), "10px");

    // Spaces only change nothing.
    base::Value spaces = { { "class", "   " } };
    EXPECT_TRUE(cascade.styleForChangedAttributes(m_manager, spaces, attributes).empty());
    EXPECT_EQ(cascade.classList(), std::vector<std::string> { "two" });
}

TEST_F(QNTStyleCascadeTest, AnInlineChangeResetsToTheInitialValue)
{
    QNTStyleCascade cascade("text");
    base::Value attributes = { { "style", "width: 10px; height: 20px" } };
    cascade.loadStyle(m_manager, attributes);
    base::Value changed = { { "style", base::Value { { "width", "30px" } } } };
    EXPECT_EQ(cascade.styleForChangedAttributes(m_manager, changed, attributes),
        (QNTStyleDictionary { { "width", "30px" }, { "height", "auto" } }));
    base::Value empty = { { "style", "" } };
    EXPECT_TRUE(cascade.styleForChangedAttributes(m_manager, empty, attributes).empty());
}

TEST_F(QNTStyleCascadeTest, ActiveAppliedAndRemoved)
{
    addSheet(".button:active { opacity: 0.5; color: white } .button { color: black }");
    QNTStyleCascade cascade("view");
    base::Value attributes = { { "class", "button" } };
    cascade.loadStyle(m_manager, attributes);

    QNTStyleDictionary active = cascade.setState(QNTStyleCascade::Active, m_manager, attributes);
    EXPECT_EQ(active, (QNTStyleDictionary { { "opacity", "0.5" }, { "color", "white" } }));
    EXPECT_TRUE(cascade.setState(QNTStyleCascade::Active, m_manager, attributes).empty());
    QNTStyleDictionary normal = cascade.setState(QNTStyleCascade::Normal, m_manager, attributes);
    EXPECT_EQ(normal, (QNTStyleDictionary { { "opacity", "1" }, { "color", "black" } }));
    EXPECT_TRUE(cascade.lastStyle().empty());

    // The default sheet's active rule alone, for a component without rules of its own.
    QNTStyleCascade plain("view");
    base::Value none = base::Value::object();
    plain.loadStyle(m_manager, none);
    EXPECT_EQ(plain.setState(QNTStyleCascade::Active, m_manager, none),
        (QNTStyleDictionary { { "opacity", "0.8" } }));
}

TEST_F(QNTStyleCascadeTest, StatesWithoutStylesAndUnknownStates)
{
    QNTStyleCascade cascade("text");
    base::Value attributes = base::Value::object();
    cascade.loadStyle(m_manager, attributes);
    EXPECT_TRUE(cascade.setState(3, m_manager, attributes).empty());
    EXPECT_EQ(cascade.state(), 3u);
    EXPECT_TRUE(cascade.setState(QNTStyleCascade::Normal, m_manager, attributes).empty());
    EXPECT_TRUE(cascade.setState(QNTStyleCascade::Disabled, m_manager, attributes).empty());
}

TEST_F(QNTStyleCascadeTest, PseudoClassesAndElementsSkipIdRulesWithoutAnId)
{
    addSheet("input:focus { color: blue } #field:focus { color: red } dialog::backdrop { opacity: 0.4 } "
             ".d::backdrop { width: 1px }");
    QNTStyleCascade input("input");
    base::Value noId = base::Value::object();
    input.loadStyle(m_manager, noId);
    EXPECT_EQ(input.styleForPseudo("focus", m_manager, noId), (QNTStyleDictionary { { "color", "blue" } }));
    base::Value withId = { { "id", "field" } };
    EXPECT_EQ(input.styleForPseudo("focus", m_manager, withId), (QNTStyleDictionary { { "color", "red" } }));

    QNTStyleCascade dialog("dialog");
    base::Value classes = { { "class", "d" } };
    dialog.loadStyle(m_manager, classes);
    EXPECT_EQ(dialog.styleForPseudoElement("backdrop", m_manager, classes),
        (QNTStyleDictionary { { "backgroundColor", "black" }, { "opacity", "0.4" }, { "width", "1px" } }));
}

TEST_F(QNTStyleCascadeTest, ALateSheetRestylesOnlyWhatItMatches)
{
    QNTStyleCascade matched("view");
    QNTStyleCascade unmatched("view");
    base::Value a = { { "class", "late" }, { "style", "color: green" } };
    base::Value b = { { "class", "other" } };
    matched.loadStyle(m_manager, a);
    unmatched.loadStyle(m_manager, b);

    auto late = addSheet(".late { color: orange; width: 3px } .late:active { opacity: 0.2 }");
    EXPECT_EQ(matched.styleForLateSheet(*late, a),
        (QNTStyleDictionary { { "color", "orange" }, { "width", "3px" } }));
    EXPECT_TRUE(unmatched.styleForLateSheet(*late, b).empty());
    // The levels stay as they were: inline green still wins in the cascade.
    EXPECT_EQ(matched.allStyles().at("color"), "green");

    matched.setState(QNTStyleCascade::Active, m_manager, a);
    EXPECT_EQ(matched.styleForLateSheet(*late, a), (QNTStyleDictionary { { "opacity", "0.2" } }));
}

// Components styled alike share one first styling; each still changes only its own levels, and
// the sheets changing (a rule added, a sheet added or released, a scope attribute) is seen.
TEST_F(QNTStyleCascadeTest, FirstStylingsSharedUntilTheSheetsChange)
{
    auto sheet = addSheet(".a { width: 1px }");
    base::Value attributes = { { "class", "a" }, { "style", "height: 2px" } };
    QNTStyleCascade first("view"), second("view");
    auto one = first.loadSharedStyle(m_manager, attributes);
    auto two = second.loadSharedStyle(m_manager, attributes);
    EXPECT_EQ(one, two);
    EXPECT_EQ(one->all(), (QNTStyleDictionary { { "color", "red" }, { "display", "flex" }, { "width", "1px" },
                            { "height", "2px" } }));

    // One changing its class leaves the other's levels as they were.
    base::Value changed = { { "class", "b" } };
    base::Value changedAll = { { "class", "b" }, { "style", "height: 2px" } };
    first.styleForChangedAttributes(m_manager, changed, changedAll);
    EXPECT_EQ(first.classList(), std::vector<std::string> { "b" });
    EXPECT_EQ(second.classList(), std::vector<std::string> { "a" });
    EXPECT_EQ(second.classStyle().at("width"), "1px");
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, attributes), one);

    // Another tag, another class text, another inline text, an inline dictionary: not shared.
    EXPECT_NE(QNTStyleCascade("text").loadSharedStyle(m_manager, attributes), one);
    base::Value spaced = { { "class", "a " }, { "style", "height: 2px" } };
    EXPECT_NE(QNTStyleCascade("view").loadSharedStyle(m_manager, spaced), one);
    base::Value dictionary = { { "class", "a" }, { "style", base::Value { { "height", "2px" } } } };
    auto fromDictionary = QNTStyleCascade("view").loadSharedStyle(m_manager, dictionary);
    EXPECT_NE(fromDictionary, one);
    EXPECT_EQ(fromDictionary->all(), one->all());

    // A rule added to the sheet.
    sheet->parseStyle(base::Value(".a { width: 5px }"), {});
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, attributes)->all().at("width"), "5px");
    // A sheet added, then released.
    auto later = addSheet(".a { width: 7px }");
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, attributes)->all().at("width"), "7px");
    m_sheets.pop_back();
    later.reset();
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, attributes)->all().at("width"), "5px");

    // A scoped sheet answers only the components holding its scope attribute.
    auto scoped = std::make_shared<QNTStyleSheet>(std::string("data-v-1"));
    scoped->parseStyle(base::Value(".a[data-v-1] { width: 9px }"), {});
    m_manager.addStyleComponent(scoped);
    base::Value inScope = { { "class", "a" }, { "style", "height: 2px" }, { "data-v-1", "" } };
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, attributes)->all().at("width"), "5px");
    EXPECT_EQ(QNTStyleCascade("view").loadSharedStyle(m_manager, inScope)->all().at("width"), "9px");
}

// Ids count in the sharing only where a rule names them: components differing in ids no rule
// names share one first styling, and every answer, levels included, is that of a resolution
// without sharing (a manager of its own, with the same sheets, for each component).
TEST_F(QNTStyleCascadeTest, IdsWithoutRulesShareAndResolveAsWithoutSharing)
{
    const char* sheets[] = {
        ".a { width: 1px } .b { height: 2px }",
        ".a { width: 1px } #x { width: 3px } #y:active { opacity: 0.5 }",
        "#x { color: blue } #y { height: 4px } .a { width: 1px } view { margin: 1px }",
        "#x[data-v-1] { width: 8px }",
    };
    const base::Value components[] = {
        { { "class", "a" }, { "id", "x" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "id", "y" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "id", "z" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "id", "w" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "id", "" }, { "style", "margin: 2px" } },
        { { "class", "a" }, { "id", "x" }, { "style", "margin: 2px" }, { "data-v-1", "" } },
        { { "class", "b" }, { "id", "y" } },
        { { "id", "x" } },
        { { "id", "q" } },
    };
    for (const char* css : sheets) {
        QNTStyleManager shared;
        auto sheet = std::make_shared<QNTStyleSheet>();
        sheet->parseStyle(base::Value(css), {});
        auto scoped = std::make_shared<QNTStyleSheet>(std::string("data-v-1"));
        scoped->parseStyle(base::Value(css), {});
        shared.addStyleComponent(sheet);
        shared.addStyleComponent(scoped);
        for (const base::Value& attributes : components) {
            QNTStyleManager alone;
            alone.addStyleComponent(sheet);
            alone.addStyleComponent(scoped);
            QNTStyleCascade sharing("view"), single("view");
            auto answer = sharing.loadSharedStyle(shared, attributes);
            EXPECT_EQ(answer->all(), single.loadStyle(alone, attributes)) << css << " " << attributes.dump();
            EXPECT_EQ(sharing.idStyle(), single.idStyle()) << css << " " << attributes.dump();
            EXPECT_EQ(sharing.classStyle(), single.classStyle()) << css << " " << attributes.dump();
            EXPECT_EQ(sharing.styleForPseudo("active", shared, attributes),
                single.styleForPseudo("active", alone, attributes))
                << css << " " << attributes.dump();
        }
    }
    // Of the first sheet's table (no id rules), the components "x", "y", "z", "w", none and ""
    // share: six stylings, one made.
    QNTStyleManager manager;
    auto sheet = std::make_shared<QNTStyleSheet>();
    sheet->parseStyle(base::Value(sheets[0]), {});
    manager.addStyleComponent(sheet);
    for (int i = 0; i < 6; ++i)
        QNTStyleCascade("view").loadSharedStyle(manager, components[i]);
    EXPECT_EQ(manager.firstStyleCounts().made, 1u);
    EXPECT_EQ(manager.firstStyleCounts().hits, 5u);
}

// A page of 2,000 distinct inline texts, more than either table holds: the recent ones keep
// hitting, both the kept first stylings and the parsed texts (nothing is emptied wholesale).
TEST_F(QNTStyleCascadeTest, ManyDistinctInlineTextsKeepTheRecentOnes)
{
    addSheet(".a { width: 1px }");
    constexpr int count = 2000;
    constexpr int recent = 1000;
    static_assert(recent <= int(QNTStyleManager::firstStyleCapacity) && recent <= int(QNTStyleCascade::inlineStyleCapacity));
    auto text = [](int i) { return "height: " + std::to_string(i) + "px; margin: 3.25px"; };
    for (int i = 0; i < count; ++i)
        QNTStyleCascade("view").loadSharedStyle(m_manager, base::Value { { "class", "a" }, { "style", text(i) } });
    auto before = m_manager.firstStyleCounts();
    for (int i = count - recent; i < count; ++i) {
        auto style = QNTStyleCascade("view").loadSharedStyle(
            m_manager, base::Value { { "class", "a" }, { "style", text(i) } });
        EXPECT_EQ(style->all().at("height"), std::to_string(i) + "px");
    }
    EXPECT_EQ(m_manager.firstStyleCounts().hits - before.hits, uint64_t(recent));
    EXPECT_EQ(m_manager.firstStyleCounts().made, before.made);
    // An early one was dropped and is made again.
    QNTStyleCascade("view").loadSharedStyle(m_manager, base::Value { { "class", "a" }, { "style", text(0) } });
    EXPECT_EQ(m_manager.firstStyleCounts().made, before.made + 1);

    // Inline changes parse their texts through the table of parsed texts.
    auto changedText = [](int i) { return "width: " + std::to_string(i) + "px; padding: 1.5px"; };
    QNTStyleCascade cascade("view");
    base::Value attributes = base::Value::object();
    cascade.loadSharedStyle(m_manager, attributes);
    for (int i = 0; i < count; ++i) {
        base::Value changed = { { "style", changedText(i) } };
        cascade.styleForChangedAttributes(m_manager, changed, changed);
    }
    auto parsedBefore = QNTStyleCascade::inlineStyleCounts();
    for (int i = count - recent; i < count; ++i) {
        base::Value changed = { { "style", changedText(i) } };
        EXPECT_EQ(cascade.styleForChangedAttributes(m_manager, changed, changed).at("width"), std::to_string(i) + "px");
    }
    EXPECT_EQ(QNTStyleCascade::inlineStyleCounts().hits - parsedBefore.hits, uint64_t(recent));
    EXPECT_EQ(QNTStyleCascade::inlineStyleCounts().parsed, parsedBefore.parsed);
}

// What a style left on a fresh node (and the sticky offsets it gave), as text.
std::string appliedLayout(const QNTLayoutStyle::Compiled& compiled)
{
    YGNodeRef node = YGNodeNew();
    QNTLayoutStyle::Result result = QNTLayoutStyle::apply(node, compiled);
    std::ostringstream out;
    auto value = [&out](YGValue v) { out << v.value << "/" << int(v.unit) << " "; };
    out << YGNodeStyleGetDirection(node) << YGNodeStyleGetFlexDirection(node) << YGNodeStyleGetFlexWrap(node)
        << YGNodeStyleGetJustifyContent(node) << YGNodeStyleGetAlignItems(node) << YGNodeStyleGetAlignContent(node)
        << YGNodeStyleGetAlignSelf(node) << YGNodeStyleGetPositionType(node) << YGNodeStyleGetOverflow(node)
        << YGNodeStyleGetDisplay(node) << " " << YGNodeStyleGetFlex(node) << " " << YGNodeStyleGetFlexGrow(node)
        << " " << YGNodeStyleGetFlexShrink(node) << " ";
    value(YGNodeStyleGetFlexBasis(node));
    for (YGValue (*get)(YGNodeConstRef) : { YGNodeStyleGetWidth, YGNodeStyleGetMinWidth, YGNodeStyleGetMaxWidth,
             YGNodeStyleGetHeight, YGNodeStyleGetMinHeight, YGNodeStyleGetMaxHeight })
        value(get(node));
    for (YGEdge edge : { YGEdgeLeft, YGEdgeTop, YGEdgeRight, YGEdgeBottom }) {
        value(YGNodeStyleGetMargin(node, edge));
        value(YGNodeStyleGetPadding(node, edge));
        value(YGNodeStyleGetPosition(node, edge));
    }
    out << result.sticky << result.hidden.value_or(false);
    for (const auto& offset : { result.stickyLeft, result.stickyTop, result.stickyRight, result.stickyBottom })
        out << " " << (offset ? offset->value : -1);
    YGNodeFree(node);
    return out.str();
}

// First stylings made of a new class and inline text combination from the parts already resolved
// (each class's sheet part once, each inline text once) answer what one resolution of the whole
// cascade does: the same merged style and the same layout half, shorthands and longhands of the
// two levels crossing each other included.
TEST_F(QNTStyleCascadeTest, NewCombinationsOfKnownClassesAndInlineTextsResolveAsAWhole)
{
    addSheet(".plain { color: blue } .flex { flex: 2 } .grow { flex-grow: 3; flex-basis: 10px } "
             ".flow { flex-flow: row wrap; justify-content: center } .dir { flex-direction: row-reverse } "
             ".box { margin: 4px; padding-left: 3px; width: 50%; position: sticky; top: 5px } "
             ".gone { display: none; overflow: hidden; align-self: flex-end }");
    const char* classes[] = { "plain", "flex", "grow", "flow", "dir", "box", "gone", "box flow grow" };
    const char* inlineTexts[] = { "", "height: 2px", "flex: 1", "flex-grow: 5", "flex-shrink: 0; flex-basis: 7px",
        "flex-flow: column", "flex-wrap: wrap", "flex-direction: column", "margin-left: 9px", "margin: 1px 2px",
        "padding: 6px", "position: absolute; left: 1px", "top: 8px", "display: flex; overflow: visible",
        "align-items: center; align-content: space-between; direction: rtl; max-width: 30px" };
    struct Context : QNTUnitContext {
        double pageWidth() const override { return 320; }
        double pageHeight() const override { return 480; }
        double htmlFontSize() const override { return 16; }
    } context;
    for (const char* inlineText : inlineTexts) {
        for (const char* className : classes) {
            base::Value attributes = { { "class", className }, { "style", inlineText } };
            // The same inline declarations given as a dictionary are never shared: resolved whole.
            base::Value unshared = { { "class", className },
                { "style", QNTStyle::toValue(QNTCSSParser::parseInlineStyle(inlineText)) } };
            QNTStyleCascade sharing("view"), single("view");
            auto answer = sharing.loadSharedStyle(m_manager, attributes);
            QNTStyleDictionary whole = single.loadStyle(m_manager, unshared);
            EXPECT_EQ(answer->all(), whole) << className << " | " << inlineText;
            EXPECT_EQ(sharing.inlineStyle(), single.inlineStyle()) << className << " | " << inlineText;
            EXPECT_EQ(sharing.classStyle(), single.classStyle()) << className << " | " << inlineText;
            EXPECT_EQ(appliedLayout(answer->compiledLayout(&context)),
                appliedLayout(QNTLayoutStyle::compile(whole, &context)))
                << className << " | " << inlineText;
        }
    }
    // Each class's sheet part was made once, each combination once (and each unshared one).
    EXPECT_EQ(m_manager.firstStyleCounts().sheetPartsMade, std::size(classes));
    EXPECT_EQ(m_manager.firstStyleCounts().made, 2 * std::size(classes) * std::size(inlineTexts));
}

// The compiled layout half follows the unit context it is used with, whichever part of a
// combined styling (the sheet's or the inline text's) reads it; one that reads none keeps its
// lengths, and is not checked against the context again.
TEST_F(QNTStyleCascadeTest, TheCompiledLayoutFollowsTheUnitContext)
{
    struct Context : QNTUnitContext {
        double width = 100;
        mutable int asks = 0;
        double pageWidth() const override { return ++asks, width; }
        double pageHeight() const override { return ++asks, 200; }
        double htmlFontSize() const override { return ++asks, 16; }
    } context;
    base::Value attributes = { { "style", "width: 50vw" } };
    auto style = QNTStyleCascade("view").loadSharedStyle(m_manager, attributes);
    EXPECT_FLOAT_EQ(style->compiledLayout(&context).sizes[0]->value, 50);
    context.width = 300;
    EXPECT_FLOAT_EQ(style->compiledLayout(&context).sizes[0]->value, 150);

    addSheet(".wide { margin-left: 10vw } .fixed { margin-left: 4px }");
    context.width = 100;
    auto sheetReads = QNTStyleCascade("view").loadSharedStyle(m_manager, { { "class", "wide" }, { "style", "width: 20px" } });
    auto inlineReads = QNTStyleCascade("view").loadSharedStyle(m_manager, { { "class", "fixed" }, { "style", "width: 20vw" } });
    auto noneReads = QNTStyleCascade("view").loadSharedStyle(m_manager, { { "class", "fixed" }, { "style", "width: 20px; height: 3px" } });
    EXPECT_FLOAT_EQ(sheetReads->compiledLayout(&context).margins[0]->value, 10);
    EXPECT_FLOAT_EQ(inlineReads->compiledLayout(&context).sizes[0]->value, 20);
    EXPECT_FLOAT_EQ(noneReads->compiledLayout(&context).sizes[0]->value, 20);
    context.width = 300;
    EXPECT_FLOAT_EQ(sheetReads->compiledLayout(&context).margins[0]->value, 30);
    EXPECT_FLOAT_EQ(sheetReads->compiledLayout(&context).sizes[0]->value, 20);
    EXPECT_FLOAT_EQ(inlineReads->compiledLayout(&context).sizes[0]->value, 60);
    EXPECT_FLOAT_EQ(inlineReads->compiledLayout(&context).margins[0]->value, 4);
    int asked = context.asks;
    EXPECT_FLOAT_EQ(noneReads->compiledLayout(&context).sizes[0]->value, 20);
    EXPECT_FLOAT_EQ(noneReads->compiledLayout(&context).margins[0]->value, 4);
    EXPECT_EQ(context.asks, asked);
    // Without a context the lengths of page units are compiled again.
    auto withoutContext = inlineReads->compiledLayout(nullptr).sizes[0];
    EXPECT_TRUE(!withoutContext || withoutContext->value != 60);
}

} // namespace
