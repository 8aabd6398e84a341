/*
 * Pins down how style strings are split, trimmed, unquoted and read as booleans, with tables of
 * inputs and exact results.
 */
#include "native/core/QNTStringUtils.h"

#include <gtest/gtest.h>

using Pieces = std::vector<std::string>;

TEST(QNTStringUtils, SplitsOutsideParentheses)
{
    struct Case {
        const char* text;
        const char* separator;
        Pieces pieces;
    };
    // Commas inside parentheses do not split, pieces are trimmed and blank ones between separators
    // are dropped. A separator at the very end is not split off, so "a,b," gives "a" and "b,". The
    // separator is matched as a whole string, which lets ",," leave "a,b" in one piece and lets a
    // multi-byte comma work.
    const Case cases[] = {
        { "rgba(0, 0, 0, 0.5), red", ",", { "rgba(0, 0, 0, 0.5)", "red" } },
        { "a,b,", ",", { "a", "b," } },
        { "", ",", {} },
        { " a , , b ", ",", { "a", "b" } },
        { "1px   solid  cubic-bezier(0.1, 0.2, 0.3, 0.4)", " ",
            { "1px", "solid", "cubic-bezier(0.1, 0.2, 0.3, 0.4)" } },
        { "a,b", ",,", { "a,b" } },
        { " x ", ",", { "x" } },
        { "中,文", ",", { "中", "文" } },
        { "甲，乙", "，", { "甲", "乙" } },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QNTString::componentsSeparatedByString(entry.text, entry.separator), entry.pieces)
            << entry.text;
}

TEST(QNTStringUtils, WhitespaceSplitLeavesNoEmptyPieces)
{
    EXPECT_EQ(QNTString::componentsSeparatedByWhitespaceString("     "), Pieces {});
    EXPECT_EQ(QNTString::componentsSeparatedByWhitespaceString("10px    20px"), (Pieces { "10px", "20px" }));
}

TEST(QNTStringUtils, TrimUnwrapAndBooleans)
{
    EXPECT_EQ(QNTString::trim(" \n\t a b \r\n"), "a b");
    // Quotes come off just as a matching pair; a lone quote cannot be both ends and stays.
    const std::pair<const char*, const char*> unwraps[] = {
        { "\"a\"", "a" },
        { "'a b'", "a b" },
        { "'", "'" },
        { "\"", "\"" },
        { "\"a'", "\"a'" },
        { "''", "" },
        { "plain", "plain" },
    };
    for (auto [text, expected] : unwraps)
        EXPECT_EQ(QNTString::unwrap(text), expected) << text;

    // The comparison is exact: "False", "no" and even the empty string count as true.
    const std::pair<const char*, bool> booleans[] = {
        { "false", false },
        { "0", false },
        { "False", true },
        { "", true },
        { "true", true },
        { "no", true },
    };
    for (auto [text, expected] : booleans)
        EXPECT_EQ(QNTString::htmlBoolValue(text), expected) << text;
}
