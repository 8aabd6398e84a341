/*
 * Turns an opener's attribute dictionary into typed entries, key by key and independently of each
 * other. The helpers differ in how they treat an entry of the wrong kind: flagOf() and textOf()
 * keep it as present without a value, while kindOf() reports it as absent. Code that adds a key
 * must choose between these two readings.
 */
#include "XQEngine/bridge/XQPageAttributes.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"

namespace {

// Null and missing both come back as nullptr, so callers need a single check.
const base::Value* presentEntry(const base::Value& attribute, std::string_view key)
{
    const base::Value* entry = objectForKey(attribute, key);
    return entry && !entry->is_null() ? entry : nullptr;
}

XQPageAttributes::Flag flagOf(const base::Value& attribute, std::string_view key)
{
    const base::Value* entry = presentEntry(attribute, key);
    if (!entry)
        return std::nullopt;
    // Read twice with opposite defaults: an entry that reads as a boolean gives the same answer.
    bool asTrue = boolValueOf(*entry, true);
    bool asFalse = boolValueOf(*entry, false);
    // The result must be a std::optional<bool>, not std::nullopt, so that the outer optional is
    // set even when the inner one is empty. An unreadable entry echoes the defaults, true and
    // false, which differ and give present without a value; a readable false gives false twice and
    // is kept.
    return asTrue == asFalse ? std::optional<bool>(asTrue) : std::optional<bool>();
}

XQPageAttributes::Text textOf(const base::Value& attribute, std::string_view key)
{
    const base::Value* entry = presentEntry(attribute, key);
    if (!entry)
        return std::nullopt;
    return stringValueForKey(attribute, key);
}

// The kind test is passed as a member function pointer. Null fails an is_object test by itself, so
// no separate null check is made.
std::optional<base::Value> kindOf(
    const base::Value& attribute, std::string_view key, bool (base::Value::*is)() const)
{
    const base::Value* entry = objectForKey(attribute, key);
    if (!entry || !(entry->*is)())
        return std::nullopt;
    return *entry;
}

} // namespace

XQPageAttributes XQPageAttributes::parse(const base::Value& attribute)
{
    XQPageAttributes parsed;
    parsed.name = stringValueForKey(attribute, "name");
    // The "" default makes a missing url an empty text, since this field is not optional.
    parsed.url = stringByTrimmingWhitespaceAndNewlines(stringValueForKey(attribute, "url", ""));
    // Only a real string is taken: a number here leaves data absent rather than becoming text.
    if (const base::Value* data = objectForKey(attribute, "data"); data && data->is_string())
        parsed.data = data->get<std::string>();
    parsed.headers = kindOf(attribute, "headers", &base::Value::is_object);
    if (const base::Value* param = objectForKey(attribute, "pageParam");
        param && (param->is_object() || param->is_array()))
        parsed.pageParam = *param;
    parsed.historyGestureEnabled = flagOf(attribute, "historyGestureEnabled");
    parsed.allowsLinkPreview = flagOf(attribute, "allowsLinkPreview");
    parsed.progress = kindOf(attribute, "progress", &base::Value::is_object);
    parsed.showProgress = flagOf(attribute, "showProgress");
    parsed.reload = flagOf(attribute, "reload");
    parsed.customRefreshHeader = stringValueForKey(attribute, "customRefreshHeader");
    parsed.defaultRefreshHeader = stringValueForKey(attribute, "defaultRefreshHeader");
    parsed.animation = kindOf(attribute, "animation", &base::Value::is_object);
    parsed.dragAndDrop = flagOf(attribute, "dragAndDrop");

    parsed.opaque = flagOf(attribute, "opaque");
    parsed.bounces = flagOf(attribute, "bounces");
    parsed.bgColor = textOf(attribute, "bgColor");
    parsed.scrollToTop = flagOf(attribute, "scrollToTop");
    parsed.scrollEnabled = flagOf(attribute, "scrollEnabled");
    parsed.vScrollBarEnabled = flagOf(attribute, "vScrollBarEnabled");
    parsed.hScrollBarEnabled = flagOf(attribute, "hScrollBarEnabled");
    parsed.scaleEnabled = flagOf(attribute, "scaleEnabled");
    parsed.allowEdit = flagOf(attribute, "allowEdit");
    parsed.softInputMode = textOf(attribute, "softInputMode");
    // Without this guard the empty array default would make a missing or null key look like a
    // present entry with no modes.
    if (presentEntry(attribute, "softInputDismissMode"))
        parsed.softInputDismissMode
            = stringArrayValueForKey(attribute, "softInputDismissMode", base::Value::array());
    parsed.softInputBarEnabled = flagOf(attribute, "softInputBarEnabled");
    parsed.hidden = flagOf(attribute, "hidden");
    parsed.rect = kindOf(attribute, "rect", &base::Value::is_object);
    return parsed;
}
