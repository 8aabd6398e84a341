#pragma once

#include "native/core/css/QNTStyle.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How a sheet's "@font-face" sources are reached: the page's path resolution, the cached loader
// of a path or address (it answers later, with nothing on failure) and the font registration.
struct QNTFontFaceLoader {
    std::function<std::string(const std::string& path)> resolvePath;
    std::function<void(const std::string& path, std::function<void(std::optional<std::vector<uint8_t>>)>)>
        fetch;
};

// The rules of one style element of a page: its optional scope id and its store of selectors,
// which is only ever added to (an entry of the same selector is replaced whole). The style
// element owns it and hands it to the page's style manager, which holds it weakly.
class QNTStyleSheet {
public:
    QNTStyleSheet() = default;
    explicit QNTStyleSheet(std::optional<std::string> scopeId)
        : m_scopeId(std::move(scopeId))
    {
    }

    const std::optional<std::string>& scopeId() const { return m_scopeId; }
    void setScopeId(std::optional<std::string> scopeId)
    {
        m_scopeId = std::move(scopeId);
        ++m_version;
    }
    // Counts the changes of the scope and the store: the same sheet at the same version answers
    // every question the same way.
    uint64_t version() const { return m_version; }
    const QNTStyleRules& styleStore() const { return m_store; }
    // The declarations stored under the exact key, or null.
    const QNTStyleDictionary* rulesForKey(std::string_view key) const;
    // Whether a selector of the store ends in this pseudo-class (":active" for "active"): a
    // component whose sheets have none needs not look for its rules.
    bool hasRulesForPseudo(std::string_view pseudo) const;

    // Text: parsed and added, then its fonts registered. A dictionary (a precompiled sheet given
    // inline): a key holding "," is stored under each of its trimmed parts, then its fonts
    // registered. Anything else is ignored.
    void parseStyle(const base::Value& textOrSheet, const QNTFontFaceLoader& fonts);
    // A precompiled sheet loaded from a file or the network, added as it stands: keys are not
    // split and its fonts are not registered.
    void addPrecompiledSheet(const base::Value& sheet);
    // Downloaded bytes: a JSON object is added as a precompiled sheet, else UTF-8 text is parsed
    // as CSS. True when the store then holds any rule (the page should apply this sheet).
    bool handleStyleData(std::span<const uint8_t> bytes, const QNTFontFaceLoader& fonts);
    // A local "href" already resolved to a path: its precompiled form (`precompiled` answers the
    // JSON of the path with ".json" appended, or nothing) when there is one, else the file's
    // CSS text. Missing or unreadable files add nothing.
    void loadLocalFile(const std::string& path,
        const std::function<std::optional<base::Value>(const std::string& jsonPath)>& precompiled,
        const QNTFontFaceLoader& fonts);

    // Registers the fonts of the sheet's "@font-face" entry: every url() source is fetched and
    // registered under the rule's family, unless a source was registered before, which ends the
    // walk. Registered sources (path followed by family) are remembered for the process.
    static void parseFontFace(const QNTStyleRules& sheet, const QNTFontFaceLoader& fonts);
    static bool isFontRegistered(const std::string& key);

private:
    void store(const std::string& key, QNTStyleDictionary declarations);

    std::optional<std::string> m_scopeId;
    QNTStyleRules m_store;
    // Answers of hasRulesForPseudo, forgotten whenever the store changes.
    mutable std::map<std::string, bool, std::less<>> m_pseudoAnswers;
    uint64_t m_version = 0;
};
