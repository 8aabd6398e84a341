#pragma once

// A move-only owner for a C library's value and the function that frees it, so that no branch
// frees by hand. Needs no library header: the caller names the free function.

#include <utility>

namespace base {

// Owns a C value freed by `Free` (g_free, g_error_free, cairo_destroy, webkit_user_script_unref,
// JSPropertyNameArrayRelease ...). out() gives the address for a call that fills it in.
template <typename T, auto Free> class Owned {
public:
    Owned() = default;
    explicit Owned(T* value)
        : m_value(value)
    {
    }
    Owned(Owned&& other) noexcept
        : m_value(other.release())
    {
    }
    Owned& operator=(Owned&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const { return m_value; }
    T* operator->() const { return m_value; }
    explicit operator bool() const { return m_value; }
    [[nodiscard]] T* release() { return std::exchange(m_value, nullptr); }
    void reset(T* value = nullptr)
    {
        if (T* old = std::exchange(m_value, value))
            Free(old);
    }
    // Frees what is held and answers the slot to fill.
    T** out()
    {
        reset();
        return &m_value;
    }

private:
    T* m_value = nullptr;
};

} // namespace base
