#include "native/core/css/QNTStyleCascade.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "native/core/QNTCompactAttributes.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTLRUCache.h"
#include "native/core/css/QNTStyleManager.h"
#include "native/core/css/QNTStyleSheet.h"

#include <iterator>
#include <unordered_map>

namespace {

const std::shared_ptr<const QNTStyleCascade::Levels>& noLevels()
{
    static const std::shared_ptr<const QNTStyleCascade::Levels> none = std::make_shared<QNTStyleCascade::Levels>();
    return none;
}

} // namespace

QNTStyleCascade::QNTStyleCascade(std::string tag)
    : m_tag(std::move(tag))
    , m_levels(noLevels())
{
}

QNTStyleCascade::Levels& QNTStyleCascade::ownLevels()
{
    levels();
    // Made here (not const), and held by this cascade alone: nothing else sees the change.
    if (m_levels.use_count() != 1)
        m_levels = std::make_shared<Levels>(*m_levels);
    return const_cast<Levels&>(*m_levels);
}

const QNTStyleCascade::Levels& QNTStyleCascade::levels() const
{
    if (!m_levels) {
        m_levels = m_levelsOf ? m_levelsOf->levels() : noLevels();
        m_levelsOf.reset();
    }
    return *m_levels;
}

void QNTStyleCascade::takeLevels(const std::shared_ptr<const QNTFirstStyle>& first)
{
    m_levels.reset();
    m_levelsOf = first;
}

const std::shared_ptr<const QNTStyleCascade::Levels>& QNTFirstStyle::levels() const
{
    if (!m_levels && sheetPart && inlinePart) {
        auto made = std::make_shared<QNTStyleCascade::Levels>(*sheetPart->levels());
        made->inlineStyle = inlinePart->all();
        m_levels = std::move(made);
    }
    if (!m_levels)
        m_levels = noLevels();
    return m_levels;
}

const QNTStyleDictionary& QNTFirstStyle::all() const
{
    if (!m_allMade) {
        if (sheetPart && inlinePart) {
            m_all = sheetPart->all();
            QNTStyle::cascade(m_all, inlinePart->all());
        }
        m_allMade = true;
    }
    return m_all;
}

namespace {

bool containsAny(const QNTStyleDictionary& style, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names) {
        if (style.contains(name))
            return true;
    }
    return false;
}

// What QNTLayoutStyle::compile gives for `all`, the inline declarations `upper` cascaded over the
// sheet's `lower`, from the two compiled apart: a property of the inline part replaces the sheet's.
// The cascade has already removed the longhands an inline shorthand covers, so a shorthand's
// whole group ("flexFlow": direction and wrap; "margin", "padding": their four edges, all set by
// the shorthand) comes from the inline part; only inline flex longhands over a sheet "flex" mix
// the two, and are compiled from `all`.
QNTLayoutStyle::Compiled laidOver(const QNTLayoutStyle::Compiled& lower, const QNTLayoutStyle::Compiled& upper,
    const QNTStyleDictionary& lowerStyle, const QNTStyleDictionary& upperStyle, const QNTFirstStyle& whole,
    const QNTUnitContext* context)
{
    // A field added to the compiled style needs its rule here.
    static_assert(sizeof(QNTLayoutStyle::Compiled) == 432, "QNTLayoutStyle::Compiled changed: lay the new field over");
    QNTLayoutStyle::Compiled out = lower;
    auto over = [](auto& into, const auto& from) {
        if (from)
            into = from;
    };
    over(out.overflow, upper.overflow);
    over(out.direction, upper.direction);
    if (upperStyle.contains("flexFlow")) {
        out.flexDirection = upper.flexDirection;
        out.flexWrap = upper.flexWrap;
    } else {
        over(out.flexDirection, upper.flexDirection);
        over(out.flexWrap, upper.flexWrap);
    }
    over(out.justifyContent, upper.justifyContent);
    over(out.alignItems, upper.alignItems);
    over(out.alignContent, upper.alignContent);
    over(out.alignSelf, upper.alignSelf);
    bool upperLonghands = containsAny(upperStyle, { "flexGrow", "flexShrink", "flexBasis" });
    if (upperStyle.contains("flex")
        || (upperLonghands && !containsAny(lowerStyle, { "flex", "flexGrow", "flexShrink", "flexBasis" })))
        out.flex = upper.flex;
    else if (upperLonghands)
        out.flex = QNTLayoutStyle::flexValues(whole.all(), context);
    if (upper.positionType) {
        out.positionType = upper.positionType;
        out.positionSticky = upper.positionSticky;
    }
    over(out.displayNone, upper.displayNone);
    for (int i = 0; i < 4; ++i) {
        if (upper.offsets[i]) {
            out.offsets[i] = upper.offsets[i];
            out.stickyOffsets[i] = upper.stickyOffsets[i];
        }
        over(out.paddings[i], upper.paddings[i]);
        over(out.margins[i], upper.margins[i]);
    }
    for (int i = 0; i < 6; ++i)
        over(out.sizes[i], upper.sizes[i]);
    return out;
}

} // namespace

namespace {

// A context that remembers whether it was asked for anything.
class AskedContext final : public QNTUnitContext {
public:
    explicit AskedContext(const QNTUnitContext& context) : m_context(context) { }
    double pageWidth() const override { return asked(m_context.pageWidth()); }
    double pageHeight() const override { return asked(m_context.pageHeight()); }
    double htmlFontSize() const override { return asked(m_context.htmlFontSize()); }
    Values values() const override
    {
        m_asked = true;
        return m_context.values();
    }
    bool wasAsked() const { return m_asked; }

private:
    double asked(double value) const
    {
        m_asked = true;
        return value;
    }
    const QNTUnitContext& m_context;
    mutable bool m_asked = false;
};

} // namespace

const QNTLayoutStyle::Compiled& QNTFirstStyle::compiledLayout(const QNTUnitContext* context) const
{
    bool withContext = context != nullptr;
    // (Only a compile that asked has a context: the values are read only for one that asked, so
    // that a part compiled through a combination's context does not make the combination ask.)
    if (m_compiled && m_compiled->withContext == withContext
        && (!m_compiled->asked || m_compiled->context == context->values()))
        return m_compiled->layout;
    std::optional<AskedContext> asking;
    if (context)
        asking.emplace(*context);
    const QNTUnitContext* reading = asking ? &*asking : nullptr;
    QNTLayoutStyle::Compiled layout = sheetPart && inlinePart
        ? laidOver(sheetPart->compiledLayout(reading), inlinePart->compiledLayout(reading), sheetPart->all(),
              inlinePart->all(), *this, reading)
        : QNTLayoutStyle::compile(all(), reading);
    bool asked = asking && asking->wasAsked();
    m_compiled = CompiledLayout { asked ? context->values() : QNTUnitContext::Values {}, std::move(layout),
        withContext, asked };
    return m_compiled->layout;
}

const QNTStyleDictionary& QNTStyleCascade::defaultStyle() const
{
    if (m_defaultStyle)
        return m_defaultStyle(m_defaultStyleOwner);
    return *QNTStyleManager::defaultCssRulesForTag(m_tag).normal;
}

const QNTStyleDictionary& QNTStyleCascade::defaultHoverStyle() const
{
    return *QNTStyleManager::defaultCssRulesForTag(m_tag).active;
}

std::string QNTStyleCascade::idOf(const base::Value& attributes)
{
    return stringValueForKey(attributes, "id", "");
}

namespace {

thread_local QNTStyleCascade::InlineStyleCounts inlineCounts;

// Inline style texts parsed before: pages give many components the same text. Bounded in entries
// (the least recently used goes first) and in the length of a text kept; one table per thread,
// as the cascade has no lock. A parsed text is kept as a styling of its own (`all` the parsed
// declarations), so that its layout half is compiled once too.
std::shared_ptr<const QNTFirstStyle> parsedInlineStyle(std::string_view text)
{
    constexpr size_t maxTextLength = 512;
    thread_local QNTLRUCache<std::shared_ptr<const QNTFirstStyle>> parsed(QNTStyleCascade::inlineStyleCapacity);
    auto parse = [&text] {
        auto made = std::make_shared<QNTFirstStyle>();
        made->setAll(QNTCSSParser::parseInlineStyle(text));
        return made;
    };
    if (text.size() > maxTextLength)
        return parse();
    if (auto* found = parsed.find(text)) {
        ++inlineCounts.hits;
        return *found;
    }
    ++inlineCounts.parsed;
    return parsed.insert(std::string(text), parse());
}

} // namespace

namespace {

void appendKeyPart(std::string& key, std::string_view part)
{
    key += part;
    key += '\0';
}

} // namespace

bool QNTStyleCascade::firstStyleKey(const QNTStyleManager& manager, const LevelTexts& levels,
    const base::Value* attributes, const QNTStyleDictionary& defaults, std::string& key, size_t& sheetLength) const
{
    key.clear();
    appendKeyPart(key, m_tag);
    if (&defaults == QNTStyleManager::defaultCssRulesForTag(m_tag).normal) {
        // The tag's rule of the built-in sheet, which the tag names (kept for the process).
        key += '\2';
    } else {
        for (const auto& [name, value] : defaults) {
            appendKeyPart(key, name);
            appendKeyPart(key, value);
        }
    }
    constexpr size_t idLevel = 1, inlineLevel = 2;
    key += '\1';
    // The inline text last: what comes before it identifies the sheet part.
    for (size_t i = 0; i < 3; ++i) {
        if (i == inlineLevel) {
            // A scoped sheet answers only components holding its scope attribute.
            for (const auto& scope : manager.scopeIds())
                key += attributes && attributes->is_object() && attributes->contains(scope) ? '1' : '0';
            sheetLength = key.size();
        }
        if (levels.state[i] == LevelTexts::Absent) {
            key += '-';
            continue;
        }
        if (levels.state[i] == LevelTexts::Other)
            return false;
        std::string_view text = levels.text[i];
        // An id no rule names gives no level: components differing only in such ids style alike.
        if (i == idLevel && (text.empty() || !manager.hasRulesForId(text, attributes))) {
            key += '-';
            continue;
        }
        key += '+';
        appendKeyPart(key, text);
    }
    return true;
}

namespace {

// The names of the levels' texts, in LevelTexts' order, told apart by their length first.
constexpr std::string_view levelNames[] = { "class", "id", "style" };

int levelOf(std::string_view name)
{
    for (size_t i = 0; i < std::size(levelNames); ++i) {
        if (name.size() == levelNames[i].size() && name == levelNames[i])
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

void QNTStyleCascade::LevelTexts::take(std::string_view name, std::optional<std::string_view> value)
{
    int level = levelOf(name);
    if (level < 0)
        return;
    state[level] = value ? Text : Other;
    if (value)
        text[level] = *value;
}

bool QNTStyleCascade::firstStyleKey(const QNTStyleManager& manager, const base::Value& attributes,
    const QNTStyleDictionary& defaults, std::string& key, size_t& sheetLength) const
{
    // Found in one pass over the attributes (a component has few).
    LevelTexts levels;
    if (attributes.is_object()) {
        for (const auto& [name, value] : attributes.get_ref<const base::Value::object_t&>()) {
            levels.take(name,
                value.is_string() ? std::optional<std::string_view>(value.get_ref<const std::string&>())
                                  : std::nullopt);
        }
    }
    return firstStyleKey(manager, levels, &attributes, defaults, key, sheetLength);
}

std::shared_ptr<const QNTFirstStyle> QNTStyleCascade::loadSharedStyle(
    const QNTStyleManager& manager, const QNTCompactAttributes& attributes)
{
    if (manager.scopeIds().empty()) {
        LevelTexts levels;
        attributes.forEach([&levels](std::string_view name, const QNTCompactAttributes::Item& item) {
            levels.take(name, item.isString() ? std::optional<std::string_view>(item.text) : std::nullopt);
        });
        const QNTStyleDictionary& defaults = defaultStyle();
        thread_local std::string key;
        size_t sheetLength = 0;
        if (firstStyleKey(manager, levels, nullptr, defaults, key, sheetLength)) {
            if (auto kept = manager.firstStyle(key)) {
                manager.countFirstStyle(true);
                takeLevels(kept);
                return kept;
            }
            // A new combination of a sheet part resolved before and an inline text: no
            // dictionary is needed.
            constexpr size_t inlineLevel = 2;
            if (levels.state[inlineLevel] == LevelTexts::Text) {
                if (auto sheet = manager.sheetStyle(std::string_view(key).substr(0, sheetLength))) {
                    manager.countFirstStyle(false);
                    return keepCombination(manager, std::move(sheet), levels.text[inlineLevel], key);
                }
            }
        }
    }
    // Resolved from a dictionary of them (nothing of it is kept).
    return loadSharedStyle(manager, attributes.toValue());
}

std::shared_ptr<const QNTFirstStyle> QNTStyleCascade::sheetPart(const QNTStyleManager& manager,
    const base::Value& attributes, const QNTStyleDictionary& defaults, std::string_view key)
{
    if (auto kept = manager.sheetStyle(key))
        return kept;
    takeLevels(nullptr);
    ownLevels().type = manager.styleForType(m_tag, &attributes, {});
    replaceLevels(manager, attributes, attributes, nullptr, false);
    auto made = std::make_shared<QNTFirstStyle>();
    made->setLevels(m_levels);
    made->setAll(merged(defaults, *m_levels));
    manager.keepSheetStyle(std::string(key), made);
    return made;
}

std::shared_ptr<const QNTFirstStyle> QNTStyleCascade::loadSharedStyle(
    const QNTStyleManager& manager, const base::Value& attributes)
{
    const QNTStyleDictionary& defaults = defaultStyle();
    // Made in one buffer for every component: only a key kept needs its own copy.
    thread_local std::string key;
    size_t sheetLength = 0;
    bool shared = firstStyleKey(manager, attributes, defaults, key, sheetLength);
    if (shared) {
        if (auto kept = manager.firstStyle(key)) {
            manager.countFirstStyle(true);
            takeLevels(kept);
            return kept;
        }
    }
    manager.countFirstStyle(false);
    const base::Value* style = attributes.is_object() ? objectForKey(attributes, "style") : nullptr;
    if (shared && style && style->is_string()) {
        // A new combination of known parts (a page's few classes under its few inline texts):
        // the sheet part and the parsed text are each resolved once, and laid one over the other.
        auto sheet = sheetPart(manager, attributes, defaults, std::string_view(key).substr(0, sheetLength));
        return keepCombination(manager, std::move(sheet), style->get_ref<const std::string&>(), key);
    }
    takeLevels(nullptr);
    ownLevels().type = manager.styleForType(m_tag, &attributes, {});
    // Only the levels are wanted here: the merged cascade is the answer.
    replaceLevels(manager, attributes, attributes, nullptr);
    auto made = std::make_shared<QNTFirstStyle>();
    made->setLevels(m_levels);
    made->setAll(merged(defaults, *m_levels));
    if (shared)
        manager.keepFirstStyle(key, made);
    return made;
}

std::shared_ptr<const QNTFirstStyle> QNTStyleCascade::keepCombination(const QNTStyleManager& manager,
    std::shared_ptr<const QNTFirstStyle> sheet, std::string_view text, const std::string& key)
{
    auto inlinePart = parsedInlineStyle(text);
    std::shared_ptr<const QNTFirstStyle> answer = sheet;
    if (!inlinePart->all().empty()) {
        // Its levels and its merged cascade are put together when they are asked for.
        auto made = std::make_shared<QNTFirstStyle>();
        made->sheetPart = std::move(sheet);
        made->inlinePart = std::move(inlinePart);
        answer = std::move(made);
    }
    takeLevels(answer);
    manager.keepFirstStyle(key, answer);
    return answer;
}

QNTStyleDictionary QNTStyleCascade::loadStyle(const QNTStyleManager& manager, const base::Value& attributes)
{
    return loadSharedStyle(manager, attributes)->all();
}

QNTStyleDictionary QNTStyleCascade::merged(const QNTStyleDictionary& defaults, const Levels& levels)
{
    // Each level over the ones below it, lowest first.
    QNTStyleDictionary all = defaults;
    QNTStyle::cascade(all, levels.type);
    QNTStyle::cascade(all, levels.classes);
    QNTStyle::cascade(all, levels.id);
    QNTStyle::cascade(all, levels.inlineStyle);
    return all;
}

QNTStyleDictionary QNTStyleCascade::allStyles() const
{
    return merged(defaultStyle(), levels());
}

std::string QNTStyleCascade::resetValue(const QNTStyleDictionary& all, const std::string& property)
{
    if (const std::string* value = QNTStyle::find(all, property))
        return *value;
    if (const std::string* initial = QNTStyleManager::globalDefaultStyleForKey(property))
        return *initial;
    return {};
}

void QNTStyleCascade::addCascadedValue(
    const QNTStyleDictionary& all, std::string_view property, QNTStyleDictionary& into)
{
    if (const std::string* value = QNTStyle::find(all, property)) {
        into.insert_or_assign(std::string(property), *value);
    } else {
        std::string_view covering;
        for (std::string_view shorthand : QNTStyle::shorthandsOf(property)) {
            if (all.contains(shorthand)) {
                covering = shorthand;
                break;
            }
        }
        if (!covering.empty()) {
            addCascadedValue(all, covering, into);
            return;
        }
        into.insert_or_assign(std::string(property), resetValue(all, std::string(property)));
    }
    for (std::string_view longhand : QNTStyle::longhandsOf(property)) {
        if (const std::string* value = QNTStyle::find(all, longhand))
            into.insert_or_assign(std::string(longhand), *value);
    }
}

QNTStyleCascade::InlineStyleCounts QNTStyleCascade::inlineStyleCounts()
{
    return inlineCounts;
}

QNTStyleDictionary QNTStyleCascade::styleForChangedAttributes(
    const QNTStyleManager& manager, const base::Value& changed, const base::Value& attributes)
{
    QNTStyleDictionary answer;
    replaceLevels(manager, changed, attributes, &answer);
    return answer;
}

bool QNTStyleCascade::replaceLevels(const QNTStyleManager& manager, const base::Value& changed,
    const base::Value& attributes, QNTStyleDictionary* answer, bool withInline)
{
    std::vector<std::string> classNames;
    QNTStyleDictionary classStyle;
    std::string classValue = QNTString::trim(stringValueForKey(changed, "class", ""));
    if (!classValue.empty()) {
        classNames = QNTString::componentsSeparatedByWhitespaceString(classValue);
        classStyle = manager.styleForClasses(classNames, &attributes, {});
        if (answer)
            *answer = classStyle;
    }

    QNTStyleDictionary idStyle;
    std::string id = idOf(changed);
    if (!id.empty()) {
        idStyle = manager.styleForId(id, &attributes, {});
        if (answer)
            QNTStyle::cascade(*answer, idStyle);
    }

    QNTStyleDictionary inlineStyle;
    if (const base::Value* style = withInline ? objectForKey(changed, "style") : nullptr) {
        if (style->is_object())
            inlineStyle = QNTStyle::fromValue(*style);
        else if (style->is_string())
            inlineStyle = parsedInlineStyle(style->get_ref<const std::string&>())->all();
        else
            inlineStyle = QNTCSSParser::parseInlineStyle(stringValueOf(*style, ""));
        if (answer)
            QNTStyle::cascade(*answer, inlineStyle);
    }

    bool foundClasses = !classNames.empty();
    bool foundId = !idStyle.empty();
    bool foundInline = !inlineStyle.empty();
    if (!foundClasses && !foundId && !foundInline) {
        if (answer)
            answer->clear();
        return false;
    }

    bool keepOld
        = answer && (!levels().classes.empty() || !levels().id.empty() || !levels().inlineStyle.empty());
    QNTStyleDictionary old;
    Levels& levels = ownLevels();
    if (foundClasses) {
        if (keepOld)
            QNTStyle::merge(old, levels.classes);
        levels.classList = std::move(classNames);
        levels.classes = std::move(classStyle);
    }
    if (foundId) {
        if (keepOld)
            QNTStyle::merge(old, levels.id);
        levels.id = std::move(idStyle);
    }
    if (foundInline) {
        if (keepOld)
            QNTStyle::merge(old, levels.inlineStyle);
        levels.inlineStyle = std::move(inlineStyle);
    }
    if (answer) {
        // The changed levels' values go through the whole cascade: a level above them that did
        // not change (an inline width over a new class's width) keeps its value.
        // Per longhand: a shorthand of a higher level that replaced a property answers for it.
        QNTStyleDictionary all = allStyles();
        QNTStyleDictionary resolved;
        for (auto& [property, value] : *answer)
            addCascadedValue(all, property, resolved);
        for (auto& [property, value] : old) {
            if (!answer->contains(property))
                addCascadedValue(all, property, resolved);
        }
        *answer = std::move(resolved);
    }
    return true;
}

namespace {

// Whether a level sets one of the shorthands of a longhand (a later setting of that longhand).
bool coversLonghand(const QNTStyleDictionary& level, std::string_view longhand)
{
    for (std::string_view shorthand : QNTStyle::shorthandsOf(longhand)) {
        if (level.contains(shorthand))
            return true;
    }
    return false;
}

// Into `style`, which `rules` were just laid over: the longhands of a shorthand of `rules` that
// a level of `above` (lowest first) gives later, so that they still win over it.
void keepLaterLonghands(const QNTStyleDictionary& rules,
    std::initializer_list<const QNTStyleDictionary*> above, QNTStyleDictionary& style)
{
    for (const auto& [name, value] : rules) {
        for (std::string_view longhand : QNTStyle::longhandsOf(name)) {
            if (rules.contains(longhand))
                continue;
            const std::string* later = nullptr;
            for (const QNTStyleDictionary* level : above) {
                if (const std::string* found = QNTStyle::find(*level, longhand))
                    later = found;
                else if (later && coversLonghand(*level, longhand))
                    later = nullptr;
            }
            if (later)
                style.insert_or_assign(std::string(longhand), *later);
        }
    }
}

} // namespace

QNTStyleDictionary QNTStyleCascade::setState(
    unsigned state, const QNTStyleManager& manager, const base::Value& attributes)
{
    if (state == m_state)
        return {};
    m_state = state;
    switch (state) {
    case Normal: {
        if (!m_lastStyle || m_lastStyle->empty())
            return {};
        QNTStyleDictionary all = allStyles();
        QNTStyleDictionary restore;
        for (auto& [property, value] : *m_lastStyle)
            addCascadedValue(all, property, restore);
        m_lastStyle.reset();
        return restore;
    }
    // A state's shorthand leaves the inline longhands declared after it (they win over every rule).
    case Active: {
        QNTStyleDictionary style = defaultHoverStyle();
        QNTStyle::cascade(style, styleForPseudo("active", manager, attributes));
        if (style.empty())
            return {};
        keepLaterLonghands(QNTStyleDictionary(style), { &levels().inlineStyle }, style);
        m_lastStyle = std::make_unique<QNTStyleDictionary>(style);
        return style;
    }
    case Disabled:
    case Focus: {
        QNTStyleDictionary style
            = styleForPseudo(state == Disabled ? "disabled" : "focus", manager, attributes);
        keepLaterLonghands(QNTStyleDictionary(style), { &levels().inlineStyle }, style);
        m_lastStyle = std::make_unique<QNTStyleDictionary>(std::move(style));
        return *m_lastStyle;
    }
    default:
        return {};
    }
}

QNTStyleDictionary QNTStyleCascade::styleForPseudo(
    std::string_view pseudo, const QNTStyleManager& manager, const base::Value& attributes) const
{
    QNTStyleDictionary style = manager.styleForType(m_tag, &attributes, pseudo);
    if (!classList().empty())
        QNTStyle::cascade(style, manager.styleForClasses(classList(), &attributes, pseudo));
    std::string id = idOf(attributes);
    if (!id.empty())
        QNTStyle::cascade(style, manager.styleForId(id, &attributes, pseudo));
    return style;
}

QNTStyleDictionary QNTStyleCascade::styleForPseudoElement(
    std::string_view name, const QNTStyleManager& manager, const base::Value& attributes) const
{
    std::string pseudo = ":" + std::string(name);
    QNTStyleDictionary style;
    if (const QNTStyleDictionary* rules = QNTStyleManager::defaultCssStyleForSelector(m_tag + ":" + pseudo))
        style = *rules;
    QNTStyle::cascade(style, styleForPseudo(pseudo, manager, attributes));
    return style;
}

std::string QNTStyleCascade::pseudoOfState() const
{
    switch (m_state) {
    case Focus:
        return "focus";
    case Disabled:
        return "disabled";
    case Active:
        return "active";
    default:
        return {};
    }
}

QNTStyleDictionary QNTStyleCascade::styleForLateSheet(
    const QNTStyleSheet& sheet, const base::Value& attributes) const
{
    std::string pseudo = pseudoOfState();
    const Levels& own = levels();
    QNTStyleDictionary style;
    // Each level of the sheet over the ones below it. A shorthand it sets replaces its longhands,
    // except those a higher level of the component gives (in the normal state): they were
    // declared later (an inline longhand over a class's shorthand) and still win.
    auto layOver
        = [&](const QNTStyleDictionary& rules, std::initializer_list<const QNTStyleDictionary*> above) {
              QNTStyle::cascade(style, rules);
              if (pseudo.empty())
                  keepLaterLonghands(rules, above, style);
          };
    layOver(QNTStyleManager::styleForType(m_tag, &attributes, pseudo, sheet),
        { &own.classes, &own.id, &own.inlineStyle });
    if (!classList().empty())
        layOver(QNTStyleManager::styleForClasses(classList(), &attributes, pseudo, sheet),
            { &own.id, &own.inlineStyle });
    std::string id = idOf(attributes);
    if (!id.empty())
        layOver(QNTStyleManager::styleForId(id, &attributes, pseudo, sheet), { &own.inlineStyle });
    return style;
}
