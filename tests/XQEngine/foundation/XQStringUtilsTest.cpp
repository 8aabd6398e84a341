/*
 * Checks the text helpers: UTF-8 and UTF-16 handling, trimming, escaping, Base64, letter rotation
 * and localized strings. Most are pure functions, tested with tables of input and expected output,
 * where an empty optional stands for input that cannot be converted. Broken UTF-8 gets special
 * attention, since some helpers keep it, some replace it and some refuse it. The localization test
 * is different: it writes bundle files into a sandbox and depends on the preferred languages and
 * the bundle the engine has kept, so it resets both.
 */
#include "XQEngine/foundation/XQStringUtils.h"

#include "XQEngine/widget/XQEngineResource.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies by the length of the view, so zero bytes inside the text are kept.
std::vector<uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

TEST(XQStringUtils, UTF8Helpers)
{
    EXPECT_TRUE(isValidUTF8("a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidUTF8(std::string_view("a\0b", 3)));
    // In order: a byte that cannot start a character, a cut-off pair, an overlong form of zero, a
    // surrogate, a code point above U+10FFFF and a cut-off group of three.
    for (std::string_view broken :
        { "\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80" })
        EXPECT_FALSE(isValidUTF8(broken)) << testing::PrintToString(broken);

    // Counts UTF-16 units: one for a, one for é and two for the emoji. Each broken byte in the
    // next check counts as one unit.
    EXPECT_EQ(utf16Length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(utf16Length("\xFF\xFE"), 2u);
    EXPECT_EQ(toUTF16("a\xF0\x9F\x98\x80\xFF"), (std::u16string { u'a', 0xD83D, 0xDE00, 0xFFFD }));
    std::string_view emoji = "\xF0\x9F\x98\x80z";
    // The emoji takes four bytes but two UTF-16 units. One unit would end inside the pair, so the
    // position stays at 0; two units reach byte 4, and nine stop at the end, byte 5.
    EXPECT_EQ(advanceUTF16(emoji, 0, 1), 0u);
    EXPECT_EQ(advanceUTF16(emoji, 0, 2), 4u);
    EXPECT_EQ(advanceUTF16(emoji, 0, 9), 5u);

    EXPECT_EQ(lowercaseString("ABC \xC3\x84\xCE\xA3 x\xFF"), "abc \xC3\xA4\xCF\x83 x\xFF");
    EXPECT_TRUE(caseInsensitiveEquals("Hello", "hELLO"));
    EXPECT_FALSE(caseInsensitiveEquals("Hello", "Hell"));
}

TEST(XQStringUtils, TrimmingAndLineBreaks)
{
    EXPECT_EQ(stringByTrimmingWhitespaceAndNewlines(" \t\r\n\xC2\xA0 a b \xE3\x80\x80\n"), "a b");
    EXPECT_EQ(stringByTrimmingWhitespaceAndNewlines("  "), "");
    // Only line breaks are removed; the tab and the space stay. The literal is split because a d
    // straight after \xA8 would be read as another hex digit.
    EXPECT_EQ(stringByReplacingNewLineAndWhitespaceCharacters("a\nb\r\nc\xE2\x80\xA8"
                                                              "d\te f"),
        "abcd\te f");
}

TEST(XQStringUtils, EscapedJsonString)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        { "", R"("")" },
        { "plain é", R"("plain é")" },
        { "a\tb\"c", R"("a\tb\"c")" },
        { "back\\slash", R"("back\\slash")" },
        { "\b\t\n\v\f\r", R"("\b\t\n\v\f\r")" },
        { std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")" },
        { "\x7f", "\"\x7f\"" },
        { "a\xE2\x80\xA8"
          "b",
            R"("a\\u2028b")" },
        { "\xE2\x80\xA9\xC2\xA0\xEF\xBB\xBF", R"("\\u2029\\u00A0\\uFEFF")" },
        { "</script>", R"("</script>")" },
        { "bad\xFF", "\"bad\xEF\xBF\xBD\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(escapedJsonString(c.text), c.literal);
    }
}

TEST(XQStringUtils, EscapedString)
{
    EXPECT_EQ(escapedString(bytes("'")), "\\'");
    // A line break is kept and gets a backslash in front of it; it is not turned into the letter
    // n.
    EXPECT_EQ(escapedString(bytes("a\nb\r\"&'\\")), "a\\\nb\\\r\\\"\\&\\'\\\\");
    // Reading stops at the first zero byte. A zero at the very start therefore gives an empty
    // text, while empty input gives no value at all.
    EXPECT_EQ(escapedString(bytes(std::string_view("ab\0cd", 5))), "ab");
    EXPECT_EQ(escapedString(bytes(std::string_view("\0cd", 3))), "");
    EXPECT_FALSE(escapedString({}));
    EXPECT_FALSE(escapedString(bytes("\xFF")));
}

TEST(XQStringUtils, TrimQuotationMarks)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // One matching pair is removed, not more, so doubled quotes lose only the outer ones. A single
    // quotation mark is not a pair and stays, as do mismatched marks.
    const Case cases[] = {
        { "\"Helvetica Neue\"", "Helvetica Neue" },
        { "'a'", "a" },
        { "\"\"", "" },
        { "\"\"x\"\"", "\"x\"" },
        { "\"", "\"" },
        { "\"a'", "\"a'" },
        { "a", "a" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimQuotationMarks(c.text), c.trimmed);
    }
}

TEST(XQStringUtils, Base64)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "\xFB\xFF", "+/8=" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64EncodedString(std::string_view(c.text)), c.encoded);
        EXPECT_EQ(dataFromBase64String(c.encoded), bytes(c.text));
    }
    // Decoding is strict: line breaks, spaces, missing, extra or early padding and the URL
    // variant's "-" are each refused.
    for (const char* invalid :
        { "Zm9v\nYg==", "Zm9 v", "Zm9", "Zg", "Zg=", "Z===", "====", "Zg==Zg==", "Zm-v", "Zm9v=" })
        EXPECT_FALSE(dataFromBase64String(invalid)) << invalid;
}

TEST(XQStringUtils, LetterRotation)
{
    // Only ASCII letters move, by 13 places, so a second pass restores the text and the bytes of é
    // are untouched.
    EXPECT_EQ(rot13("Hello, World! 123"), "Uryyb, Jbeyq! 123");
    EXPECT_EQ(rot13(rot13("AZaz mnMN ~")), "AZaz mnMN ~");
    EXPECT_EQ(rot13("\xC3\xA9"), "\xC3\xA9");
    for (const char* text : { "", "secret", "中文 text", "a=b&c" }) {
        SCOPED_TRACE(text);
        // Base64 comes first, then the rotation: "foo" becomes "Zm9v" and then "Mz9i". Decoding
        // has to undo the steps in reverse order.
        EXPECT_EQ(encryptString(text), rot13(base64EncodedString(std::string_view(text))));
        EXPECT_EQ(decryptString(encryptString(text)), text);
    }
    EXPECT_FALSE(decryptString("not base64!"));
    // This one is valid Base64 but decodes to a byte that is not UTF-8, so it gives no text
    // either.
    EXPECT_FALSE(decryptString(rot13(base64EncodedString(std::string_view("\xFF")))));
}

TEST(XQStringUtils, EngineLocalizedString)
{
    xqtest::SandboxScope scope;
    // The engine bundle is kept once found: find the one of this scope's bundle.
    XQEngineResource::resetForTesting();
    std::string zh = scope.bundlePath() + "/Engine.bundle/zh-Hans.lproj";
    std::string en = scope.bundlePath() + "/Engine.bundle/en.lproj";
    ASSERT_TRUE(base::FileUtils::createDirectory(zh));
    ASSERT_TRUE(base::FileUtils::createDirectory(en));
    ASSERT_TRUE(
        base::FileUtils::writeAtomically(zh + "/EngineLocalizable.json", R"({"确定": "好", "n": 1})"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(en + "/EngineLocalizable.json", R"({"确定": "OK"})"));

    base::Locale::setPreferredLanguages({ "en-US" });
    EXPECT_EQ(engineLocalizedString("确定"), "OK");
    // A text without an entry is returned as it was passed in. The same happens below for "n",
    // whose entry is a number and not a text.
    EXPECT_EQ(engineLocalizedString("取消"), "取消");
    base::Locale::setPreferredLanguages({ "zh-Hans-CN", "en" });
    EXPECT_EQ(engineLocalizedString("确定"), "好");
    EXPECT_EQ(engineLocalizedString("n"), "n");
    // The preferred languages are shared by the process, so they are cleared before the next part
    // and for later tests.
    base::Locale::setPreferredLanguages({});

    // This sandbox gets no engine bundle. The reset after it is needed, or the bundle found
    // earlier would still answer; the last reset keeps this result from reaching other tests.
    xqtest::SandboxScope bare;
    XQEngineResource::resetForTesting();
    EXPECT_EQ(engineLocalizedString("确定"), "确定");
    XQEngineResource::resetForTesting();
}

} // namespace
