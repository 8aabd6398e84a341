#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// The user's languages, most preferred first, as language tags ("zh-Hans-CN", "en-US", "en").
// They come from the environment until set (later the simulated device's profile sets them).
class Locale {
public:
    static std::vector<std::string> preferredLanguages();
    // An empty list returns to the environment's languages.
    static void setPreferredLanguages(std::vector<std::string> languages);

    // The language of the first preferred language: "zh" for "zh-Hans-CN".
    static std::string currentLanguageCode();
    // Language and region of the first preferred language: "zh_CN", "en_US", "en".
    static std::string currentLocaleIdentifier();

    // The languages of a POSIX environment: the LANGUAGE list ("zh_CN:en") when it names any,
    // else the locale name (LC_ALL, LC_MESSAGES or LANG, such as "zh_CN.UTF-8"); {"en"} when
    // neither does. Chinese gets its script: zh_CN is "zh-Hans-CN", zh_TW "zh-Hant-TW".
    static std::vector<std::string> languagesFromEnvironment(
        std::string_view languageList, std::string_view localeName);

    // One POSIX locale name as a language tag; empty for "C", "POSIX" and empty names.
    static std::string languageTag(std::string_view posixName);
};

} // namespace base
