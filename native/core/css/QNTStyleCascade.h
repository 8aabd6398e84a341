#pragma once

#include "native/core/css/QNTStyle.h"
#include "platform/base/Value.h"

#include <functional>
#include <string>
#include <vector>

class QNTStyleManager;
class QNTStyleSheet;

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

    // The default sheet's rule for the tag, unless a component kind gives its own.
    QNTStyleDictionary defaultStyle() const;
    void setDefaultStyleProvider(std::function<QNTStyleDictionary()> provider)
    {
        m_defaultStyle = std::move(provider);
    }
    // The default sheet's rule for the tag followed by ":active".
    QNTStyleDictionary defaultHoverStyle() const;

    // The first styling, when the view loads: the type level (looked up only here), the
    // class, id and inline levels from all the attributes, and the merged cascade to apply.
    QNTStyleDictionary loadStyle(const QNTStyleManager& manager, const base::Value& attributes);
    // The levels merged for the normal state.
    QNTStyleDictionary allStyles() const;
    // Attributes changed ("class", "id", "style" are read from `changed`; `attributes` holds all
    // of them, already updated): the levels that changed are replaced and the answer is the
    // style to apply, with resets for what the replaced levels set and the new ones do not.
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

    const QNTStyleDictionary& typeStyle() const { return m_typeStyle; }
    const QNTStyleDictionary& classStyle() const { return m_classStyle; }
    const std::vector<std::string>& classList() const { return m_classList; }
    const QNTStyleDictionary& idStyle() const { return m_idStyle; }
    const QNTStyleDictionary& inlineStyle() const { return m_inlineStyle; }
    const QNTStyleDictionary& lastStyle() const { return m_lastStyle; }

    // The value a property returns to: its value in the normal cascade, else its initial value,
    // else the empty text.
    static std::string resetValue(const QNTStyleDictionary& all, const std::string& property);

private:
    // Replaces the class, id and inline levels `changed` gives (false: it gives none, nothing
    // replaced); with `answer`, also makes styleForChangedAttributes' answer.
    bool replaceLevels(const QNTStyleManager& manager, const base::Value& changed,
        const base::Value& attributes, QNTStyleDictionary* answer);
    std::string pseudoOfState() const;
    static std::string idOf(const base::Value& attributes);

    std::string m_tag;
    std::function<QNTStyleDictionary()> m_defaultStyle;
    QNTStyleDictionary m_typeStyle;
    QNTStyleDictionary m_classStyle;
    std::vector<std::string> m_classList;
    QNTStyleDictionary m_idStyle;
    QNTStyleDictionary m_inlineStyle;
    QNTStyleDictionary m_lastStyle;
    unsigned m_state = Normal;
};
