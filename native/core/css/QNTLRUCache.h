#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// A table of at most `capacity` entries by text key that, when full, drops the entry used least
// recently to take a new one: a page of many distinct entries keeps hitting for the recent ones.
// A found or added entry stays valid until it is dropped (by later additions) or cleared.
template <typename Value> class QNTLRUCache {
public:
    explicit QNTLRUCache(size_t capacity)
        : m_capacity(capacity ? capacity : 1)
    {
    }

    // The entry under the key, now the most recent, or null.
    Value* find(std::string_view key)
    {
        auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, found->second);
        return &found->second->second;
    }

    // Puts the value under the key (replacing one there) as the most recent entry.
    Value& insert(std::string key, Value value)
    {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        if (m_order.size() >= m_capacity) {
            m_index.erase(std::string_view(m_order.back().first));
            m_order.pop_back();
        }
        m_order.emplace_front(std::move(key), std::move(value));
        m_index.emplace(std::string_view(m_order.front().first), m_order.begin());
        return m_order.front().second;
    }

    void clear()
    {
        m_index.clear();
        m_order.clear();
    }
    size_t size() const { return m_order.size(); }
    size_t capacity() const { return m_capacity; }

private:
    using Entries = std::list<std::pair<std::string, Value>>;
    size_t m_capacity;
    Entries m_order; // most recent first
    // Keys point into the entries' own texts (a list's elements do not move).
    std::unordered_map<std::string_view, typename Entries::iterator> m_index;
};
