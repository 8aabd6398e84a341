#pragma once

#include "native/core/css/QNTLRUCache.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTStyleSheet.h"
#include "native/core/css/QNTValue.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct QNTFirstStyle;

// The style questions of one native page: what its style elements give a selector, what the
// engine's built-in sheet ("default.css") says about a tag, and the initial value of a property.
// A component is asked about only through its attributes: a scoped sheet answers a component
// whose attributes hold an entry named after the scope id. Empty answers stand for "no rule".
// Main thread.
class QNTStyleManager {
public:
    QNTStyleManager() = default;

    // Built-in sheet: the declarations of the exact key ("view", "view:active",
    // "dialog::backdrop"), or null. Read and parsed on the first lookup; a file that cannot be
    // read answers null and is tried again on the next lookup.
    static const QNTStyleDictionary* defaultCssStyleForSelector(std::string_view selector);
    // The built-in sheet's rules for a tag and for the tag followed by ":active" (an empty style
    // for none, never null), looked up once per tag while the sheet stays read.
    struct TagRules {
        const QNTStyleDictionary* normal;
        const QNTStyleDictionary* active;
    };
    static TagRules defaultCssRulesForTag(std::string_view tag);
    // Where the built-in sheet is read from: "default.css" in the native engine's resource
    // folder unless set (a test, or an embedder with its own sheet). Setting it drops the sheet
    // read so far.
    static void setDefaultStyleSheetPath(std::string path);
    static std::string defaultStyleSheetPath();
    // The initial value of a camel-case property ("fontSize" is "16"), or null outside the table.
    static const std::string* globalDefaultStyleForKey(std::string_view property);
    static size_t globalDefaultStyleCount();

    // Style elements join once and leave when they are released.
    void addStyleComponent(const std::shared_ptr<const QNTStyleSheet>& sheet);
    void reset();
    size_t styleComponentCount() const;

    // `attributes` is the component's attribute dictionary (null without a component); `pseudo`
    // a pseudo-class name ("active") or empty. The one-sheet forms consult only that sheet.
    QNTStyleDictionary styleForSelector(
        std::string_view selector, const base::Value* attributes, std::string_view pseudo) const;
    static QNTStyleDictionary styleForSelector(std::string_view selector, const base::Value* attributes,
        std::string_view pseudo, const QNTStyleSheet& sheet);

    QNTStyleDictionary styleForType(
        std::string_view tag, const base::Value* attributes, std::string_view pseudo) const;
    static QNTStyleDictionary styleForType(std::string_view tag, const base::Value* attributes,
        std::string_view pseudo, const QNTStyleSheet& sheet);
    QNTStyleDictionary styleForClass(
        std::string_view name, const base::Value* attributes, std::string_view pseudo) const;
    static QNTStyleDictionary styleForClass(std::string_view name, const base::Value* attributes,
        std::string_view pseudo, const QNTStyleSheet& sheet);
    QNTStyleDictionary styleForId(
        std::string_view id, const base::Value* attributes, std::string_view pseudo) const;
    static QNTStyleDictionary styleForId(std::string_view id, const base::Value* attributes,
        std::string_view pseudo, const QNTStyleSheet& sheet);
    // The classes in order, a later class overriding an earlier one.
    QNTStyleDictionary styleForClasses(
        const std::vector<std::string>& names, const base::Value* attributes, std::string_view pseudo) const;
    static QNTStyleDictionary styleForClasses(const std::vector<std::string>& names,
        const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet);

    // Whether a sheet of the page has a rule for this pseudo-class ("active").
    bool hasRulesForPseudo(std::string_view pseudo) const;
    // Whether a sheet gives the id a rule of its own for a component of these attributes (what
    // styleForId answers without a pseudo-class is then not empty).
    bool hasRulesForId(std::string_view id, const base::Value* attributes) const;

    // First stylings kept by their key (QNTStyleCascade::loadSharedStyle), while the sheets stay
    // the same ones at the same versions: any sheet added, released or changed forgets them all.
    // At most firstStyleCapacity of them: a new one then takes the place of the least recently
    // used.
    static constexpr size_t firstStyleCapacity = 1024;
    std::shared_ptr<const QNTFirstStyle> firstStyle(const std::string& key) const;
    void keepFirstStyle(std::string key, std::shared_ptr<const QNTFirstStyle> style) const;
    // The same for the sheet parts of first stylings (everything but the inline style), which
    // the stylings of one class and id under different inline texts share; kept and forgotten
    // with them, in a table of the same capacity.
    std::shared_ptr<const QNTFirstStyle> sheetStyle(std::string_view key) const;
    void keepSheetStyle(std::string key, std::shared_ptr<const QNTFirstStyle> style) const;
    // The scope ids of the sheets, in their order.
    const std::vector<std::string>& scopeIds() const;
    // How many first stylings were answered by one kept (hits) and how many were made.
    // Of the stylings made, how many sheet parts were made.
    struct FirstStyleCounts {
        uint64_t hits = 0;
        uint64_t made = 0;
        uint64_t sheetPartsMade = 0;
    };
    FirstStyleCounts firstStyleCounts() const { return m_firstStyleCounts; }
    void countFirstStyle(bool hit) const { ++(hit ? m_firstStyleCounts.hits : m_firstStyleCounts.made); }

    // The page's root font size for "rem": the "fontSize" of the "html" rule (a "rem" value
    // counts 16 to the rem, another converted as a length with `context`), 16 without one.
    double htmlFontSize(const QNTUnitContext* context) const;

private:
    template <typename Lookup> QNTStyleDictionary mergeOverSheets(Lookup lookup) const;
    // The sheet's rule for the selector (with the sheet's scope and the pseudo-class), or null.
    static const QNTStyleDictionary* rulesForSelector(std::string_view selector,
        const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet);

    // Forgets the first stylings (and the root font size's text) when the sheets are no longer
    // those they were made with.
    void checkFirstStyles() const;
    void forgetFirstStyles() const;

    struct SheetEntry {
        std::weak_ptr<const QNTStyleSheet> weak;
        // The sheet itself, to be read only while `weak` has not expired (without a lock).
        const QNTStyleSheet* sheet;
        bool expired() const { return weak.expired(); }
        std::shared_ptr<const QNTStyleSheet> lock() const { return weak.lock(); }
    };
    mutable std::vector<SheetEntry> m_styleComponents;
    // The sheets (and their versions) the first stylings and scope ids were made with.
    mutable std::vector<std::pair<const QNTStyleSheet*, uint64_t>> m_firstStyleSheets;
    mutable std::vector<std::string> m_scopeIds;
    mutable QNTLRUCache<std::shared_ptr<const QNTFirstStyle>> m_firstStyles { firstStyleCapacity };
    mutable QNTLRUCache<std::shared_ptr<const QNTFirstStyle>> m_sheetStyles { firstStyleCapacity };
    mutable FirstStyleCounts m_firstStyleCounts;
    // The "fontSize" of the "html" rule (or none), once asked.
    mutable std::optional<std::optional<std::string>> m_htmlFontSize;
};
