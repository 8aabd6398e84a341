#pragma once

#include "native/core/QNTCompactAttributes.h"
#include "native/core/css/QNTLayoutStyle.h"
#include "native/core/css/QNTStyle.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTStyleManager;
class QNTStyleSheet;
struct QNTFirstStyle;

// Where one component's computed style comes from, level by level (default sheet < type <
// class < id < inline), and what to apply when its attributes, its control state or a late
// style element change it. The component owns one, passes its page's style manager and its
// attribute dictionary (scoped sheets look at it), and applies every style this answers with
// its own two passes (layout node, then view). An empty answer means "apply nothing". Only the
// keys of an answer are to be touched: a property that disappears comes back as an explicit
// reset (the lower levels' value, else the property's initial value, else the empty text).
class QNTStyleCascade {
public:
    // Control states; pseudo-classes "active", "disabled" and "focus".
    enum State : unsigned { Normal = 0, Active = 1, Disabled = 2, Focus = 4 };

    explicit QNTStyleCascade(std::string tag);

    const std::string& tag() const { return m_tag; }

    // The default sheet's rule for the tag, unless a component kind gives its own (valid until
    // the next call).
    const QNTStyleDictionary& defaultStyle() const;
    // `provider(owner)` answers the rule (a plain function and its owner: a cascade per
    // component of a page carries no closure).
    using DefaultStyleProvider = const QNTStyleDictionary& (*)(const void* owner);
    void setDefaultStyleProvider(DefaultStyleProvider provider, const void* owner)
    {
        m_defaultStyle = provider;
        m_defaultStyleOwner = owner;
    }
    // The default sheet's rule for the tag followed by ":active".
    const QNTStyleDictionary& defaultHoverStyle() const;

    // The levels above the default sheet, shared by the cascades styled alike until one of them
    // changes its own (copy on write).
    struct Levels {
        QNTStyleDictionary type;
        QNTStyleDictionary classes;
        std::vector<std::string> classList;
        QNTStyleDictionary id;
        QNTStyleDictionary inlineStyle;
    };

    // The first styling, when the view loads: the type level (looked up only here), the
    // class, id and inline levels from all the attributes, and the merged cascade to apply.
    // Cascades of the same tag and default rule given the same class, id and inline texts (and
    // the same scope attributes) share one answer, which the manager keeps while its sheets stay
    // as they are. An id counts only when a rule names it: unique ids no rule names share.
    std::shared_ptr<const QNTFirstStyle> loadSharedStyle(const QNTStyleManager& manager, const base::Value& attributes);
    // The same for attributes still compact: the kept answer when one is found (and no sheet is
    // scoped), else resolved from them made a dictionary for the purpose.
    std::shared_ptr<const QNTFirstStyle> loadSharedStyle(
        const QNTStyleManager& manager, const QNTCompactAttributes& attributes);
    QNTStyleDictionary loadStyle(const QNTStyleManager& manager, const base::Value& attributes);
    // The levels merged for the normal state.
    QNTStyleDictionary allStyles() const;
    // Attributes changed ("class", "id", "style" are read from `changed`; `attributes` holds all
    // of them, already updated): the levels that changed are replaced and the answer is the
    // style to apply: what the new levels set, valued by the whole cascade (an unchanged higher
    // level keeps its value), with resets for what the replaced levels set and the new ones do not.
    QNTStyleDictionary styleForChangedAttributes(
        const QNTStyleManager& manager, const base::Value& changed, const base::Value& attributes);

    unsigned state() const { return m_state; }
    // Stores the state and answers the style to apply: the pseudo-class rules of the new state
    // (the default sheet's active rule below "active"), or, back to normal, the normal values of
    // what the last state set.
    QNTStyleDictionary setState(
        unsigned state, const QNTStyleManager& manager, const base::Value& attributes);

    // Type, class and id rules for a pseudo-class ("active"); no inline style, no default sheet.
    QNTStyleDictionary styleForPseudo(
        std::string_view pseudo, const QNTStyleManager& manager, const base::Value& attributes) const;
    // The same for a pseudo-element ("backdrop": "dialog::backdrop"), over the default sheet's.
    QNTStyleDictionary styleForPseudoElement(
        std::string_view name, const QNTStyleManager& manager, const base::Value& attributes) const;
    // A style element whose rules arrived after the component was styled: its rules for the
    // component in its current state, to apply without changing any level.
    QNTStyleDictionary styleForLateSheet(const QNTStyleSheet& sheet, const base::Value& attributes) const;

    const QNTStyleDictionary& typeStyle() const { return levels().type; }
    const QNTStyleDictionary& classStyle() const { return levels().classes; }
    const std::vector<std::string>& classList() const { return levels().classList; }
    const QNTStyleDictionary& idStyle() const { return levels().id; }
    const QNTStyleDictionary& inlineStyle() const { return levels().inlineStyle; }
    const QNTStyleDictionary& lastStyle() const
    {
        static const QNTStyleDictionary none;
        return m_lastStyle ? *m_lastStyle : none;
    }

    // Inline style texts are parsed once while they stay among the inlineStyleCapacity used most
    // recently (on this thread): how many were found parsed and how many were parsed.
    static constexpr size_t inlineStyleCapacity = 1024;
    struct InlineStyleCounts {
        uint64_t hits = 0;
        uint64_t parsed = 0;
    };
    static InlineStyleCounts inlineStyleCounts();

    // The value a property returns to: its value in the normal cascade, else its initial value,
    // else the empty text.
    static std::string resetValue(const QNTStyleDictionary& all, const std::string& property);
    // Into `into`, what applying a property's value in the normal cascade `all` takes: its
    // value (its reset value when `all` has none), or, when a shorthand in `all` replaced it,
    // that shorthand's; and the longhands of either that `all` gives beside them, which win
    // over their shorthand.
    static void addCascadedValue(const QNTStyleDictionary& all, std::string_view property, QNTStyleDictionary& into);

private:
    // Replaces the class, id and inline levels `changed` gives (false: it gives none, nothing
    // replaced); with `answer`, also makes styleForChangedAttributes' answer.
    // `withInline` false: the inline level is left as it is (a first styling's sheet part).
    bool replaceLevels(const QNTStyleManager& manager, const base::Value& changed,
        const base::Value& attributes, QNTStyleDictionary* answer, bool withInline = true);
    std::string pseudoOfState() const;
    static std::string idOf(const base::Value& attributes);
    // The levels, copied first when another cascade shares them.
    Levels& ownLevels();
    // The levels as they stand (those of the first styling taken, put together on first use).
    const Levels& levels() const;
    // Takes the levels of a first styling.
    void takeLevels(const std::shared_ptr<const QNTFirstStyle>& first);
    static QNTStyleDictionary merged(const QNTStyleDictionary& defaults, const Levels& levels);
    // What identifies a first styling's answer, into `key`; false when it cannot be shared (an
    // inline style given as a dictionary). The key begins with what identifies its sheet part
    // (everything but the inline text), `sheetLength` characters long.
    // `levels`: the "class", "id" and "style" values as the attributes give them; `attributes`
    // (looked up for the scopes of scoped sheets) may be null only while no sheet is scoped.
    struct LevelTexts {
        enum State : unsigned char { Absent, Text, Other };
        State state[3] = { Absent, Absent, Absent };
        std::string_view text[3];
        // Notes one attribute: a level's text, or (no text) a level given something else; other
        // names are passed over.
        void take(std::string_view name, std::optional<std::string_view> value);
    };
    bool firstStyleKey(const QNTStyleManager& manager, const LevelTexts& levels, const base::Value* attributes,
        const QNTStyleDictionary& defaults, std::string& key, size_t& sheetLength) const;
    bool firstStyleKey(const QNTStyleManager& manager, const base::Value& attributes,
        const QNTStyleDictionary& defaults, std::string& key, size_t& sheetLength) const;
    // The first styling's sheet part (default rule, type, class and id levels), shared by the
    // components of that key whatever their inline texts.
    std::shared_ptr<const QNTFirstStyle> sheetPart(const QNTStyleManager& manager, const base::Value& attributes,
        const QNTStyleDictionary& defaults, std::string_view key);
    // A new combination of a sheet part and an inline text, kept under `key`: the inline part
    // alone when the text declares nothing.
    std::shared_ptr<const QNTFirstStyle> keepCombination(const QNTStyleManager& manager,
        std::shared_ptr<const QNTFirstStyle> sheet, std::string_view text, const std::string& key);

    std::string m_tag;
    DefaultStyleProvider m_defaultStyle = nullptr;
    const void* m_defaultStyleOwner = nullptr;
    // Null while the levels are still those of m_levelsOf, a first styling that puts its levels
    // together only when they are asked for.
    mutable std::shared_ptr<const Levels> m_levels;
    mutable std::shared_ptr<const QNTFirstStyle> m_levelsOf;
    // What the state set last (made when a state sets something).
    std::unique_ptr<QNTStyleDictionary> m_lastStyle;
    unsigned m_state = Normal;
};

// A first styling's answer: the levels, the merged cascade and, made on first use, the layout
// half compiled for one unit context (the page's size and root font size).
struct QNTFirstStyle {
    // The levels. A styling made of a sheet part and an inline part (below) has none until they
    // are asked for: most components never change their levels, so they are put together (the
    // sheet part's with the inline text) only for a cascade that reads or changes them.
    const std::shared_ptr<const QNTStyleCascade::Levels>& levels() const;
    void setLevels(std::shared_ptr<const QNTStyleCascade::Levels> levels) { m_levels = std::move(levels); }
    // The merged cascade. A styling made of a sheet part and an inline part (below) puts it
    // together on first use: a plain view whose style reaches neither its view nor the layout
    // calls the compiled half leaves out never asks (see anyOf).
    const QNTStyleDictionary& all() const;
    void setAll(QNTStyleDictionary all)
    {
        m_all = std::move(all);
        m_allMade = true;
    }
    // Whether the merged cascade is empty, answered without putting it together (a styling of
    // two parts has a non-empty inline part).
    bool empty() const { return (sheetPart && inlinePart && !m_allMade) ? inlinePart->all().empty() : m_all.empty(); }
    // Whether `test` holds for the merged cascade, where `test` looks for families of names (a
    // shorthand in the family of its longhands, as "border" of "borderTopWidth"): a styling of two
    // parts asks them, without putting the cascade together, since the cascade keeps every family
    // its parts have.
    bool anyOf(bool (*test)(const QNTStyleDictionary&)) const
    {
        if (sheetPart && inlinePart && !m_allMade)
            return test(sheetPart->all()) || test(inlinePart->all());
        return test(all());
    }
    // Whether the merged cascade holds a property the view side of a component reads, and one
    // its layout side sets itself, beside the compiled half (each worked out once, by the
    // component side, for every component sharing this styling).
    mutable std::optional<bool> reachesView;
    mutable std::optional<bool> setsComponentLayout;

    struct CompiledLayout {
        QNTUnitContext::Values context;
        QNTLayoutStyle::Compiled layout;
        // Whether there was a context, and whether compiling asked it for a value (a length in
        // page or root-font units): one that did not holds for every context.
        bool withContext = false, asked = false;
    };
    // The layout half for the context (compiled again when the context it read differs from the
    // last).
    const QNTLayoutStyle::Compiled& compiledLayout(const QNTUnitContext* context) const;

    // A styling made of a sheet part and a parsed inline text (`all()` is the inline one cascaded
    // over the sheet one): its layout half is the inline part's laid over the sheet part's, each
    // compiled once for every styling that shares it.
    std::shared_ptr<const QNTFirstStyle> sheetPart, inlinePart;

private:
    mutable QNTStyleDictionary m_all;
    mutable bool m_allMade = false;
    mutable std::shared_ptr<const QNTStyleCascade::Levels> m_levels;
    mutable std::optional<CompiledLayout> m_compiled;
};
