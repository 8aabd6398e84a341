/*
 * Moves page data between structured values and URL text, and response bytes into UTF-8. To build
 * a URL, joinURL asks queryWithBody for the query, which walks the body or the values through the
 * recursive addKey and joins the pairs it collects. Decoding first settles on a character set that
 * iconv can open and then makes at most two attempts. The content test and the cookie and query
 * readers stand alone. Failures come back as an empty optional or, in joinURL, as the URL that was
 * passed in.
 */
#include "XQEngine/network/XQAjaxHelper.h"

#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"

#include <glib.h>

namespace {

// The separator goes only between parts: "a" and "b" with "&" give "a&b", and an empty list gives
// empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index)
            text += separator;
        text += parts[index];
    }
    return text;
}

// Empty pieces are kept, so "a;;b" gives "a", "" and "b". Empty text gives one empty piece, so the
// result always has at least one element.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Matches only the hyphenated spelling, in any letter case; "UTF8" takes the iconv route in decode
// instead.
bool isUTF8Name(std::string_view name)
{
    return lowercaseString(name) == "utf-8";
}

// The character sets that iconv can decode stand for the ones the platform knows by IANA name.
bool isKnownCharset(const std::string& name)
{
    if (name.empty())
        return false;
    // The converter is opened only to learn whether the name is known. Failure is the value -1,
    // not null, and an opened converter has to be closed again.
    GIConv converter = g_iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<GIConv>(-1))
        return false;
    g_iconv_close(converter);
    return true;
}

// Strict in both branches: one invalid byte sequence fails the whole text instead of giving a
// partial result, and responseStringWithData needs that failure to move on to its second attempt.
std::optional<std::string> decode(std::span<const uint8_t> data, const std::string& charset)
{
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (isUTF8Name(charset)) {
        if (!isValidUTF8(bytes))
            return std::nullopt;
        return std::string(bytes);
    }
    gsize written = 0;
    GError* error = nullptr;
    // The length goes in and comes out explicitly, because the bytes need not end in a NUL and may
    // contain one. The returned buffer belongs to this function until g_free.
    gchar* converted = g_convert(
        bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), nullptr, &written, &error);
    if (!converted) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string text(converted, written);
    g_free(converted);
    return text;
}

} // namespace

// The key grows with each level of recursion, and a pair is written only at a value that is no
// container. Key "list" with [{"id": 1}, "x"] recurses to "list[0][id]" and "list[]". An empty
// dictionary or array adds no pair.
void XQAjaxHelper::addKey(std::string_view key, const base::Value& value, std::vector<std::string>& pairs)
{
    if (value.is_object()) {
        for (const auto& [name, entry] : value.items())
            addKey(std::string(key) + "[" + name + "]", entry, pairs);
        return;
    }
    if (value.is_array()) {
        for (size_t index = 0; index < value.size(); ++index) {
            const auto& element = value[index];
            // A container needs its index: under a bare "list[]" the fields of two dictionary
            // elements could not be told apart.
            if (element.is_object() || element.is_array())
                addKey(std::string(key) + "[" + std::to_string(index) + "]", element, pairs);
            else
                addKey(std::string(key) + "[]", element, pairs);
        }
        return;
    }
    pairs.push_back(
        encodeURIComponent(key) + "=" + encodeURIComponent(XQValueConversion::description(value)));
}

std::optional<std::string> XQAjaxHelper::queryWithBody(const base::Value& body, const base::Value& values)
{
    auto pairsOf = [](const base::Value& dictionary) -> std::optional<std::string> {
        std::vector<std::string> pairs;
        for (const auto& [name, entry] : dictionary.items())
            addKey(name, entry, pairs);
        if (pairs.empty())
            return std::nullopt;
        return joined(pairs, "&");
    };
    // A body that is present decides alone, even when it yields nothing: an empty dictionary as
    // body with values {"a": 1} gives no query.
    if (!body.is_null()) {
        if (body.is_object())
            return pairsOf(body);
        if (body.is_string())
            return encodeURIComponent(body.get_ref<const std::string&>());
        return std::nullopt;
    }
    if (values.is_object() && !values.empty())
        return pairsOf(values);
    return std::nullopt;
}

// Works on the text, so the parts of the URL before the query stay as they were written. For a URL
// ending in "/p?x=1#top" and the values {"a": 2}, the four characters "#top" are cut, "&a=2" is
// added and "#top" is put back.
std::string XQAjaxHelper::joinURL(std::string_view url, const base::Value& body, const base::Value& values)
{
    auto query = queryWithBody(body, values);
    if (!query)
        return std::string(url);
    auto reference = XQURLReference::parse(url);
    if (!reference)
        return std::string(url);
    std::string text(url);
    if (reference->fragment())
        text.resize(text.size() - reference->fragment()->size() - 1);
    text += (reference->query() ? "&" : "?") + *query;
    // The joined text must parse as well, otherwise the caller gets the original URL, fragment
    // included.
    if (!XQURLReference::parse(text))
        return std::string(url);
    if (reference->fragment())
        text += "#" + *reference->fragment();
    return text;
}

std::optional<std::string> XQAjaxHelper::responseStringWithData(
    std::span<const uint8_t> data, const std::optional<std::string>& charset)
{
    if (data.empty())
        return std::nullopt;
    std::string name = charset.value_or("utf-8");
    std::string encoding = isKnownCharset(name) ? name : "utf-8";
    if (auto text = decode(data, encoding))
        return text;
    // The choice goes by the name that was asked for, so GBK is tried only when the caller named
    // UTF-8 or gave no character set.
    return decode(data, isUTF8Name(name) ? "gbk" : "utf-8");
}

bool XQAjaxHelper::dataIsValid(const base::Value& object)
{
    if (object.is_null())
        return true;
    std::string text;
    // Writing a container as JSON lets one search cover its keys and its nested values at any
    // depth.
    if (object.is_object() || object.is_array()) {
        auto json = xq_JSONString(object);
        if (!json)
            return true;
        text = std::move(*json);
    } else {
        text = XQValueConversion::description(object);
    }
    for (std::string_view marker : { "<script>", "function", "var " }) {
        if (text.find(marker) != std::string::npos)
            return false;
    }
    return true;
}

// Takes the header apart at semicolons, cleans the date parts, and puts it together again before
// splitting at commas. "a=1; expires=Mon, 05 GMT; path=/,b=2" becomes "a=1; expires=Mon 05 GMT;
// path=/" and "b=2".
std::optional<std::vector<std::string>> XQAjaxHelper::parseCookie(const base::Value& headers)
{
    if (!headers.is_object())
        return std::nullopt;
    const base::Value* header = nullptr;
    for (const auto& [name, value] : headers.items()) {
        if (lowercaseString(name) == "set-cookie") {
            header = &value;
            break;
        }
    }
    if (!header)
        return std::nullopt;
    auto parts = split(XQValueConversion::description(*header), ';');
    for (auto& part : parts) {
        if (part.find("Expires=") != std::string::npos || part.find("expires=") != std::string::npos)
            std::erase(part, ',');
    }
    return split(joined(parts, ";"), ',');
}

std::optional<base::Value> XQAjaxHelper::parseURLQueryObject(std::string_view url)
{
    auto reference = XQURLReference::parse(url);
    if (!reference || !reference->query())
        return std::nullopt;
    base::Value entries = queryParameters(*reference->query());
    // An empty dictionary is turned into nothing, so a returned value holds at least one entry.
    if (!entries.is_object() || entries.empty())
        return std::nullopt;
    return entries;
}
