// The request encodings: nested form keys, queries joined onto URLs, body decoding by character
// set, the safe-mode content test, set-cookie splitting and URL queries as dictionaries.

#include "XQEngine/network/XQAjaxHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Takes its list by value, so the expected pairs in a case table stay in their written order.
std::vector<std::string> sorted(std::vector<std::string> parts)
{
    std::sort(parts.begin(), parts.end());
    return parts;
}

// Cuts a query at each "&" and sorts the parts, so that two queries compare equal whatever order
// the dictionary's keys were written in.
std::vector<std::string> pairsOf(const std::string& query)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the end of the text, so an empty part is kept and a stray "&" makes a
    // comparison fail. "a=1&" gives "a=1" and "": the second round starts at 4, which is the size.
    while (start <= query.size()) {
        // Without another "&" find gives npos; the minimum turns that into the end of the text,
        // and start then passes the size and ends the loop.
        size_t end = std::min(query.find('&', start), query.size());
        parts.push_back(query.substr(start, end - start));
        start = end + 1;
    }
    return sorted(parts);
}

std::vector<uint8_t> bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(XQAjaxHelper, FormValuesBecomeNestedQueryPairs)
{
    struct Case {
        const char* label;
        base::Value body;
        base::Value values;
        std::optional<std::vector<std::string>> pairs; // in any order; nothing: no query
    };
    // Keys are nested in brackets and then percent-encoded: user[name] becomes user%5Bname%5D.
    // Plain array items get empty brackets, while dictionaries in an array get their index, as in
    // list[0][id], which keeps the fields of one item together. The values count only when the
    // body is null; any other body replaces them, even one that yields no query.
    const std::vector<Case> cases = {
        { "nested dictionary and array", nullptr,
            { { "user", { { "name", "Ann" }, { "tags", { "a", "b" } } } } },
            std::vector<std::string> {
                "user%5Bname%5D=Ann", "user%5Btags%5D%5B%5D=a", "user%5Btags%5D%5B%5D=b" } },
        { "array of dictionaries", nullptr, { { "list", { { { "id", 1 } } } } },
            std::vector<std::string> { "list%5B0%5D%5Bid%5D=1" } },
        { "numbers, booleans and reserved characters", nullptr,
            { { "n", 2.5 }, { "b", true }, { "f", false }, { "q", "a b&c=d+e" } },
            std::vector<std::string> { "b=1", "f=0", "n=2.5", "q=a%20b%26c%3Dd%2Be" } },
        { "a dictionary body wins over the values", { { "k", "v" } }, { { "ignored", 1 } },
            std::vector<std::string> { "k=v" } },
        { "a text body is one opaque part", "a=b&c=d", { { "ignored", 1 } },
            std::vector<std::string> { "a%3Db%26c%3Dd" } },
        { "an array body gives nothing, its values are ignored", base::Value::array({ 1, 2 }),
            { { "ignored", 1 } }, std::nullopt },
        { "a number body gives nothing", 5, nullptr, std::nullopt },
        { "an empty dictionary body gives nothing", base::Value::object(), { { "ignored", 1 } },
            std::nullopt },
        { "empty values give nothing", nullptr, base::Value::object(), std::nullopt },
        { "an empty nested array gives nothing", nullptr, { { "list", base::Value::array() } },
            std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto query = XQAjaxHelper::queryWithBody(testCase.body, testCase.values);
        // Whether there is a query is compared first, because the pairs below are read from both
        // optionals.
        ASSERT_EQ(query.has_value(), testCase.pairs.has_value()) << query.value_or("(none)");
        if (query) {
            EXPECT_EQ(pairsOf(*query), sorted(*testCase.pairs));
        }
    }
}

TEST(XQAjaxHelper, JoiningKeepsTheQueryAndTheFragment)
{
    // The same values go with every row, so a row's result shows whether its body let them
    // through: null does, the text replaces them, and the array yields nothing and leaves the URL
    // as it was.
    const base::Value values = { { "a", "1" } };
    struct Case {
        const char* url;
        base::Value body;
        const char* joined;
    };
    // New pairs go before the "#", since text after it belongs to the fragment. They are joined
    // with "?" when the URL has no query yet and with "&" when it has one.
    const std::vector<Case> cases = {
        { "http://h/p", nullptr, "http://h/p?a=1" },
        { "http://h/p?x=2", nullptr, "http://h/p?x=2&a=1" },
        { "http://h/p#top", nullptr, "http://h/p?a=1#top" },
        { "http://h/p?x=2#sec/1", nullptr, "http://h/p?x=2&a=1#sec/1" },
        { "http://h/p", "a=b&c=d", "http://h/p?a%3Db%26c%3Dd" },
        { "http://h/p#f", base::Value::array({ 1 }), "http://h/p#f" },
        { "not a url", nullptr, "not a url" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(XQAjaxHelper::joinURL(testCase.url, testCase.body, values), testCase.joined);
    }
    // With neither body nor values no bare "?" may be added.
    EXPECT_EQ(XQAjaxHelper::joinURL("http://h/p#f", nullptr, nullptr), "http://h/p#f");
}

TEST(XQAjaxHelper, BodiesDecodeInTheirCharacterSetWithOneFallback)
{
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文 in UTF-8
    const std::string chineseGBK = "\xD6\xD0\xCE\xC4"; // the same in GBK
    const std::string latin1 = "caf\xE9"; // "café" in ISO-8859-1: not UTF-8, not GBK
    struct Case {
        const char* label;
        std::string data;
        std::optional<std::string> charset;
        std::optional<std::string> text;
    };
    // The named set is tried first, then the other of UTF-8 and GBK. E4 B8 AD under gbk shows the
    // way back: GBK takes E4 B8 as a pair and is left with a lone AD, so UTF-8 reads it. FF starts
    // no character in either set, so that row has no text. An unknown name is treated as UTF-8 but
    // gets no GBK attempt, and an empty body gives no text instead of an empty one.
    const std::vector<Case> cases = {
        { "UTF-8 as UTF-8", chinese, "utf-8", chinese },
        { "no charset means UTF-8", chinese, std::nullopt, chinese },
        { "the charset name in any case", chinese, "UTF-8", chinese },
        { "GBK named", chineseGBK, "gbk", chinese },
        { "not UTF-8 with utf-8 falls back to GBK", chineseGBK, "utf-8", chinese },
        { "not GBK with gbk falls back to UTF-8", "\xFF" + chinese, "gbk", std::nullopt },
        { "valid UTF-8 that is no GBK, named gbk", "\xE4\xB8\xAD", "gbk", "\xE4\xB8\xAD" },
        { "an unknown charset decodes as UTF-8", chinese, "x-no-such-set", chinese },
        { "an unknown charset and bytes that are not UTF-8", chineseGBK, "x-no-such-set", std::nullopt },
        { "ISO-8859-1 named", latin1, "iso-8859-1", "caf\xC3\xA9" },
        { "no bytes", "", "utf-8", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(
            XQAjaxHelper::responseStringWithData(bytes(testCase.data), testCase.charset), testCase.text);
    }
    // GBK bytes that are not UTF-8 but that GBK reads, under utf-8: the second attempt.
    auto utf8OfGbk = XQAjaxHelper::responseStringWithData(bytes("\xC4\xE3\xBA\xC3"), "utf-8");
    EXPECT_EQ(utf8OfGbk, "\xE4\xBD\xA0\xE5\xA5\xBD"); // 你好
}

TEST(XQAjaxHelper, TheSafeModeTestRefusesScriptMarkers)
{
    struct Case {
        const char* label;
        base::Value object;
        bool valid;
    };
    // Markers are found as plain, case-sensitive parts of a text, not as words: "dysfunctional"
    // contains "function", but "variable" lacks the blank that "var " needs. Dictionaries and
    // arrays are searched throughout, keys included, and one hit refuses the whole object.
    const std::vector<Case> cases = {
        { "null passes", nullptr, true },
        { "plain text", "hello world", true },
        { "Function with a capital F", "Function", true },
        { "function inside a word", "dysfunctional", false },
        { "a script tag", "<p><script>x</script>", false },
        { "a script tag in capitals passes", "<SCRIPT>", true },
        { "var with its blank", "var x = 1", false },
        { "var without a blank", "variable", true },
        { "a dictionary key", { { "functional", 1 } }, false },
        { "a nested value", { { "a", base::Value::array({ "var y" }) } }, false },
        { "a clean dictionary", { { "a", "b" } }, true },
        { "a number", 42, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(XQAjaxHelper::dataIsValid(testCase.object), testCase.valid);
    }
}

TEST(XQAjaxHelper, SetCookieSplitsIntoCookieTexts)
{
    struct Case {
        const char* label;
        base::Value headers;
        std::optional<std::vector<std::string>> cookies;
    };
    // Cookies are divided at commas, so the comma within an Expires date has to go first: "Wed, 21
    // Oct" comes out as "Wed 21 Oct". The blank after a dividing comma stays with the next cookie,
    // hence " b=2". The header's name matches in any case, and without it the result is nothing,
    // not an empty list.
    const std::vector<Case> cases = {
        { "two cookies, the first with a date",
            { { "Set-Cookie", "a=1; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/, b=2; Path=/" } },
            std::vector<std::string> {
                "a=1; Expires=Wed 21 Oct 2026 07:28:00 GMT; Path=/", " b=2; Path=/" } },
        { "lower-case name and expires", { { "set-cookie", "s=x; expires=Thu, 01 Jan 2026 00:00:00 GMT" } },
            std::vector<std::string> { "s=x; expires=Thu 01 Jan 2026 00:00:00 GMT" } },
        { "one cookie", { { "SET-COOKIE", "id=7" } }, std::vector<std::string> { "id=7" } },
        { "no set-cookie header", { { "Content-Type", "text/html" } }, std::nullopt },
        { "no headers", nullptr, std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(XQAjaxHelper::parseCookie(testCase.headers), testCase.cookies);
    }
}

TEST(XQAjaxHelper, URLQueriesBecomeDictionaries)
{
    struct Case {
        const char* url;
        std::optional<base::Value> object;
    };
    // A later key replaces an earlier one, so a=1 and a=2 leave "2". Only the first "=" divides,
    // which keeps "a=b" whole as the value of k. A part without "=" is dropped, and if no pair
    // remains there is no dictionary at all. %E4%B8 decodes to two bytes of a three-byte
    // character, so the value keeps its encoded text, while the malformed %zz makes the whole
    // address no URL.
    const std::vector<Case> cases = {
        { "http://h/p?a=1&b&a=2", base::Value { { "a", "2" } } },
        { "http://h/p?name=%E4%B8%AD&x=a%20b", base::Value { { "name", "\xE4\xB8\xAD" }, { "x", "a b" } } },
        { "http://h/p?k=a=b", base::Value { { "k", "a=b" } } },
        { "http://h/p?bad=%E4%B8&ok=1", base::Value { { "bad", "%E4%B8" }, { "ok", "1" } } },
        { "http://h/p?stray=%zz", std::nullopt }, // no URL
        { "http://h/p?b", std::nullopt },
        { "http://h/p", std::nullopt },
        { "widget://index.html?page=2#top", base::Value { { "page", "2" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(XQAjaxHelper::parseURLQueryObject(testCase.url), testCase.object);
    }
}
