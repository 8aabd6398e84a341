#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// The header fields of a request or a response, in the order they were set. Names keep the case
// they were given; every look-up ignores case, as HTTP requires. Setting a field replaces every
// field of that name; adding keeps the earlier ones (a response's repeated Set-Cookie).
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);

    // The first field of that name; none when absent.
    std::optional<std::string> value(std::string_view name) const;
    // The value, "" when absent.
    std::string valueOrEmpty(std::string_view name) const { return value(name).value_or(""); }
    // Every value of that name, in order.
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    // Replaces the first field of that name in place (keeping its position) and removes the
    // others; appends when there is none.
    void set(std::string name, std::string value);
    void add(std::string name, std::string value);
    void remove(std::string_view name);

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }
    size_t size() const { return m_fields.size(); }

    bool operator==(const HTTPHeaderFields&) const = default;

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> m_fields;
};

} // namespace net
