#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// Why an operation failed, as a text for people: what was tried, on which path, and the cause.
struct Failure {
    std::string reason;
};

inline Failure fail(std::string reason)
{
    return { std::move(reason) };
}

// A value, or the reason there is none. Reads like std::optional (and converts to one) so that a
// caller that does not care for the reason keeps its optional.
template <typename T> class Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Failure failure)
        : m_error(std::move(failure.reason))
    {
    }

    explicit operator bool() const { return m_value.has_value(); }
    bool has_value() const { return m_value.has_value(); }
    // The reason, or "" when there is a value.
    const std::string& error() const { return m_error; }

    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T&& operator*() && { return std::move(*m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& value() & { return m_value.value(); }
    const T& value() const& { return m_value.value(); }
    T&& value() && { return std::move(m_value.value()); }
    template <typename U> T value_or(U&& fallback) const&
    {
        return m_value.value_or(std::forward<U>(fallback));
    }
    template <typename U> T value_or(U&& fallback) &&
    {
        return std::move(m_value).value_or(std::forward<U>(fallback));
    }

    operator std::optional<T>() const& { return m_value; }
    operator std::optional<T>() && { return std::move(m_value); }

    friend bool operator==(const Result& result, std::nullopt_t) { return !result.m_value; }
    friend bool operator==(const Result& result, const std::optional<T>& other)
    {
        return result.m_value == other;
    }
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Result>) friend bool operator==(
        const Result& result, const U& other)
    {
        return result.m_value == other;
    }

private:
    std::optional<T> m_value;
    std::string m_error;
};

// Success, or the reason of the failure.
template <> class Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : m_failed(true)
        , m_error(std::move(failure.reason))
    {
    }

    explicit operator bool() const { return !m_failed; }
    const std::string& error() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

using Status = Result<void>;

} // namespace base
