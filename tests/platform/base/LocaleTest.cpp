/*
 * Checks how system locale names become language tags, how environment values yield a list of
 * languages, and how the preferred list determines the current language and locale identifier. The
 * first two take their input as arguments, while the last sets shared state and ends by handing it
 * back to the environment.
 */
#include "platform/base/Locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::Locale;
using Languages = std::vector<std::string>;

namespace {

TEST(Locale, PosixNamesBecomeLanguageTags)
{
    struct Case {
        const char* posix;
        const char* tag;
    };
    // Encoding and modifier are dropped. Chinese without a script gains one from its region: TW
    // and HK give Hant, CN or no region gives Hans.
    for (const auto& c : std::vector<Case> { { "zh_CN.UTF-8", "zh-Hans-CN" }, { "zh_TW", "zh-Hant-TW" },
             { "zh_HK.Big5", "zh-Hant-HK" }, { "zh", "zh-Hans" }, { "zh-Hant-TW", "zh-Hant-TW" },
             { "en_US.UTF-8", "en-US" }, { "de_DE@euro", "de-DE" }, { "EN", "en" }, { "C", "" },
             { "C.UTF-8", "" }, { "POSIX", "" }, { "", "" }, { "1x", "" } }) {
        SCOPED_TRACE(c.posix);
        EXPECT_EQ(Locale::languageTag(c.posix), c.tag);
    }
}

TEST(Locale, EnvironmentLanguages)
{
    struct Case {
        const char* languageList;
        const char* localeName;
        Languages languages;
    };
    // The list wins over the locale name if it yields a tag; "C:" yields none, so fr_FR counts.
    // Duplicates collapse, and English is the last resort.
    const std::vector<Case> cases = {
        { "zh_CN:en_US:en", "de_DE.UTF-8", { "zh-Hans-CN", "en-US", "en" } },
        { "", "zh_CN.UTF-8", { "zh-Hans-CN" } },
        { "C:", "fr_FR.UTF-8", { "fr-FR" } },
        { "en:en", "", { "en" } },
        { "", "C.UTF-8", { "en" } },
        { "", "", { "en" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.languageList) + " | " + c.localeName);
        EXPECT_EQ(Locale::languagesFromEnvironment(c.languageList, c.localeName), c.languages);
    }
}

TEST(Locale, SetPreferredLanguagesAndTheCurrentLanguage)
{
    Locale::setPreferredLanguages({ "zh-Hans-CN", "en" });
    EXPECT_EQ(Locale::preferredLanguages(), (Languages { "zh-Hans-CN", "en" }));
    EXPECT_EQ(Locale::currentLanguageCode(), "zh");
    // The script is left out: zh-Hans-CN gives zh_CN.
    EXPECT_EQ(Locale::currentLocaleIdentifier(), "zh_CN");

    Locale::setPreferredLanguages({ "en" });
    EXPECT_EQ(Locale::currentLanguageCode(), "en");
    EXPECT_EQ(Locale::currentLocaleIdentifier(), "en");
    Locale::setPreferredLanguages({ "es-419" });
    EXPECT_EQ(Locale::currentLocaleIdentifier(), "es_419");

    Locale::setPreferredLanguages({});
    EXPECT_FALSE(Locale::preferredLanguages().empty()) << "back to the environment, never empty";
}

} // namespace
