/*
 * Answers what a page's sheets and the built-in sheet say about a selector, and keeps finished
 * stylings for reuse. A question becomes a text key with scope and pseudo-class, is looked up in
 * the living sheets in joining order, and the declarations found are cascaded so that later sheets
 * win. The built-in sheet and the table of initial values are shared by the whole process. Kept
 * stylings, scope ids and the root font size belong to one manager; their accessors first call
 * checkFirstStyles, which drops them when the sheets have changed.
 */
#include "native/core/css/QNTStyleManager.h"

#include "XQEngine/widget/XQEngineResource.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTStyleCascade.h"
#include "platform/base/FileUtils.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <optional>

namespace {

// Lets byTag be searched with a string_view, without building a std::string for each lookup. The
// table's std::equal_to<> is the other half this needs.
struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct DefaultSheet {
    std::optional<std::string> path;
    // Unset until the file has been read, which tells an unread sheet from one that was read and
    // holds no rules.
    std::optional<QNTStyleRules> rules;
    // Made from `rules`, dropped with them.
    std::unordered_map<std::string, QNTStyleManager::TagRules, TagHash, std::equal_to<>> byTag;
    // Counts the drops: a rule remembered from before one is not used.
    uint64_t generation = 0;
};

DefaultSheet& defaultSheet()
{
    static DefaultSheet sheet;
    return sheet;
}

const QNTStyleDictionary& initialValues()
{
    static const QNTStyleDictionary table = [] {
        QNTStyleDictionary values;
        // Since emplace keeps an existing entry, a property listed twice would hold the value
        // added first.
        auto add = [&values](const char* value, std::initializer_list<const char*> names) {
            for (const char* name : names)
                values.emplace(name, value);
        };
        add("column nowrap", { "flexFlow" });
        add("column", { "flexDirection" });
        add("nowrap", { "flexWrap" });
        add("0 1 auto", { "flex" });
        add("0",
            { "flexGrow", "transitionDuration", "transitionDelay", "textIndent", "margin", "marginTop",
                "marginRight", "marginBottom", "marginLeft", "padding", "paddingTop", "paddingRight",
                "paddingBottom", "paddingLeft", "borderRadius", "borderTopLeftRadius", "borderTopRightRadius",
                "borderBottomLeftRadius", "borderBottomRightRadius", "borderWidth", "borderTopWidth",
                "borderRightWidth", "borderBottomWidth", "borderLeftWidth" });
        add("1", { "flexShrink", "opacity" });
        add("auto",
            { "flexBasis", "alignSelf", "zIndex", "backgroundSize", "width", "height", "left", "top", "right",
                "bottom" });
        add("flex-start", { "justifyContent" });
        add("stretch", { "alignItems", "alignContent" });
        add("flex", { "display" });
        add("relative", { "position" });
        add("visible", { "visibility" });
        add("none",
            { "transform", "backgroundImage", "textDecoration", "textShadow", "maxWidth", "minWidth",
                "maxHeight", "minHeight", "boxShadow", "border", "borderStyle", "borderTop", "borderTopStyle",
                "borderRight", "borderRightStyle", "borderBottom", "borderBottomStyle", "borderLeft",
                "borderLeftStyle" });
        add("50% 50% 0", { "transformOrigin" });
        add("all 0 ease 0", { "transition" });
        add("all", { "transitionProperty" });
        add("ease", { "transitionTimingFunction" });
        add("", { "background" });
        add("transparent",
            { "backgroundColor", "borderColor", "borderTopColor", "borderRightColor", "borderBottomColor",
                "borderLeftColor" });
        add("0% 0%", { "backgroundPosition" });
        add("repeat", { "backgroundRepeat" });
        add("padding-box", { "backgroundOrigin" });
        add("border-box", { "backgroundClip" });
        // The platform's label colour; the colour parser knows the name.
        add("labelColor", { "color" });
        add("16", { "fontSize" });
        add("normal",
            { "fontWeight", "fontStyle", "fontVariant", "lineHeight", "whiteSpace", "wordBreak",
                "letterSpacing", "unicodeBidi" });
        add("natural", { "textAlign" });
        add("clip", { "textOverflow" });
        add("ltr", { "direction" });
        return values;
    }();
    return table;
}

} // namespace

std::string QNTStyleManager::defaultStyleSheetPath()
{
    auto& sheet = defaultSheet();
    if (sheet.path)
        return *sheet.path;
    return base::FileUtils::joinPath(XQEngineResource::nativeEngineBundlePath(), "default.css");
}

void QNTStyleManager::setDefaultStyleSheetPath(std::string path)
{
    auto& sheet = defaultSheet();
    sheet.path = std::move(path);
    // These steps belong together: byTag and the tag remembered by defaultCssRulesForTag hold
    // pointers into `rules`. The raised generation keeps that remembered tag from answering with
    // pointers to rules just dropped. Pointers handed out to callers earlier end here too.
    sheet.rules.reset();
    sheet.byTag.clear();
    ++sheet.generation;
}

const QNTStyleDictionary* QNTStyleManager::defaultCssStyleForSelector(std::string_view selector)
{
    auto& sheet = defaultSheet();
    if (!sheet.rules) {
        auto text = base::FileUtils::readText(defaultStyleSheetPath());
        if (!text)
            return nullptr;
        sheet.rules = QNTCSSParser::parseStyle(*text);
    }
    auto it = sheet.rules->find(selector);
    return it == sheet.rules->end() ? nullptr : &it->second;
}

// Looks in three places, the cheapest first: the last tag asked, the table by tag, then the sheet
// itself. For "view" the sheet is asked for "view" and "view:active". A missing rule becomes a
// shared empty dictionary, so callers can read both pointers without a null check.
QNTStyleManager::TagRules QNTStyleManager::defaultCssRulesForTag(std::string_view tag)
{
    // Asked several times for every component, mostly of one tag after another: the last tag
    // kept answers without a look into the table (its rules stay for the process).
    thread_local std::string lastTag;
    // A null `normal` means nothing is remembered yet. Without that test an empty tag would match
    // the initial lastTag at generation 0 and get null pointers.
    thread_local TagRules lastRules {};
    thread_local uint64_t lastGeneration = 0;
    auto& sheet = defaultSheet();
    if (lastRules.normal && lastGeneration == sheet.generation && tag == lastTag)
        return lastRules;
    auto remember = [&](const TagRules& rules) {
        lastTag = tag;
        lastRules = rules;
        lastGeneration = sheet.generation;
    };
    if (sheet.rules) {
        if (auto found = sheet.byTag.find(tag); found != sheet.byTag.end()) {
            remember(found->second);
            return found->second;
        }
    }
    // Static because its address is handed out and kept in byTag beyond this call.
    static const QNTStyleDictionary none;
    auto rule = [](const QNTStyleDictionary* found) { return found ? found : &none; };
    TagRules rules { rule(defaultCssStyleForSelector(tag)),
        rule(defaultCssStyleForSelector(std::string(tag) + ":active")) };
    // Kept only once the sheet is read: a sheet that could not be read is tried again.
    if (sheet.rules) {
        sheet.byTag.emplace(std::string(tag), rules);
        remember(rules);
    }
    return rules;
}

const std::string* QNTStyleManager::globalDefaultStyleForKey(std::string_view property)
{
    return QNTStyle::find(initialValues(), property);
}

size_t QNTStyleManager::globalDefaultStyleCount()
{
    return initialValues().size();
}

void QNTStyleManager::addStyleComponent(const std::shared_ptr<const QNTStyleSheet>& sheet)
{
    if (!sheet)
        return;
    std::erase_if(m_styleComponents, [](auto& entry) { return entry.expired(); });
    // A sheet that joined before keeps its place, and with it its rank in the cascade; nothing is
    // forgotten in that case.
    for (auto& entry : m_styleComponents) {
        if (entry.lock() == sheet)
            return;
    }
    m_styleComponents.push_back({ sheet, sheet.get() });
    // A new sheet may sit where a released one was: the kept stylings go in any case.
    forgetFirstStyles();
}

void QNTStyleManager::reset()
{
    m_styleComponents.clear();
    forgetFirstStyles();
}

size_t QNTStyleManager::styleComponentCount() const
{
    // Erases released entries although the method is const, as the list is mutable. The living
    // sheets keep their order, so kept stylings are not disturbed by counting.
    std::erase_if(m_styleComponents, [](auto& entry) { return entry.expired(); });
    return m_styleComponents.size();
}

// Builds the key a sheet stores its rule under: the selector, the scope in brackets, then the
// pseudo-class. With scope "s1" and pseudo "active", ".title" is looked up as ".title[s1]:active".
// The pointer leads into the sheet, so the caller has to hold the sheet and use the pointer before
// the rules change.
const QNTStyleDictionary* QNTStyleManager::rulesForSelector(std::string_view selector,
    const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet)
{
    auto& scope = sheet.scopeId();
    // The plain case is looked up with the selector as it is, which spares building a string.
    if (!scope && pseudo.empty())
        return sheet.rulesForKey(selector);
    std::string key(selector);
    if (scope) {
        // Only the presence of the entry counts, not its value. Without attributes a scoped sheet
        // answers nothing.
        if (!attributes || !attributes->is_object() || !attributes->contains(*scope))
            return nullptr;
        key += '[';
        key += *scope;
        key += ']';
    }
    if (!pseudo.empty()) {
        key += ':';
        key += pseudo;
    }
    return sheet.rulesForKey(key);
}

QNTStyleDictionary QNTStyleManager::styleForSelector(std::string_view selector, const base::Value* attributes,
    std::string_view pseudo, const QNTStyleSheet& sheet)
{
    const QNTStyleDictionary* rules = rulesForSelector(selector, attributes, pseudo, sheet);
    return rules ? *rules : QNTStyleDictionary {};
}

// `lookup` answers a sheet's rule (or null); the rules of the sheets are merged in their order.
template <typename Lookup> QNTStyleDictionary QNTStyleManager::mergeOverSheets(Lookup lookup) const
{
    QNTStyleDictionary result;
    // A sheet is held while it is read, so that one released meanwhile stays alive.
    for (size_t i = 0; i < m_styleComponents.size(); ++i) {
        auto sheet = m_styleComponents[i].lock();
        if (!sheet)
            continue;
        const QNTStyleDictionary* rules = lookup(*sheet);
        if (!rules)
            continue;
        // The first rules found are copied whole, which spares cascading into an empty result.
        if (result.empty())
            result = *rules;
        else
            QNTStyle::cascade(result, *rules);
    }
    return result;
}

// The scope is not looked at here, so a yes may come from a scoped sheet that does not answer a
// particular component.
bool QNTStyleManager::hasRulesForPseudo(std::string_view pseudo) const
{
    for (const auto& weak : m_styleComponents) {
        auto sheet = weak.lock();
        if (sheet && sheet->hasRulesForPseudo(pseudo))
            return true;
    }
    return false;
}

bool QNTStyleManager::hasRulesForId(std::string_view id, const base::Value* attributes) const
{
    // Kept per thread so that repeated questions reuse its memory; each call overwrites the text.
    thread_local std::string selector;
    selector.assign(1, '#');
    selector += id;
    for (const auto& entry : m_styleComponents) {
        auto sheet = entry.lock();
        const QNTStyleDictionary* rules = sheet ? rulesForSelector(selector, attributes, {}, *sheet) : nullptr;
        if (rules && !rules->empty())
            return true;
    }
    return false;
}

// With a pseudo-class the answer holds just the rules of that pseudo-class, without those of the
// bare selector. A caller that wants both has to ask twice.
QNTStyleDictionary QNTStyleManager::styleForSelector(
    std::string_view selector, const base::Value* attributes, std::string_view pseudo) const
{
    return mergeOverSheets(
        [&](const QNTStyleSheet& sheet) { return rulesForSelector(selector, attributes, pseudo, sheet); });
}

QNTStyleDictionary QNTStyleManager::styleForType(
    std::string_view tag, const base::Value* attributes, std::string_view pseudo) const
{
    return styleForSelector(tag, attributes, pseudo);
}

QNTStyleDictionary QNTStyleManager::styleForType(
    std::string_view tag, const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet)
{
    return styleForSelector(tag, attributes, pseudo, sheet);
}

QNTStyleDictionary QNTStyleManager::styleForClass(
    std::string_view name, const base::Value* attributes, std::string_view pseudo) const
{
    return styleForSelector("." + std::string(name), attributes, pseudo);
}

QNTStyleDictionary QNTStyleManager::styleForClass(
    std::string_view name, const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet)
{
    return styleForSelector("." + std::string(name), attributes, pseudo, sheet);
}

QNTStyleDictionary QNTStyleManager::styleForId(
    std::string_view id, const base::Value* attributes, std::string_view pseudo) const
{
    return styleForSelector("#" + std::string(id), attributes, pseudo);
}

QNTStyleDictionary QNTStyleManager::styleForId(
    std::string_view id, const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet)
{
    return styleForSelector("#" + std::string(id), attributes, pseudo, sheet);
}

// Class order outranks sheet order, because each class is merged over all sheets before it is laid
// over the result. With names "a" and "b", a colour from "b" wins even when the colour of "a"
// comes from a later sheet.
QNTStyleDictionary QNTStyleManager::styleForClasses(
    const std::vector<std::string>& names, const base::Value* attributes, std::string_view pseudo) const
{
    QNTStyleDictionary result;
    for (auto& name : names)
        QNTStyle::cascade(result, styleForClass(name, attributes, pseudo));
    return result;
}

QNTStyleDictionary QNTStyleManager::styleForClasses(const std::vector<std::string>& names,
    const base::Value* attributes, std::string_view pseudo, const QNTStyleSheet& sheet)
{
    QNTStyleDictionary result;
    for (auto& name : names)
        QNTStyle::cascade(result, styleForClass(name, attributes, pseudo, sheet));
    return result;
}

// Leaves m_firstStyleCounts alone, so the counts run on across changes of the sheets.
void QNTStyleManager::forgetFirstStyles() const
{
    m_firstStyleSheets.clear();
    m_scopeIds.clear();
    m_firstStyles.clear();
    m_sheetStyles.clear();
    m_htmlFontSize.reset();
}

// Compares the living sheets, in order, with the recorded pairs of sheet and version. Say A and B
// are recorded: if A is released, B fails the comparison at position 0. If B is released, A still
// matches, and only the count, 1 against 2, shows the change.
void QNTStyleManager::checkFirstStyles() const
{
    bool same = true;
    size_t live = 0;
    for (const auto& entry : m_styleComponents) {
        if (entry.expired())
            continue;
        // The raw pointer may be read because the entry was just found alive and all this runs on
        // one thread. That saves taking a shared reference to each sheet on every check.
        if (live >= m_firstStyleSheets.size() || m_firstStyleSheets[live].first != entry.sheet
            || m_firstStyleSheets[live].second != entry.sheet->version())
            same = false;
        ++live;
    }
    if (same && live == m_firstStyleSheets.size())
        return;
    // Forgetting has to come before recording, since it also empties the two lists filled below.
    forgetFirstStyles();
    for (const auto& entry : m_styleComponents) {
        if (entry.expired())
            continue;
        m_firstStyleSheets.emplace_back(entry.sheet, entry.sheet->version());
        if (entry.sheet->scopeId())
            m_scopeIds.push_back(*entry.sheet->scopeId());
    }
}

std::shared_ptr<const QNTFirstStyle> QNTStyleManager::firstStyle(const std::string& key) const
{
    checkFirstStyles();
    auto* found = m_firstStyles.find(key);
    return found ? *found : nullptr;
}

void QNTStyleManager::keepFirstStyle(std::string key, std::shared_ptr<const QNTFirstStyle> style) const
{
    // Checked before the insertion: a stale record left in place would make the next check throw
    // out the styling just kept.
    checkFirstStyles();
    m_firstStyles.insert(std::move(key), std::move(style));
}

std::shared_ptr<const QNTFirstStyle> QNTStyleManager::sheetStyle(std::string_view key) const
{
    checkFirstStyles();
    auto* found = m_sheetStyles.find(key);
    return found ? *found : nullptr;
}

void QNTStyleManager::keepSheetStyle(std::string key, std::shared_ptr<const QNTFirstStyle> style) const
{
    checkFirstStyles();
    ++m_firstStyleCounts.sheetPartsMade;
    m_sheetStyles.insert(std::move(key), std::move(style));
}

// The reference leads to the manager's own list, which is refilled when the sheets change, so it
// should not be held across such a change.
const std::vector<std::string>& QNTStyleManager::scopeIds() const
{
    checkFirstStyles();
    return m_scopeIds;
}

double QNTStyleManager::htmlFontSize(const QNTUnitContext* context) const
{
    checkFirstStyles();
    // The outer optional says whether the sheets were asked, the inner one whether they gave a
    // size. A page without such a rule is therefore not searched again on each call.
    if (!m_htmlFontSize) {
        // Asked without attributes, so only unscoped sheets can answer.
        QNTStyleDictionary html = styleForType("html", nullptr, {});
        const std::string* found = QNTStyle::find(html, "fontSize");
        m_htmlFontSize = found ? std::optional<std::string>(*found) : std::nullopt;
    }
    if (!*m_htmlFontSize)
        return 16;
    // The text is kept rather than a number, because converting it depends on the caller's
    // context. A root size in "rem" cannot be measured against itself and counts from 16, so
    // "1.25rem" gives 20.
    const std::string& size = **m_htmlFontSize;
    if (size.ends_with("rem"))
        return QNTConvert::number(size) * 16;
    return QNTConvert::convertValue(size, context).value;
}
