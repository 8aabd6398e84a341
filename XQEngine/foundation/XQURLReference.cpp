/*
 * Splits URL text into scheme, authority, path, query and fragment, resolves a reference against a
 * base, and joins the parts into text again. Parsing cuts the text piece by piece in a fixed order
 * and stores the pieces undecoded. Authority, query and fragment can be absent or present but
 * empty, and both resolving and joining depend on that difference. Resolving parses both texts
 * first, then fills a new value from the two.
 */
#include "XQEngine/foundation/XQURLReference.h"

#include "XQEngine/foundation/XQURLUtils.h"

namespace {

bool isSchemeStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c)
{
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// RFC 3986, 5.2.4: "." and ".." segments removed; ".." above the root is dropped, as browsers do.
std::string removeDotSegments(std::string_view input)
{
    std::string output;
    // Each turn shortens the input or reduces it to "/", which the last branch then takes, so the
    // loop ends. For "/a/b/../c" the output grows to "/a/b", is cut back to "/a", and ends as
    // "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Keeps the slash that opens the next segment; a closing "/.." leaves "/" so that the
            // result still ends as a directory.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search starts behind a leading slash, so the segment is copied together with it
            // and stops before the next one.
            size_t start = input.front() == '/' ? 1 : 0;
            size_t end = input.find('/', start);
            if (end == std::string_view::npos)
                end = input.size();
            output += input.substr(0, end);
            input.remove_prefix(end);
        }
    }
    return output;
}

// RFC 3986, 5.2.3.
std::string mergePaths(const XQURLReference& base, std::string_view referencePath)
{
    if (base.authority() && base.encodedPath().empty())
        return "/" + std::string(referencePath);
    const std::string& basePath = base.encodedPath();
    size_t slash = basePath.rfind('/');
    if (slash == std::string::npos)
        return std::string(referencePath);
    // The reference replaces what follows the last slash: "/a/b" with "c" gives "/a/c".
    return basePath.substr(0, slash + 1) + std::string(referencePath);
}

} // namespace

std::optional<XQURLReference> XQURLReference::parse(std::string_view text)
{
    if (!isURLReference(text))
        return std::nullopt;
    XQURLReference url;
    std::string_view rest = text;

    // A scheme is the text before the first ":" when no "/", "?" or "#" comes first and it has
    // the form of one; otherwise the whole text is a relative reference, as browsers read it
    // (" fs://a" encoded is the relative path "%20fs://a").
    size_t colon = rest.find(':');
    size_t delimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        std::string_view scheme = rest.substr(0, colon);
        bool isScheme = !scheme.empty() && isSchemeStart(scheme.front());
        for (char c : scheme)
            isScheme = isScheme && isSchemeCharacter(c);
        if (isScheme) {
            url.m_scheme = std::string(scheme);
            rest.remove_prefix(colon + 1);
        }
    }

    // The order matters: a fragment may hold "?" and a query may hold "/", so each is taken off
    // before the next mark is sought. "//h/p?q#f?g" gives fragment "f?g", query "q", authority "h"
    // and path "/p". A mark with nothing behind it still sets an empty value.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
        url.m_query = std::string(rest.substr(mark + 1));
        rest = rest.substr(0, mark);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        url.m_authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.m_path = std::string(rest);
    return url;
}

std::optional<XQURLReference> XQURLReference::resolve(std::string_view reference, std::string_view base)
{
    auto ref = parse(reference);
    auto baseURL = parse(base);
    if (!ref || !baseURL || !baseURL->isAbsolute())
        return std::nullopt;

    // RFC 3986, 5.2.2 (strict: a reference with a scheme stands on its own).
    XQURLReference target;
    if (ref->isAbsolute()) {
        target = *ref;
        target.m_path = removeDotSegments(ref->m_path);
    } else {
        target.m_scheme = baseURL->m_scheme;
        if (ref->m_authority) {
            target.m_authority = ref->m_authority;
            target.m_path = removeDotSegments(ref->m_path);
            target.m_query = ref->m_query;
        } else {
            target.m_authority = baseURL->m_authority;
            // An empty path keeps the base's path, and its query too unless the reference brings
            // one: "#f" keeps the query, "?x" replaces it.
            if (ref->m_path.empty()) {
                target.m_path = baseURL->m_path;
                target.m_query = ref->m_query ? ref->m_query : baseURL->m_query;
            } else {
                if (ref->m_path.starts_with('/'))
                    target.m_path = removeDotSegments(ref->m_path);
                else
                    target.m_path = removeDotSegments(mergePaths(*baseURL, ref->m_path));
                target.m_query = ref->m_query;
            }
        }
        // The base's fragment is not inherited, even when the reference has none.
        target.m_fragment = ref->m_fragment;
    }
    return target;
}

bool XQURLReference::isFileURL(std::string_view text)
{
    auto reference = parse(text);
    return reference && reference->isFileURL();
}

bool XQURLReference::isFileURL() const
{
    // The length test keeps the index below in range and rules out longer schemes that begin with
    // "file". Letter case is ignored, so "FILE" matches.
    if (m_scheme.size() != 4)
        return false;
    static constexpr std::string_view file = "file";
    for (size_t i = 0; i < 4; ++i) {
        char c = m_scheme[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != file[i])
            return false;
    }
    return true;
}

std::optional<std::string> XQURLReference::host() const
{
    if (!m_authority)
        return std::nullopt;
    std::string_view host = *m_authority;
    // The last "@" ends the user part, so "u@v@h:80" gives "h".
    if (size_t at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    // Brackets are handled before the port, because an IPv6 address has colons of its own:
    // "[::1]:80" gives "::1".
    if (host.starts_with('[')) {
        size_t close = host.find(']');
        host = close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty())
        return std::nullopt;
    return std::string(host);
}

std::string XQURLReference::path() const
{
    // Escapes the stored path on the way out, whereas text() writes it as stored.
    return escapeURI(m_path);
}

std::string XQURLReference::text() const
{
    std::string out;
    if (!m_scheme.empty())
        out += m_scheme + ":";
    if (m_authority)
        out += "//" + *m_authority;
    out += m_path;
    if (m_query)
        out += "?" + *m_query;
    if (m_fragment)
        out += "#" + *m_fragment;
    return out;
}
