/*
 * Pins down what the CSS reader makes of text: inline declarations become one dictionary of
 * camel-case names, and a sheet becomes a map from selector text to such a dictionary. The parser
 * is called through static functions and the tests share no state, so each case stands alone.
 * Besides ordinary rules they cover merging, malformed input and the limit on how much a selector
 * group may store.
 */
#include "native/core/css/QNTCSSParser.h"

#include <gtest/gtest.h>

namespace {

TEST(QNTCSSParserTest, DeclarationsBecomeCamelCaseEntries)
{
    // The whole dictionary is compared, so a surplus entry fails a case just as a missing one
    // does.
    struct Case {
        const char* text;
        QNTStyleDictionary expected;
    };
    // A semicolon ends a declaration even inside url(): the data address is cut after "image/png",
    // and the rest, "base64,AAA)", has no colon and is dropped. A leading dash adds no capital,
    // and a repeated property keeps its last value.
    const Case cases[] = {
        { "color: red; font-size: 12px", { { "color", "red" }, { "fontSize", "12px" } } },
        { "-webkit-transform: rotate(1deg)", { { "webkitTransform", "rotate(1deg)" } } },
        { "-webkit-box-shadow: 1px 1px", { { "webkitBoxShadow", "1px 1px" } } },
        { "font--size: 3px", { { "fontSize", "3px" } } },
        { "color: blue !important", { { "color", "blue" } } },
        { "content: 'quoted'", { { "content", "quoted" } } },
        { "content: \"double\"", { { "content", "double" } } },
        { "background: url(a.png)", { { "background", "url(a.png)" } } },
        { "background: url(data:image/png;base64,AAA)", { { "background", "url(data:image/png" } } },
        { "color: red; color: blue", { { "color", "blue" } } },
        { "nocolon;:novalue;name:", {} },
        { "  width :  10px  ;", { { "width", "10px" } } },
    };
    for (auto& c : cases)
        EXPECT_EQ(QNTCSSParser::parseInlineStyle(c.text), c.expected) << c.text;
}

TEST(QNTCSSParserTest, RulesAndSelectorGroups)
{
    // Rules for one selector merge: ".a" takes its colour from the group and its size from the
    // later rule, while ".b" has the group's part alone.
    auto rules = QNTCSSParser::parseStyle(".a, .b { color: red } .a { font-size: 12px }");
    EXPECT_EQ(rules[".a"], (QNTStyleDictionary { { "color", "red" }, { "fontSize", "12px" } }));
    EXPECT_EQ(rules[".b"], (QNTStyleDictionary { { "color", "red" } }));

    auto twice = QNTCSSParser::parseStyle("p { color: red }\np { color: blue }");
    EXPECT_EQ(twice["p"], (QNTStyleDictionary { { "color", "blue" } }));
}

TEST(QNTCSSParserTest, WhatTheReaderDropsOrKeepsWhole)
{
    // Cutting at each "}" leaves the media block's first piece with two opening braces, and like
    // ".a {{" in the next test it yields no rule.
    auto rules = QNTCSSParser::parseStyle(".x { color: red } .empty { } .y { width: 1px }"
                                          "@media (max-width: 100px) { .inner { color: green } }"
                                          "/* note */ .z { height: 2px }"
                                          ".a[data-v-1]:focus { opacity: 0.5 }"
                                          "view .child { color: gray }");
    EXPECT_TRUE(rules.contains(".x"));
    EXPECT_TRUE(rules.contains(".y"));
    EXPECT_FALSE(rules.contains(".empty"));
    EXPECT_FALSE(rules.contains(".inner"));
    for (auto& [selector, declarations] : rules)
        EXPECT_EQ(selector.find("@media"), std::string::npos) << selector;
    // A comment before a selector stays in its text, so the rule never matches ".z".
    EXPECT_FALSE(rules.contains(".z"));
    EXPECT_TRUE(rules.contains("/* note */ .z"));
    EXPECT_TRUE(rules.contains(".a[data-v-1]:focus"));
    EXPECT_TRUE(rules.contains("view .child"));
}

TEST(QNTCSSParserTest, EmptyAndBrokenSheets)
{
    EXPECT_TRUE(QNTCSSParser::parseStyle("").empty());
    EXPECT_TRUE(QNTCSSParser::parseStyle("   \n ").empty());
    // The last rule needs no closing brace: the text is cut at every "}".
    EXPECT_EQ(QNTCSSParser::parseStyle(".a { color: red")[".a"], (QNTStyleDictionary { { "color", "red" } }));
    EXPECT_TRUE(QNTCSSParser::parseStyle("{ color: red }").empty());
    EXPECT_TRUE(QNTCSSParser::parseStyle(".a {{ color: red }").empty());
    // Quotes around the selector and around the font name are both stripped.
    auto quoted = QNTCSSParser::parseStyle("\"@font-face\" { font-family: 'Icon'; src: url(icon.ttf) }");
    EXPECT_EQ(
        quoted["@font-face"], (QNTStyleDictionary { { "fontFamily", "Icon" }, { "src", "url(icon.ttf)" } }));
}

TEST(QNTCSSParserTest, AGroupMultipliesItsBlockOnlyUpToTheBound)
{
    // 3,000 selectors sharing one 40,000-character value would hold 120 MB of copies.
    std::string sheet;
    // The first selector has no comma before it, giving ".s0,.s1,.s2" and so on.
    for (int i = 0; i < 3000; ++i)
        sheet += (i ? ",.s" : ".s") + std::to_string(i);
    sheet += " { background: url(" + std::string(40000, 'a') + ") }";
    auto rules = QNTCSSParser::parseStyle(sheet);
    // The bound cuts the group short instead of refusing the sheet: over 1,000 selectors keep
    // their copy, which is already more than 40 MB, but not all 3,000.
    EXPECT_GT(rules.size(), 1000u);
    EXPECT_LT(rules.size(), 3000u);
    size_t stored = 0;
    // Each rule is charged for its selector, its value of 40,005 characters, the 10 letters of
    // "background" and two entry overheads.
    for (auto& [selector, declarations] : rules)
        stored
            += selector.size() + declarations.at("background").size() + 10 + 2 * QNTCSSParser::entryOverhead;
    EXPECT_LE(stored, QNTCSSParser::maxStoredBytes);
}

} // namespace
