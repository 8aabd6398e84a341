/*
 * Checks the helpers that turn loose text into usable URLs: a syntax check, percent encoders and a
 * decoder, the repair of file paths that carry an outdated container id, and the request URL
 * builder. The repair takes the current ids from the sandbox root and the main bundle path, which
 * are process-wide, so the fixture sets both before each of its tests. Tests that need no
 * container ids use a plain scope or none. Expected values are exact strings, since a single extra
 * or missing escape changes the URL.
 */
#include "XQEngine/foundation/XQURLUtils.h"

#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

// The markers have no leading slash, so they match after "/", "/private/" and "private/" alike.
// The container id is the path component right after the marker.
constexpr const char* dataMarker = "var/mobile/Containers/Data/Application/";
constexpr const char* bundleMarker = "var/Containers/Bundle/Application/";
constexpr const char* currentData = "11111111-2222-3333-4444-555555555555";
constexpr const char* currentBundle = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
// Differs from both current ids, so a repaired path can be told from an untouched one.
constexpr const char* stale = "99999999-8888-7777-6666-555555555555";

// A sandbox and a bundle inside container paths like the phone's.
class XQURLUtilsContainers : public testing::Test {
protected:
    // Builds both container paths below the scope's own root, so the markers sit in the middle of
    // a longer path. The bundle directory is created before it is made the main bundle.
    void SetUp() override
    {
        std::string root = m_scope.root() + "/private/" + dataMarker + currentData;
        ASSERT_TRUE(base::Sandbox::setRoot(root));
        std::string bundle
            = m_scope.root() + "/private/var/Containers/Bundle/Application/" + currentBundle + "/App.app";
        ASSERT_TRUE(base::FileUtils::createDirectory(bundle));
        base::Bundle::setMainBundlePath(bundle);
    }

    xqtest::SandboxScope m_scope;
};

TEST(XQURLUtils, URLReferenceCheck)
{
    // Relative paths, a bare query and a bare fragment all pass, and so does a second "#".
    for (const char* valid : { "http://a.com/p?q=1&r=%20#f", "file:///tmp/x", "relative/path", "#frag", "?q",
             "a#b#c", "http://[::1]:80/" })
        EXPECT_TRUE(isURLReference(valid)) << valid;
    // A "%" needs two hex digits after it, so "a%", "a%2" and "a%g0" fail. Raw non-ASCII bytes and
    // control characters fail too.
    for (const char* invalid : { "", "a b", "a\"b", "<a>", "{a}", "a|b", "a\\b", "a^b", "a`b", "a%", "a%2",
             "a%g0", "\xC3\xA9", "a\tb", "a\x7f" })
        EXPECT_FALSE(isURLReference(invalid)) << invalid;
}

TEST(XQURLUtils, PercentEncoders)
{
    // URL delimiters such as "/", "?", "=" and "&" stay, but "#", "%" and brackets are escaped.
    // Encoding text twice therefore turns "%20" into "%2520".
    EXPECT_EQ(encodeURI("a b/c?d=e&f#g%h[i]\"é"), "a%20b/c?d=e&f%23g%25h%5Bi%5D%22%C3%A9");
    EXPECT_EQ(encodeURI("-_.!~*'();/?:@&=+$,"), "-_.!~*'();/?:@&=+$,");
    // Stricter than encodeURI: delimiters are escaped as well, and so are "~", "!", "'" and the
    // parentheses, while "-", "_", "." and "*" stay.
    EXPECT_EQ(encodeURIComponent("a/b&c d-_.*~!'()"), "a%2Fb%26c%20d-_.*%7E%21%27%28%29");
    EXPECT_EQ(encodeURIComponent(":?#[]@$+,;=%\"<>{}|\\^`"),
        "%3A%3F%23%5B%5D%40%24%2B%2C%3B%3D%25%22%3C%3E%7B%7D%7C%5C%5E%60");
    // Text that is not valid UTF-8 comes back unchanged instead of being encoded in part.
    EXPECT_EQ(encodeURI("bad\xFF"), "bad\xFF");
    EXPECT_EQ(encodeURIComponent("bad\xFF"), "bad\xFF");

    // Despite its name this decodes. It is all or nothing: one bad escape, or bytes that are not
    // UTF-8, returns the input whole, so "%zz%20" keeps its valid "%20".
    EXPECT_EQ(escapeURI("a%20b%C3%A9%2f"), "a b\xC3\xA9/");
    EXPECT_EQ(escapeURI("100%"), "100%");
    EXPECT_EQ(escapeURI("%zz%20"), "%zz%20");
    EXPECT_EQ(escapeURI("%FF"), "%FF");
    EXPECT_EQ(escapeURI("plain"), "plain");
}

TEST_F(XQURLUtilsContainers, CurrentContainerIdentifier)
{
    EXPECT_EQ(getAppIdentifyWithRangeString(dataMarker), currentData);
    EXPECT_EQ(getAppIdentifyWithRangeString(bundleMarker), currentBundle);
    // This marker occurs in neither current path, so there is no id to return.
    EXPECT_FALSE(getAppIdentifyWithRangeString("var/mobile/Containers/Bundle/Application/"));
    EXPECT_FALSE(getAppIdentifyWithRangeString("App.app/"));
}

TEST_F(XQURLUtilsContainers, ValidUrlRepairsStaleContainers)
{
    std::string old = std::string("/var/mobile/Containers/Data/Application/") + stale;
    std::string now = std::string("/var/mobile/Containers/Data/Application/") + currentData;
    struct Case {
        std::string text;
        std::string repaired;
    };
    // An id is replaced only when a "/" follows it, hence the bare path stays while the one ending
    // in "/" changes. Later occurrences of the same stale id change too. Markers are
    // case-sensitive, and one with no current id leaves the path alone.
    const Case cases[] = {
        { old + "/Documents/a.png", now + "/Documents/a.png" },
        { "private" + old + "/Documents/" + stale, "private" + now + "/Documents/" + currentData },
        { old, old },
        { old + "/", now + "/" },
        { std::string("/private/var/Containers/Bundle/Application/") + stale + "/App.app/x",
            std::string("/private/var/Containers/Bundle/Application/") + currentBundle + "/App.app/x" },
        { std::string("/var/mobile/Containers/Bundle/Application/") + stale + "/x",
            std::string("/var/mobile/Containers/Bundle/Application/") + stale + "/x" },
        { "/var/tmp/a", "/var/tmp/a" },
        { "/VAR/mobile/Containers/Data/Application/x", "/VAR/mobile/Containers/Data/Application/x" },
        { "www.example.com/a", "http://www.example.com/a" },
        { "http://www.example.com", "http://www.example.com" },
        { "pages/a.html", "pages/a.html" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(validUrl(c.text), c.repaired);
    }
}

TEST(XQURLUtils, ValidUrlWithoutAContainerLeavesPathsAlone)
{
    // Without the fixture's container paths there is no current id to put in, so the stale one
    // stays.
    xqtest::SandboxScope scope;
    std::string path = std::string("/var/mobile/Containers/Data/Application/") + stale + "/Documents/a";
    EXPECT_EQ(validUrl(path), path);
}

TEST(XQURLUtils, RequestUrls)
{
    xqtest::SandboxScope scope;
    struct Case {
        const char* text;
        XQURLEncodeOption option;
        std::optional<std::string> url;
    };
    // Absent and No keep existing escapes and encode by part; Yes and the unnamed value 7 encode
    // the whole text, so "%20" becomes "%2520". Query values are split at the first "=", giving
    // "x=a%3Db", and the fragment starts at the last "#", so an earlier one becomes "%23". Empty
    // text gives no URL.
    const Case cases[] = {
        { "http://a.com/p?q=a b&n=1", XQURLEncodeOption::Absent, "http://a.com/p?q=a%20b&n=1" },
        { "http://a.com/p?q=a b&n=1", XQURLEncodeOption::No, "http://a.com/p?q=a%20b&n=1" },
        { "http://a.com/p%20q?x=1", XQURLEncodeOption::Absent, "http://a.com/p%20q?x=1" },
        { "http://a.com/p%20q?x=1", XQURLEncodeOption::Yes, "http://a.com/p%2520q?x=1" },
        { "http://a.com/p%20q", static_cast<XQURLEncodeOption>(7), "http://a.com/p%2520q" },
        { "http://a.com/é?k=v/w&flag&x=a=b#frag ment", XQURLEncodeOption::No,
            "http://a.com/%C3%A9?k=v%2Fw&flag&x=a%3Db#frag%20ment" },
        { "http://a.com/a b?", XQURLEncodeOption::No, "http://a.com/a%20b?" },
        { "http://a.com/a b#", XQURLEncodeOption::No, "http://a.com/a%20b#" },
        { "http://a.com/x#a#b c", XQURLEncodeOption::No, "http://a.com/x%23a#b%20c" },
        // A piece without "=" stays unencoded; when that breaks the URL, the whole text is encoded.
        { "http://a.com/?a b&c=d", XQURLEncodeOption::No, "http://a.com/?a%20b&c=d" },
        { "", XQURLEncodeOption::No, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toRequestUrlWithEncodeOption(c.text, c.option), c.url);
    }

    // File paths get the file scheme, and "var/" or "private/" without a leading slash gains one.
    EXPECT_EQ(toRequestUrl("/tmp/a b.html"), "file:///tmp/a%20b.html");
    EXPECT_EQ(toRequestUrl("var/x"), "file:///var/x");
    EXPECT_EQ(toRequestUrl("private/x"), "file:///private/x");
    EXPECT_EQ(toRequestUrl("www.a.com/?q=1 2"), "http://www.a.com/?q=1%202");
    EXPECT_EQ(toRequestUrl("https://a.com/"), "https://a.com/");
}

} // namespace
