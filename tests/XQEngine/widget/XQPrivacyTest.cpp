/*
 * Checks how service addresses, markers and keys are worked out, in two layers: the plain rules of
 * XQPrivacyRules, fed with literal input, and the XQPrivacy functions that answer with the values
 * of this build. The domain override and the packaged settings are shared by the whole process, so
 * a test that needs the compiled bases first clears the override through DomainOverride, which
 * puts the earlier one back when it goes out of scope. Built values are held to lengths and forms,
 * not to fixed text, so a build with other values of the same form passes too. The last test takes
 * the widget key through Base64 and RC4 and expects a UUID.
 */
#include "XQEngine/widget/XQPrivacy.h"
#include "XQBuildSettings.h"
#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQPrivacyRules.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>
#include <string>
#include <vector>

namespace {

const std::regex widgetIdForm("A[0-9]+");
const std::regex uuidForm("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
// Matches an empty string as well, so a test that uses it has to check the lengths separately.
const std::regex hexForm("[0-9A-Fa-f]*");

std::vector<uint8_t> fromBase64(const std::string& text)
{
    // Four characters carry three bytes, so 48 characters need a buffer of 36.
    std::vector<uint8_t> bytes(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(
        bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Malformed text gives an empty vector, which the caller's size check then reports.
    if (length < 0)
        return {};
    // EVP_DecodeBlock counts padding as zero bytes, so its result is a multiple of three. For
    // "QQ==" it returns 3, and taking off the two padding characters leaves the one real byte.
    size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

// Leaves the service-domain override as it found it (the suites' entry point sets one).
class DomainOverride {
public:
    // The earlier override is copied before the body replaces it; the copy owns its text, so the
    // destructor can still use it.
    explicit DomainOverride(std::string_view domain)
        : m_previous(XQPrivacy::defaultDomain())
    {
        XQPrivacy::setDomain(domain);
    }
    // Nested overrides unwind from the inside out: each puts back what was in force when it was
    // made.
    ~DomainOverride() { XQPrivacy::setDomain(m_previous); }

private:
    std::string m_previous;
};

TEST(XQPrivacyTest, MarkersMatchTheirLiteralExactly)
{
    struct Case {
        const char* marker;
        bool set;
    };
    const Case cases[] = {
        { "NativeSDK_YES", true },
        { "nativesdk_yes", false },
        { "NativeSDK_Yes", false },
        { "NativeSDK_NO", false },
        { "NativeSDK_YES ", false },
        { "", false },
    };
    // The comparison covers the whole text, so a change of case or one trailing space already
    // makes the marker unset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        EXPECT_EQ(XQPrivacyRules::markerIsSet(c.marker, "NativeSDK_YES"), c.set);
    }
    // Each pair asks the same question under two names, so the answers must agree whatever this
    // build is set to.
    EXPECT_EQ(XQPrivacy::isQuillet(), XQPrivacy::isCustomQuilLet());
    EXPECT_EQ(XQPrivacy::isMSMAuthEnabled(), XQPrivacy::isEnterpriseEnvironment());
}

TEST(XQPrivacyTest, QuilletVersionPlaceholderReadsAsTheDefault)
{
    EXPECT_EQ(XQPrivacyRules::quilletVersion("QUILLET_Version"), "1.1.34");
    // Text after the placeholder does not turn it into a version: a value that begins with it
    // still reads as the default.
    EXPECT_EQ(XQPrivacyRules::quilletVersion("QUILLET_Version_unset"), "1.1.34");
    EXPECT_EQ(XQPrivacyRules::quilletVersion("2.4.0"), "2.4.0");
    // These two hold whether the build sets a version or leaves the placeholder, since the
    // placeholder itself must not come out.
    EXPECT_FALSE(XQPrivacy::getQuilletVersion().empty());
    EXPECT_FALSE(XQPrivacy::getQuilletVersion().starts_with("QUILLET_Version"));
}

TEST(XQPrivacyTest, ServiceUrlsJoinBaseAndPath)
{
    struct Case {
        const char* base;
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        { "https://r.example.com/api/", "getUserStatus", "https://r.example.com/api/getUserStatus" },
        { "https://r.example.com/api", "getUserStatus", "https://r.example.com/api/getUserStatus" },
        { "r.example.com", "BindPush", "https://r.example.com/BindPush" },
        { "http://r.example.com", "a", "http://r.example.com/a" },
        { "https://r.example.com/", "", "https://r.example.com/" },
        { "", "report", "https:///report" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(XQPrivacyRules::joinServiceUrl(c.base, c.path), c.url);
    }
}

TEST(XQPrivacyTest, ServiceTypeChoosesTheBase)
{
    const std::array<std::string_view, 5> fixed = { "three", "four", "five", "six", "seven" };
    struct Case {
        int64_t type;
        const char* base;
    };
    // Types 3 to 7 pick fixed[type - 3], so 3 gives "three" and 7 gives "seven". Types outside 1
    // to 7, zero and negative ones included, fall back to the report base and must not reach the
    // array.
    const Case cases[] = {
        { 1, "report" },
        { 2, "statistics" },
        { 3, "three" },
        { 4, "four" },
        { 5, "five" },
        { 6, "six" },
        { 7, "seven" },
        { 0, "report" },
        { 8, "report" },
        { 99, "report" },
        { -2, "report" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(XQPrivacyRules::serviceBase(c.type, "report", "statistics", fixed), c.base);
    }
}

TEST(XQPrivacyTest, DomainOverrideReplacesTheBuildBasesUntilCleared)
{
    // Clears the override set by the entry point; otherwise the next two lines would record that
    // one and not the bases of the build.
    DomainOverride none("");
    const std::string builtReport = XQPrivacy::reportDomain();
    const std::string builtStatistics = XQPrivacy::statisticsDomain();
    EXPECT_EQ(XQPrivacy::defaultDomain(), "");
    EXPECT_EQ(XQPrivacy::getUrl("start", 1), XQPrivacyRules::joinServiceUrl(builtReport, "start"));
    EXPECT_EQ(XQPrivacy::getUrl("stats", 2), XQPrivacyRules::joinServiceUrl(builtStatistics, "stats"));
    {
        DomainOverride domain("corp.internal/xq");
        EXPECT_EQ(XQPrivacy::defaultDomain(), "corp.internal/xq");
        EXPECT_EQ(XQPrivacy::reportDomain(), "corp.internal/xq");
        EXPECT_EQ(XQPrivacy::statisticsDomain(), "corp.internal/xq");
        // Type 99 falls back to the report base, which is now the override. It has no scheme and
        // no final slash, so both are added on joining.
        EXPECT_EQ(XQPrivacy::getUrl("start", 99), "https://corp.internal/xq/start");
        EXPECT_EQ(XQPrivacy::getUrl("stats", 2), "https://corp.internal/xq/stats");
    }
    // The inner override has put back the empty one, so the bases of the build answer again.
    EXPECT_EQ(XQPrivacy::reportDomain(), builtReport);
    EXPECT_EQ(XQPrivacy::statisticsDomain(), builtStatistics);
    EXPECT_EQ(builtReport, XQBuildSettings::reportBaseUrl);
    EXPECT_EQ(builtStatistics, XQBuildSettings::statisticsBaseUrl);
}

// The suites' entry point keeps the engine's service calls on the loopback interface, for the
// maker's public service (no enterprise service starts).
TEST(XQPrivacyTest, TheSuitesServiceCallsStayOnTheMachine)
{
    // No DomainOverride is made here on purpose: the test reads the override that the entry point
    // set, so an earlier test in the same process that failed to restore it would show up here.
    for (int64_t type : { 1, 2 }) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(XQPrivacy::getUrl("start", type).starts_with("http://127.0.0.1:"));
    }
    EXPECT_FALSE(XQPrivacy::isEnterpriseEnvironment());
}

// The application's packaged settings, as the program reads them at launch: the service bases and
// switches they give are answered over the compiled ones; a file that names anything else (a key,
// say) is refused whole and the compiled values stay.
TEST(XQPrivacyTest, PackagedSettingsAnswerOverTheCompiledValues)
{
    // With the entry point's override still in force, the later comparisons with the compiled
    // report base would fail.
    DomainOverride none("");
    xqtest::TemporaryDirectory directory;
    ASSERT_TRUE(xqtest::writeFiles(directory.path(),
        { { "enterprise.json",
              R"({"reportBaseUrl":"https://report.corp.example/r/","statisticsBaseUrl":"https://stat.corp.example/",)"
              R"("serviceBaseUrl4":"https://msm.corp.example/status","serviceBaseUrl5":"push.corp.example:8443/",)"
              R"("enterprisePolicyService":true,"developerPreview":true})" },
            { "key.json", R"({"reportBaseUrl":"https://report.corp.example/","frameworkKey":"x"})" },
            { "number.json", R"({"developerPreview":1})" }, { "list.json", "[]" } }));
    // These must be off in the build before the load, or the checks after it would not show that
    // the file switched them on.
    ASSERT_FALSE(XQPrivacy::isEnterpriseEnvironment());
    ASSERT_FALSE(XQPrivacy::isCustomQuilLet());
    ASSERT_TRUE(XQPrivacy::getMSMCommandKey().empty());

    ASSERT_TRUE(XQPrivacy::loadPackagedSettings(directory.file("enterprise.json")));
    EXPECT_EQ(XQPrivacy::reportDomain(), "https://report.corp.example/r/");
    EXPECT_EQ(XQPrivacy::getUrl("start", 1), "https://report.corp.example/r/start");
    EXPECT_EQ(XQPrivacy::getUrl("stat", 2), "https://stat.corp.example/stat");
    EXPECT_EQ(XQPrivacy::getUrl("getUserStatus", 4), "https://msm.corp.example/status/getUserStatus");
    EXPECT_EQ(XQPrivacy::getUrl("BindPush", 5), "https://push.corp.example:8443/BindPush");
    // The file gives no base for type 3, so the compiled one, the first of the fixed bases, still
    // answers.
    EXPECT_EQ(
        XQPrivacy::getUrl("x", 3), XQPrivacyRules::joinServiceUrl(XQBuildSettings::fixedBaseUrls[0], "x"));
    EXPECT_TRUE(XQPrivacy::isEnterpriseEnvironment());
    EXPECT_TRUE(XQPrivacy::isCustomQuilLet());
    // The key is not in the file: it was empty before the load, and the accepted settings make the
    // compiled one readable.
    EXPECT_EQ(XQPrivacy::getMSMCommandKey(), std::string(XQBuildSettings::msmCommandKey));

    // Each refusal also drops the settings loaded before it, so the compiled values return and the
    // enterprise ones do not linger. key.json is refused although its report base is valid,
    // number.json because a switch must be true or false and not 1, list.json because the top
    // level must be an object, and a named file that does not exist is an error too.
    for (const char* refused : { "key.json", "number.json", "list.json", "absent.json" }) {
        SCOPED_TRACE(refused);
        auto status = XQPrivacy::loadPackagedSettings(directory.file(refused));
        EXPECT_FALSE(status);
        EXPECT_FALSE(status.error().empty());
        EXPECT_EQ(XQPrivacy::reportDomain(), std::string(XQBuildSettings::reportBaseUrl));
        EXPECT_FALSE(XQPrivacy::isCustomQuilLet());
        EXPECT_TRUE(XQPrivacy::getMSMCommandKey().empty());
    }
    // The error quotes the name that was not accepted, so whoever packages the file can find it.
    EXPECT_NE(XQPrivacy::loadPackagedSettings(directory.file("key.json")).error().find("\"frameworkKey\""),
        std::string::npos);
    // No file named and none in the main bundle: the compiled values.
    EXPECT_TRUE(XQPrivacy::loadPackagedSettings());
    // Also leaves the compiled values in force for the tests that run later in this process.
    EXPECT_EQ(XQPrivacy::reportDomain(), std::string(XQBuildSettings::reportBaseUrl));
}

TEST(XQPrivacyTest, EnterpriseEnvironmentIsAReportDomainWithoutThePublicNames)
{
    struct Case {
        const char* reportDomain;
        bool enterprise;
    };
    const Case cases[] = {
        { "https://report.corp.internal/", true }, { "https://a.pub-one.example/?b.pub-two.example", false },
        { "https://a.pub-one.example/", false }, // one name: the maker's public service
        { "https://corp.internal/mirror/pub-two.example/", false }, // containment, not the host name
    };
    // Only a report domain that contains neither name counts as enterprise; either one alone is
    // enough to make it public.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportDomain);
        EXPECT_EQ(
            XQPrivacyRules::isEnterpriseReportDomain(c.reportDomain, "pub-one.example", "pub-two.example"),
            c.enterprise);
    }
    // The environment is judged by the report domain in force, so an override alone can turn it
    // into an enterprise one.
    DomainOverride domain("https://report.corp.internal/");
    EXPECT_TRUE(XQPrivacy::isEnterpriseEnvironment());
}

TEST(XQPrivacyTest, KeyAssemblyRules)
{
    // Four pieces of eight give 32 characters with indexes 0 to 31: the digits at 0 to 9, then "a"
    // at 10 up to "v" at 31.
    const std::string joined
        = XQPrivacyRules::joinKeyPieces({ "01234567", "89abcdef", "ghijklmn", "opqrstuv" });
    EXPECT_EQ(joined, "0123456789abcdefghijklmnopqrstuv");

    // Characters come out in the order of the positions: 31 is "v", 0 is "0", 10 is "a" and 1 is
    // "1".
    const unsigned positions[] = { 31, 0, 10, 40, 1 };
    EXPECT_EQ(XQPrivacyRules::pickCharacters(joined, positions), "v0a1"); // 40 is past the end

    // The last two arguments are how many offsets to use and how many characters to take at each.
    // With 2 and 3, offset 30 has only "uv" left before the end and offset 0 gives "012", hence
    // "uv012".
    const unsigned offsets[] = { 30, 0, 16 };
    EXPECT_EQ(XQPrivacyRules::validatorKey(joined, offsets, 2, 3), "uv012");
    EXPECT_EQ(XQPrivacyRules::validatorKey(joined, offsets, 3, 1), "u0g");
    EXPECT_EQ(XQPrivacyRules::validatorKey(joined, offsets, 9, 1), "u0g"); // stops at the table's end
    EXPECT_EQ(XQPrivacyRules::validatorKey(joined, offsets, 0, 4), "");
}

TEST(XQPrivacyTest, BuiltValuesHaveTheirForms)
{
    EXPECT_TRUE(std::regex_match(XQPrivacy::getWidgetId(), widgetIdForm));
    EXPECT_TRUE(std::regex_match(XQPrivacy::getQuilletAppId(), widgetIdForm));
    EXPECT_TRUE(std::regex_match(XQPrivacy::getQuilletAppKey(), uuidForm));
    EXPECT_EQ(XQPrivacy::getFrameworkKey().size(), 20u);
    EXPECT_EQ(XQPrivacy::getCloudDataKey().size(), 16u);
    EXPECT_EQ(XQPrivacy::getCloudDataIV().size(), 16u);
    EXPECT_FALSE(XQPrivacy::getHttpsCertPwd().empty());

    EXPECT_EQ(XQPrivacy::getAppKeySecret().size(), 8u);
    EXPECT_EQ(XQPrivacy::getHttpsCertPwdSecret().size(), 16u);
    EXPECT_EQ(XQPrivacy::getSecurityKey().size(), 16u);
    // The three values are joined so that one match covers them; their lengths are settled just
    // above, so an empty one cannot slip through.
    EXPECT_TRUE(std::regex_match(
        XQPrivacy::getAppKeySecret() + XQPrivacy::getHttpsCertPwdSecret() + XQPrivacy::getSecurityKey(),
        hexForm));
    // The widget reader asks for twenty single characters.
    EXPECT_EQ(XQPrivacy::validatorDesc([] { return std::pair<size_t, size_t>(20, 1); }).size(), 20u);
    // Without a callback there is no count or length to work with, and the answer is empty.
    EXPECT_EQ(XQPrivacy::validatorDesc(nullptr), "");
}

TEST(XQPrivacyTest, WidgetKeyDeciphersToAUUIDUnderTheAppKeySecret)
{
    const std::string enciphered = XQPrivacy::getWidgetKey();
    // The sizes follow from the UUID: 32 digits and 4 hyphens make 36 bytes, RC4 keeps the length,
    // and Base64 turns 36 bytes into 48 characters without padding.
    ASSERT_EQ(enciphered.size(), 48u);
    auto bytes = fromBase64(enciphered);
    ASSERT_EQ(bytes.size(), 36u);
    auto key = XQRC4::RC4(std::move(bytes), XQPrivacy::getAppKeySecret());
    ASSERT_TRUE(key);
    // RC4 cannot tell a wrong secret by itself; the form of the result is what shows that key and
    // secret belong together.
    EXPECT_TRUE(std::regex_match(*key, uuidForm)) << "the widget key does not decipher to a UUID";
}

} // namespace
