/*
 * Repairs loosely written addresses and paths and encodes them until they pass one check,
 * isURLReference. A request address runs through toRequestUrl: validUrl swaps stale container
 * identifiers and completes bare hosts, a file scheme is put before paths, and
 * toRequestUrlWithEncodeOption encodes what does not pass yet. The check is repeated on each
 * encoded candidate, so a returned URL has passed it. Nothing is stored between calls; the current
 * identifiers are read from the sandbox and bundle paths each time.
 */
#include "XQEngine/foundation/XQURLUtils.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/ASCII.h"
#include "platform/base/Bundle.h"
#include "platform/base/Sandbox.h"

#include <algorithm>
#include <array>

namespace {

// The markers of the platform's container paths; the 36 characters after one are the
// container's identifier, which changes when the application is reinstalled or updated.
constexpr std::array<std::string_view, 3> containerMarkers = {
    "var/mobile/Containers/Data/Application/",
    "var/Containers/Bundle/Application/",
    "var/mobile/Containers/Bundle/Application/",
};
constexpr size_t containerIdentifierLength = 36;

bool isAlphanumeric(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c)
{
    return base::hexDigitValue(static_cast<unsigned char>(c));
}

bool isEscapeAt(std::string_view text, size_t i)
{
    return i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
}

template <class KeepUnescaped> std::string percentEncode(std::string_view text, KeepUnescaped keep)
{
    // Text that is not UTF-8 comes back unchanged and so still holds bytes of 0x80 or above, which
    // isURLReference then turns down.
    if (!isValidUTF8(text))
        return std::string(text);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The loop variable is unsigned because c >> 4 indexes the digit table; a negative char would
    // index outside it. A space, 0x20, becomes "%20", and the two bytes C3 A9 of one accented
    // letter become "%C3%A9".
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// The identifier (36 UTF-16 units) right after the marker in `path`.
std::optional<std::string> identifierAfterMarker(std::string_view path, std::string_view marker)
{
    size_t at = path.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t start = at + marker.size();
    std::string_view rest = path.substr(start);
    if (utf16Length(rest) < containerIdentifierLength)
        return std::nullopt;
    return std::string(rest.substr(0, advanceUTF16(rest, 0, containerIdentifierLength)));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    // The search goes on behind the inserted text, so a replacement that itself contains `from` is
    // not replaced again and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool isURLReference(std::string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7F)
            return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '{':
        case '}':
        case '|':
        case '\\':
        case '^':
        case '`':
            return false;
        case '%':
            if (!isEscapeAt(text, i))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

std::string encodeURI(std::string_view text)
{
    return percentEncode(text, [](unsigned char c) {
        return isAlphanumeric(c)
            || std::string_view("-_.!~*'();/?:@&=+$,").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string encodeURIComponent(std::string_view text)
{
    return percentEncode(text,
        [](unsigned char c) { return isAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '*'; });
}

std::string escapeURI(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // One malformed escape gives up the whole decoding: "%41%" comes back as it was, not as
        // "A%".
        if (!isEscapeAt(text, i))
            return std::string(text);
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    // Escapes are decoded byte by byte, so the encoding can only be judged at the end: "%C3%A9" is
    // one character, while "%C3" alone restores the input.
    if (!isValidUTF8(out))
        return std::string(text);
    return out;
}

base::Value queryParameters(std::string_view query)
{
    base::Value parameters = base::Value::object();
    // After the last pair `start` is size() + 1, so an empty query or a trailing "&" yields one
    // empty pair, which is skipped. "a=1&b&a=2" gives only a = "2".
    for (size_t start = 0; start <= query.size();) {
        size_t end = std::min(query.find('&', start), query.size());
        std::string_view pair = query.substr(start, end - start);
        // The split comes before the decoding, so an escaped "%26" or "%3D" stays part of its name
        // or value.
        if (size_t equals = pair.find('='); equals != std::string_view::npos)
            parameters[escapeURI(pair.substr(0, equals))] = escapeURI(pair.substr(equals + 1));
        start = end + 1;
    }
    return parameters;
}

std::optional<std::string> getAppIdentifyWithRangeString(std::string_view marker)
{
    if (auto identifier = identifierAfterMarker(base::Sandbox::current().documentsPath(), marker))
        return identifier;
    return identifierAfterMarker(base::Bundle::main().bundlePath(), marker);
}

std::string validUrl(std::string_view text)
{
    if (text.starts_with("/var/") || text.starts_with("var/") || text.starts_with("/private/")
        || text.starts_with("private/")) {
        std::string result(text);
        for (std::string_view marker : containerMarkers) {
            size_t at = text.find(marker);
            if (at == std::string_view::npos)
                continue;
            // Only a path that goes on after the identifier names something inside the container.
            std::string_view rest = text.substr(at + marker.size());
            if (utf16Length(rest) > containerIdentifierLength) {
                std::string stored(rest.substr(0, advanceUTF16(rest, 0, containerIdentifierLength)));
                // Every place where the old identifier stands is changed, not just the one after
                // the marker. Without a current identifier the stored path is kept.
                if (auto current = getAppIdentifyWithRangeString(marker))
                    replaceAll(result, stored, *current);
            }
            return result;
        }
        return result;
    }
    if (text.starts_with("www."))
        return "http://" + std::string(text);
    return std::string(text);
}

std::optional<std::string> toRequestUrlWithEncodeOption(std::string_view text, XQURLEncodeOption option)
{
    // With Yes even a valid text is encoded again, so its "%20" becomes "%2520".
    if ((option == XQURLEncodeOption::Absent || option == XQURLEncodeOption::No) && isURLReference(text))
        return std::string(text);

    std::string_view rest = text;
    std::optional<std::string_view> fragment;
    // The fragment starts at the last "#" and is cut off first, so that a "?" inside it is not
    // taken for the start of the query. An earlier "#" in the path becomes "%23".
    if (size_t hash = rest.rfind('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> query;
    if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }

    std::string out = encodeURI(rest);
    if (query) {
        out += '?';
        size_t start = 0;
        for (bool first = true;; first = false) {
            size_t end = query->find('&', start);
            std::string_view piece = query->substr(start, end == std::string_view::npos ? end : end - start);
            if (!first)
                out += '&';
            // Values lose their reserved characters: "k=a b/c" becomes "k=a%20b%2Fc". A piece
            // without "=" is copied raw, so "a?b c" fails the check below and falls to the
            // whole-text encoding, which gives "a?b%20c".
            if (size_t equals = piece.find('='); equals != std::string_view::npos)
                out += encodeURI(piece.substr(0, equals)) + '='
                    + encodeURIComponent(piece.substr(equals + 1));
            else
                out += piece;
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }
    if (fragment)
        out += '#' + encodeURI(*fragment);
    if (isURLReference(out))
        return out;

    // Here "#" is escaped as well, so the result has no fragment. Empty text and text that is not
    // UTF-8 fail this check too and give nothing.
    std::string whole = encodeURI(text);
    if (isURLReference(whole))
        return whole;
    return std::nullopt;
}

std::optional<std::string> toRequestUrl(std::string_view text)
{
    std::string path = validUrl(text);
    if (path.starts_with('/'))
        path.insert(0, "file://");
    else if (path.starts_with("var/") || path.starts_with("private/"))
        path.insert(0, "file:///");
    return toRequestUrlWithEncodeOption(path, XQURLEncodeOption::No);
}
