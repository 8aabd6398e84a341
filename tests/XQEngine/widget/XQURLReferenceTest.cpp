/*
 * Checks that relative references are resolved against a base and that a parsed URL is split into
 * its parts. Both resolve and parse give a result that may be empty, so it is tested before its
 * parts are read.
 */
#include "XQEngine/foundation/XQURLReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(XQURLReference, ResolvesAsBrowsersDo)
{
    // The examples of RFC 3986, section 5.4 (dot segments above the root are dropped).
    const char* base = "http://a/b/c/d;p?q";
    // A relative path replaces what follows the last slash, so "g" drops "d;p?q". "?y" keeps the
    // path and replaces the query, and "#s" keeps both.
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "g:h", "g:h" }, { "g", "http://a/b/c/g" }, { "./g", "http://a/b/c/g" }, { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" }, { "//g", "http://g" }, { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" }, { "#s", "http://a/b/c/d;p?q#s" }, { "g?y#s", "http://a/b/c/g?y#s" },
        { ";x", "http://a/b/c/;x" }, { ".", "http://a/b/c/" }, { "..", "http://a/b/" },
        { "../g", "http://a/b/g" }, { "../..", "http://a/" }, { "../../../g", "http://a/g" },
        { "/./g", "http://a/g" }, { "/../g", "http://a/g" }, { "g.", "http://a/b/c/g." },
        { "..g", "http://a/b/c/..g" }, { "./../g", "http://a/b/g" }, { "./g/.", "http://a/b/c/g/" },
        { "g/../h", "http://a/b/c/h" }, { "g;x=1/../y", "http://a/b/c/y" },
        { "%20fs://a", "http://a/b/c/%20fs://a" }, // no scheme: a relative path
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        auto resolved = XQURLReference::resolve(reference, base);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->text(), expected);
    }
    EXPECT_FALSE(XQURLReference::resolve("a b", base)); // not a URL reference
    // The base needs a scheme of its own; a relative one gives no result.
    EXPECT_FALSE(XQURLReference::resolve("g", "relative/base"));
}

TEST(XQURLReference, Components)
{
    auto url = XQURLReference::parse("HTTPS://user@Example.com:8443/a%20b/c?x=1#top");
    ASSERT_TRUE(url);
    // Scheme and host keep the case they were written in, while the path comes back with its
    // percent escapes decoded.
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->path(), "/a b/c");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_FALSE(url->isFileURL());
    // The brackets of an IPv6 address and the port are not part of the host.
    EXPECT_EQ(XQURLReference::parse("http://[::1]:80/")->host(), "::1");
    auto file = XQURLReference::parse("FILE:///tmp/x");
    ASSERT_TRUE(file);
    // The scheme is compared without regard to case, and the empty authority reads as no host.
    EXPECT_TRUE(file->isFileURL());
    EXPECT_FALSE(file->host());
    EXPECT_EQ(file->path(), "/tmp/x");
}

} // namespace
