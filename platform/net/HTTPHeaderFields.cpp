/*
 * Keeps header fields in a vector of name and value pairs and searches it linearly, which
 * preserves order and repeated names. Look-ups, replacement and removal share one case-insensitive
 * comparison, so they agree on which fields match.
 */
#include "platform/net/HTTPHeaderFields.h"

#include <algorithm>
#include <cctype>

namespace net {

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields)
{
    // Uses add and not set, so names repeated in the list are all kept.
    for (const Field& field : fields)
        add(field.first, field.second);
}

bool HTTPHeaderFields::namesEqual(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter since tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    for (const Field& field : m_fields) {
        if (namesEqual(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

std::vector<std::string> HTTPHeaderFields::values(std::string_view name) const
{
    std::vector<std::string> found;
    for (const Field& field : m_fields) {
        if (namesEqual(field.first, name))
            found.push_back(field.second);
    }
    return found;
}

void HTTPHeaderFields::set(std::string name, std::string value)
{
    auto first = std::find_if(
        m_fields.begin(), m_fields.end(), [&](const Field& field) { return namesEqual(field.first, name); });
    if (first == m_fields.end()) {
        m_fields.emplace_back(std::move(name), std::move(value));
        return;
    }
    first->first = std::move(name);
    first->second = std::move(value);
    // Compares with first->first because name has been moved from. Setting "accept" on Accept,
    // Host, ACCEPT leaves accept, Host.
    auto rest = std::remove_if(
        first + 1, m_fields.end(), [&](const Field& field) { return namesEqual(field.first, first->first); });
    m_fields.erase(rest, m_fields.end());
}

void HTTPHeaderFields::add(std::string name, std::string value)
{
    m_fields.emplace_back(std::move(name), std::move(value));
}

void HTTPHeaderFields::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const Field& field) { return namesEqual(field.first, name); });
}

} // namespace net
