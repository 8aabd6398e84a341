/*
 * Converts styles to and from dictionary values, lays one style over another, and answers which
 * properties a shorthand covers. The shorthand answers come from one table, built on first use and
 * kept in both directions: shorthand to longhands, and longhand back to shorthands. cascade and
 * declare ask longhandsOf before they insert, so that a newly set shorthand first drops the
 * longhands it overrides; merge skips that step and replaces by exact name alone. The two lookups
 * return references to static lists, so callers need not copy them.
 */
#include "native/core/css/QNTStyle.h"

#include "XQEngine/foundation/XQValueConversion.h"

#include <algorithm>
#include <unordered_map>

namespace QNTStyle {

QNTStyleDictionary fromValue(const base::Value& dict)
{
    QNTStyleDictionary style;
    if (!dict.is_object())
        return style;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        // Booleans take the number path below; null, arrays and nested objects match neither
        // branch and are dropped.
        if (it->is_string())
            style.insert_or_assign(it.key(), it->get<std::string>());
        else if (it->is_number() || it->is_boolean())
            style.insert_or_assign(it.key(), XQValueConversion::numberText(*it));
    }
    return style;
}

base::Value toValue(const QNTStyleDictionary& style)
{
    // Starts as an object so that an empty style still gives a dictionary. Numbers read by
    // fromValue come back as texts.
    base::Value dict = base::Value::object();
    for (auto& [name, value] : style)
        dict[name] = value;
    return dict;
}

QNTStyleRules rulesFromValue(const base::Value& sheet)
{
    QNTStyleRules rules;
    if (!sheet.is_object())
        return rules;
    for (auto it = sheet.begin(); it != sheet.end(); ++it) {
        // A selector whose declarations are all dropped still gets an entry, with an empty style.
        if (it->is_object())
            rules.insert_or_assign(it.key(), fromValue(*it));
    }
    return rules;
}

void merge(QNTStyleDictionary& into, const QNTStyleDictionary& from)
{
    if (into.empty()) {
        into = from;
        return;
    }
    for (auto& [name, value] : from)
        into.insert_or_assign(name, value);
}

namespace {

// Keys and parts are views of string literals, so the table owns no text and the views never
// dangle.
struct Shorthands {
    std::unordered_map<std::string_view, std::vector<std::string_view>> longhands;
    std::unordered_map<std::string_view, std::vector<std::string_view>> shorthands;
};

// The shorthands the style code reads, with the properties each one sets directly.
const Shorthands& shorthandTable()
{
    static const Shorthands table = [] {
        const std::pair<std::string_view, std::vector<std::string_view>> direct[] = {
            { "flexFlow", { "flexDirection", "flexWrap" } },
            { "flex", { "flexGrow", "flexShrink", "flexBasis" } },
            { "margin", { "marginTop", "marginRight", "marginBottom", "marginLeft" } },
            { "padding", { "paddingTop", "paddingRight", "paddingBottom", "paddingLeft" } },
            { "border", { "borderWidth", "borderStyle", "borderColor", "borderTop", "borderRight",
                            "borderBottom", "borderLeft" } },
            { "borderWidth", { "borderTopWidth", "borderRightWidth", "borderBottomWidth", "borderLeftWidth" } },
            { "borderStyle", { "borderTopStyle", "borderRightStyle", "borderBottomStyle", "borderLeftStyle" } },
            { "borderColor", { "borderTopColor", "borderRightColor", "borderBottomColor", "borderLeftColor" } },
            { "borderTop", { "borderTopWidth", "borderTopStyle", "borderTopColor" } },
            { "borderRight", { "borderRightWidth", "borderRightStyle", "borderRightColor" } },
            { "borderBottom", { "borderBottomWidth", "borderBottomStyle", "borderBottomColor" } },
            { "borderLeft", { "borderLeftWidth", "borderLeftStyle", "borderLeftColor" } },
            { "borderRadius", { "borderTopLeftRadius", "borderTopRightRadius", "borderBottomRightRadius",
                                  "borderBottomLeftRadius" } },
            { "background", { "backgroundColor", "backgroundImage", "backgroundPosition", "backgroundSize",
                                "backgroundRepeat", "backgroundOrigin", "backgroundClip" } },
            { "transition", { "transitionProperty", "transitionDuration", "transitionTimingFunction",
                                "transitionDelay" } },
        };
        std::unordered_map<std::string_view, std::vector<std::string_view>> directMap(
            std::begin(direct), std::end(direct));
        Shorthands made;
        // Nested shorthands (border: borderTop: borderTopWidth) expanded; every name listed once.
        for (const auto& [shorthand, parts] : directMap) {
            std::vector<std::string_view>& all = made.longhands[shorthand];
            std::vector<std::string_view> pending(parts.begin(), parts.end());
            // Breadth first: "border" queues its 7 direct parts, then the edge properties of each
            // nested shorthand, ending with 19 names. The nested shorthands stay in the list too,
            // so setting "border" also displaces a "borderTop".
            while (!pending.empty()) {
                std::string_view part = pending.front();
                pending.erase(pending.begin());
                // "borderTopWidth" is reached through both "borderWidth" and "borderTop"; the
                // second arrival is skipped.
                if (std::find(all.begin(), all.end(), part) != all.end())
                    continue;
                all.push_back(part);
                if (auto nested = directMap.find(part); nested != directMap.end())
                    pending.insert(pending.end(), nested->second.begin(), nested->second.end());
            }
        }
        // Inverted only once every list is complete, as the sort below compares their final sizes.
        for (const auto& [shorthand, all] : made.longhands) {
            for (std::string_view longhand : all)
                made.shorthands[longhand].push_back(shorthand);
        }
        // Innermost first: a shorthand setting fewer properties is nearer to the longhand.
        for (auto& [longhand, owners] : made.shorthands) {
            // For "borderTopWidth" the sizes are 3 ("borderTop"), 4 ("borderWidth") and 19
            // ("border"), which gives that order.
            std::sort(owners.begin(), owners.end(), [&](std::string_view a, std::string_view b) {
                return made.longhands.at(a).size() < made.longhands.at(b).size();
            });
        }
        return made;
    }();
    return table;
}

const std::vector<std::string_view>& none()
{
    static const std::vector<std::string_view> empty;
    return empty;
}

// Whether a name may be a shorthand of the table (all of them start with one of these letters).
bool mayBeShorthand(std::string_view name)
{
    // A cheap test that spares most other names a hash lookup. A shorthand added to the table with
    // another first letter needs that letter here, or longhandsOf will not find it.
    return !name.empty() && (name[0] == 'b' || name[0] == 'f' || name[0] == 'm' || name[0] == 'p' || name[0] == 't');
}

} // namespace

const std::vector<std::string_view>& longhandsOf(std::string_view shorthand)
{
    if (!mayBeShorthand(shorthand))
        return none();
    const auto& table = shorthandTable().longhands;
    auto found = table.find(shorthand);
    return found == table.end() ? none() : found->second;
}

// A nested shorthand counts as a longhand here: "borderTop" answers "border".
const std::vector<std::string_view>& shorthandsOf(std::string_view longhand)
{
    const auto& table = shorthandTable().shorthands;
    auto found = table.find(longhand);
    return found == table.end() ? none() : found->second;
}

void cascade(QNTStyleDictionary& into, const QNTStyleDictionary& from)
{
    if (into.empty()) {
        into = from;
        return;
    }
    for (auto& [name, value] : from) {
        for (std::string_view longhand : longhandsOf(name)) {
            // Entries arrive in name order, so "borderTopWidth" is laid before "borderWidth".
            // Without this test the shorthand would then erase the longhand that `from` gives
            // itself.
            if (!from.contains(longhand))
                if (auto covered = into.find(longhand); covered != into.end())
                    into.erase(covered);
        }
        // A longhand laid over a shorthand leaves the shorthand in place, so both can be present.
        into.insert_or_assign(name, value);
    }
}

void declare(QNTStyleDictionary& into, std::string name, std::string value)
{
    // Here call order decides: "marginTop" then "margin" leaves only "margin", while the reverse
    // keeps both.
    for (std::string_view longhand : longhandsOf(name)) {
        if (auto covered = into.find(longhand); covered != into.end())
            into.erase(covered);
    }
    into.insert_or_assign(std::move(name), std::move(value));
}

// The pointer refers into `style` itself and is valid only while that entry exists.
const std::string* find(const QNTStyleDictionary& style, std::string_view name)
{
    auto it = style.find(name);
    return it == style.end() ? nullptr : &it->second;
}

} // namespace QNTStyle
