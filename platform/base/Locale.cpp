/*
 * Answers the user's languages from a list set at run time or, while that is empty, from the POSIX
 * environment variables, read again on each call. Environment names are normalised into hyphenated
 * tags, while set tags are kept as given apart from dropping empty ones. The list of preferred
 * languages is never empty, which the two current-language queries rely on when they take its
 * first entry. One mutex guards the set list, the only shared state.
 */
#include "platform/base/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace base {

namespace {

    std::mutex& localeMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Hold localeMutex() for as long as the returned reference is used.
    std::vector<std::string>& chosenLanguages()
    {
        static std::vector<std::string> languages;
        return languages;
    }

    std::string_view environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::string_view(value) : std::string_view();
    }

    // Answers at least one part, empty for empty text, so callers may read parts[0] unchecked. The
    // parts are views into `text` and must not outlive it.
    std::vector<std::string_view> split(std::string_view text, char separator)
    {
        std::vector<std::string_view> parts;
        while (true) {
            size_t end = text.find(separator);
            parts.push_back(text.substr(0, end));
            if (end == std::string_view::npos)
                return parts;
            text.remove_prefix(end + 1);
        }
    }

    bool isLetters(std::string_view text)
    {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
    }

    // Subtags of the first preferred language: language, optional script (four letters), region.
    struct Subtags {
        std::string language;
        std::string region;
    };

    Subtags subtagsOf(std::string_view tag)
    {
        auto parts = split(tag, '-');
        Subtags subtags { std::string(parts[0]), {} };
        for (size_t i = 1; i < parts.size(); ++i) {
            // A four-letter script is passed over, so "zh-Hans-CN" gives "CN"; the three-character
            // form admits numeric regions, as in "es-419".
            if (parts[i].size() == 2
                || (parts[i].size() == 3 && std::isdigit(static_cast<unsigned char>(parts[i][0])))) {
                subtags.region = parts[i];
                break;
            }
        }
        return subtags;
    }

} // namespace

std::string Locale::languageTag(std::string_view posixName)
{
    // language[_territory][.codeset][@modifier]
    posixName = posixName.substr(0, posixName.find('@'));
    posixName = posixName.substr(0, posixName.find('.'));
    if (posixName.empty() || posixName == "C" || posixName == "POSIX")
        return {};
    std::string tag(posixName);
    std::replace(tag.begin(), tag.end(), '_', '-');
    auto parts = split(tag, '-');
    // Also turns away names such as "_US", whose first part is empty.
    if (!isLetters(parts[0]))
        return {};
    std::string language(parts[0]);
    std::transform(
        language.begin(), language.end(), language.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string rest = tag.substr(parts[0].size());
    // A second part of four characters counts as a script already present: "zh_Hant_TW" stays
    // "zh-Hant-TW", while "zh_HK" becomes "zh-Hant-HK" and plain "zh" becomes "zh-Hans".
    if (language == "zh" && (parts.size() < 2 || parts[1].size() != 4)) {
        // Chinese tags carry the script; territories that write traditional characters.
        std::string region = parts.size() > 1 ? std::string(parts[1]) : std::string();
        bool traditional = region == "TW" || region == "HK" || region == "MO";
        return language + (traditional ? "-Hant" : "-Hans") + rest;
    }
    return language + rest;
}

std::vector<std::string> Locale::languagesFromEnvironment(
    std::string_view languageList, std::string_view localeName)
{
    std::vector<std::string> languages;
    auto add = [&](std::string_view name) {
        std::string tag = languageTag(name);
        // Compares finished tags, so "zh_CN:zh_CN.UTF-8:en" gives "zh-Hans-CN" once, then "en".
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
    };
    for (auto name : split(languageList, ':'))
        add(name);
    if (languages.empty())
        add(localeName);
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

std::vector<std::string> Locale::preferredLanguages()
{
    {
        // The result is copied out before the lock is released, so a concurrent set cannot change
        // it under the caller.
        std::lock_guard lock(localeMutex());
        if (!chosenLanguages().empty())
            return chosenLanguages();
    }
    std::string_view localeName;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        localeName = environment(name);
        // A variable set to an empty string counts as unset, and the next one is tried.
        if (!localeName.empty())
            break;
    }
    return languagesFromEnvironment(environment("LANGUAGE"), localeName);
}

void Locale::setPreferredLanguages(std::vector<std::string> languages)
{
    // A list of nothing but empty strings thus also returns to the environment's languages.
    std::erase_if(languages, [](const std::string& language) { return language.empty(); });
    std::lock_guard lock(localeMutex());
    chosenLanguages() = std::move(languages);
}

std::string Locale::currentLanguageCode()
{
    return subtagsOf(preferredLanguages().front()).language;
}

std::string Locale::currentLocaleIdentifier()
{
    Subtags subtags = subtagsOf(preferredLanguages().front());
    return subtags.region.empty() ? subtags.language : subtags.language + "_" + subtags.region;
}

} // namespace base
