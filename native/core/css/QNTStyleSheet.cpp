/*
 * Holds the rules of one sheet by selector key, filled from CSS text, a dictionary, raw bytes or a
 * local file. The rules reach the map through store, which raises the version and clears the
 * pseudo-class answers, so that holders of derived results can notice a change. Input that goes
 * through parseStyle also has its "@font-face" sources fetched and registered, in a list shared by
 * the whole process.
 */
#include "native/core/css/QNTStyleSheet.h"

#include "XQEngine/elements/XQFont.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/FileUtils.h"

#include <algorithm>
#include <set>

namespace {

// Font files registered by some sheet, as path followed by family; never emptied.
std::set<std::string>& registeredFonts()
{
    static std::set<std::string> fonts;
    return fonts;
}

} // namespace

const QNTStyleDictionary* QNTStyleSheet::rulesForKey(std::string_view key) const
{
    auto it = m_store.find(key);
    return it == m_store.end() ? nullptr : &it->second;
}

bool QNTStyleSheet::hasRulesForPseudo(std::string_view pseudo) const
{
    if (auto found = m_pseudoAnswers.find(pseudo); found != m_pseudoAnswers.end())
        return found->second;
    // Keys end with their pseudo-class, so for "active" the suffix ":active" finds "view:active"
    // and ".title[s1]:active" alike. The answer is kept until store next changes the map.
    std::string suffix = ":" + std::string(pseudo);
    bool any = std::any_of(m_store.begin(), m_store.end(),
        [&](const auto& entry) { return std::string_view(entry.first).ends_with(suffix); });
    m_pseudoAnswers.emplace(std::string(pseudo), any);
    return any;
}

void QNTStyleSheet::store(const std::string& key, QNTStyleDictionary declarations)
{
    // Declarations stored again under a key replace the earlier ones whole: a "width" from the
    // first load is gone if the second gives only "color".
    m_store.insert_or_assign(key, std::move(declarations));
    m_pseudoAnswers.clear();
    ++m_version;
}

void QNTStyleSheet::parseStyle(const base::Value& textOrSheet, const QNTFontFaceLoader& fonts)
{
    if (textOrSheet.is_string()) {
        QNTStyleRules rules = QNTCSSParser::parseStyle(textOrSheet.get_ref<const std::string&>());
        // Copied rather than moved, since parseFontFace still reads `rules` afterwards.
        for (auto& [selector, declarations] : rules)
            store(selector, declarations);
        parseFontFace(rules, fonts);
        return;
    }
    if (!textOrSheet.is_object())
        return;
    QNTStyleRules rules = QNTStyle::rulesFromValue(textOrSheet);
    for (auto& [key, declarations] : rules) {
        // Lookups name one selector at a time, so ".a,.b" is stored once as ".a" and once as ".b".
        if (key.find(',') == std::string::npos) {
            store(key, declarations);
            continue;
        }
        for (auto& part : QNTString::componentsSeparatedByString(key, ","))
            store(part, declarations);
    }
    parseFontFace(rules, fonts);
}

// Keys are stored unsplit, so each one has to be a single selector for rulesForKey to find it.
void QNTStyleSheet::addPrecompiledSheet(const base::Value& sheet)
{
    for (auto& [selector, declarations] : QNTStyle::rulesFromValue(sheet))
        store(selector, std::move(declarations));
}

bool QNTStyleSheet::handleStyleData(std::span<const uint8_t> bytes, const QNTFontFaceLoader& fonts)
{
    auto json = parseJSONContainer(bytes);
    // Anything but a JSON object is tried as CSS text, provided it is valid UTF-8.
    if (json && json->is_object()) {
        addPrecompiledSheet(*json);
    } else {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (isValidUTF8(text))
            parseStyle(base::Value(std::string(text)), fonts);
    }
    // Speaks of the whole store, so rules from earlier loads count as well.
    return !m_store.empty();
}

void QNTStyleSheet::loadLocalFile(const std::string& path,
    const std::function<std::optional<base::Value>(const std::string& jsonPath)>& precompiled,
    const QNTFontFaceLoader& fonts)
{
    if (precompiled) {
        auto sheet = precompiled(path + ".json");
        // A usable precompiled form ends the load, and the CSS file is then not read.
        if (sheet && sheet->is_object()) {
            addPrecompiledSheet(*sheet);
            return;
        }
    }
    auto text = base::FileUtils::readText(path);
    if (text && isValidUTF8(*text))
        parseStyle(base::Value(std::move(*text)), fonts);
}

bool QNTStyleSheet::isFontRegistered(const std::string& key)
{
    return registeredFonts().contains(key);
}

void QNTStyleSheet::parseFontFace(const QNTStyleRules& sheet, const QNTFontFaceLoader& fonts)
{
    auto rule = sheet.find("@font-face");
    if (rule == sheet.end())
        return;
    const std::string* familyValue = QNTStyle::find(rule->second, "fontFamily");
    const std::string* sources = QNTStyle::find(rule->second, "src");
    if (!sources)
        return;
    std::string family = familyValue ? QNTString::unwrap(*familyValue) : std::string();
    for (auto& source : QNTString::componentsSeparatedByString(*sources, ",")) {
        std::string_view call = source;
        // Cuts off the format hint: `url(a.ttf) format("truetype")` leaves `url(a.ttf)`.
        size_t format = call.find("format(");
        std::string trimmed
            = QNTString::trim(format == std::string_view::npos ? call : call.substr(0, format));
        auto function = QNTConvert::convertCSSFunction(trimmed);
        if (!function || function->name() != "url" || function->arguments().empty())
            continue;
        const std::string& argument = function->arguments().front();
        std::string path = fonts.resolvePath ? fonts.resolvePath(argument) : argument;
        // The family is part of the key, so one file can be registered under several families.
        std::string key = path + family;
        if (registeredFonts().contains(key))
            return;
        if (!fonts.fetch)
            continue;
        // The callback captures copies and nothing of the sheet, so it may run after the sheet is
        // gone. The key is added only on success, which lets a later parse try a failed font
        // again.
        fonts.fetch(path, [key, family](std::optional<std::vector<uint8_t>> data) {
            if (!data)
                return;
            // Through the one font table, so that the family resolves like every other.
            if (XQFont::registerFont(
                    *data, family.empty() ? std::nullopt : std::optional<std::string>(family)))
                registeredFonts().insert(key);
        });
    }
}
