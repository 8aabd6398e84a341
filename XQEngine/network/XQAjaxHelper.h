#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The encodings around one request of a page: form data as a URL query with nested keys
// ("user[name]=Ann", "tags[]=a", "list[0][id]=1"), joining such a query onto a URL, decoding a
// body in the character set its response names, the safe-mode content test, the cookies of a
// "set-cookie" header and a URL's query as a dictionary. Stateless; any thread.
//
// A URL is its text here. A body or value that is "none" is the null value.
class XQAjaxHelper {
public:
    // Appends the encoded "name=value" pairs of `value` under `key` to `pairs`: a dictionary
    // entry by entry as "key[name]", an array element by element as "key[index]" (an element that
    // is itself a container) or "key[]", anything else as its description. The key is built
    // unencoded; name and value go through encodeURIComponent when a pair is written.
    static void addKey(std::string_view key, const base::Value& value, std::vector<std::string>& pairs);

    // The query for a request's data: a dictionary body as its pairs joined by "&", a text body as
    // one encoded part, any other body nothing; without a body, the values' pairs (the values are
    // ignored when a body is given). Nothing when there is nothing to encode.
    static std::optional<std::string> queryWithBody(const base::Value& body, const base::Value& values);

    // The URL with that query after its own ("&") or as its query ("?"), the fragment kept last;
    // the URL unchanged when there is no query or the URL does not parse.
    static std::string joinURL(std::string_view url, const base::Value& body, const base::Value& values);

    // The bytes decoded in the IANA character set (none: UTF-8; a name unknown here: UTF-8). When
    // that fails, once more as GBK when the set was UTF-8, else as UTF-8. Nothing for no bytes or
    // when the second attempt fails too.
    static std::optional<std::string> responseStringWithData(
        std::span<const uint8_t> data, const std::optional<std::string>& charset);

    // The safe-mode content test: false when the text of the object (a container's JSON text, a
    // text itself, anything else its description) contains "<script>", "function" or "var ",
    // case-sensitively and also inside longer words. Null passes.
    static bool dataIsValid(const base::Value& object);

    // The cookie texts of the "set-cookie" header (its name in any letter case), split at the
    // commas between cookies; the commas of "Expires=" dates are dropped first. Nothing without
    // the header.
    static std::optional<std::vector<std::string>> parseCookie(const base::Value& headers);

    // The URL's query as name to value, both unescaped; pairs without "=" are skipped and a later
    // name replaces an earlier one. Nothing when the URL has no query or no pair is left.
    static std::optional<base::Value> parseURLQueryObject(std::string_view url);
};
