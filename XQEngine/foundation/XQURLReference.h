#pragma once

#include <optional>
#include <string>
#include <string_view>

// A URL reference split into its five parts (RFC 3986, section 3), and the resolution of a
// relative reference against an absolute base as browsers do it (section 5.2, dot segments
// removed). Only text that isURLReference accepts is parsed: a reference holding a space, a
// non-ASCII character or a stray "%" is not a URL. The parts keep their escapes; path() decodes
// them. Pure values; any thread.
class XQURLReference {
public:
    // Nothing when the text is not a URL reference. A text before the first ":" that is no
    // scheme makes the whole text a relative reference.
    static std::optional<XQURLReference> parse(std::string_view text);

    // The reference resolved against the base, which must be absolute (have a scheme); nothing
    // when either does not parse or the base is relative.
    static std::optional<XQURLReference> resolve(std::string_view reference, std::string_view base);

    const std::string& scheme() const { return m_scheme; } // without ":", empty for a relative one
    const std::optional<std::string>& authority() const { return m_authority; }
    const std::string& encodedPath() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    bool isAbsolute() const { return !m_scheme.empty(); }
    // The scheme is "file" (letter case ignored).
    bool isFileURL() const;
    // Whether the text parses as a reference whose scheme is "file".
    static bool isFileURL(std::string_view text);

    // The host of the authority, without user information, port and IPv6 brackets, as written;
    // nothing when there is no authority or its host is empty.
    std::optional<std::string> host() const;
    // The path with its escapes decoded (escapeURI).
    std::string path() const;

    // The parts joined again.
    std::string text() const;

private:
    XQURLReference() = default;

    std::string m_scheme;
    std::optional<std::string> m_authority;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};
