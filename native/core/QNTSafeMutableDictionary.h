#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

// A dictionary that several threads may read and write: reads share the lock and may run side by
// side, a write takes it alone. A write finishes before the call returns, so a read that starts
// after it sees it. The only object of the engine core built for several threads; the component
// manager keeps its ref table in one. Entries are hashed (a lookup per component of a page);
// whatever lists them lists them in key order.
template <class Key, class Value> class QNTSafeMutableDictionary {
public:
    size_t count() const
    {
        std::shared_lock lock(m_mutex);
        return m_dict.size();
    }

    // The value under the key, or nothing.
    std::optional<Value> objectForKey(const Key& key) const
    {
        std::shared_lock lock(m_mutex);
        auto found = m_dict.find(key);
        if (found == m_dict.end())
            return std::nullopt;
        return found->second;
    }

    // The values under two keys, under one lock.
    std::pair<std::optional<Value>, std::optional<Value>> objectsForKeys(const Key& first, const Key& second) const
    {
        std::shared_lock lock(m_mutex);
        auto find = [this](const Key& key) -> std::optional<Value> {
            auto found = m_dict.find(key);
            return found == m_dict.end() ? std::nullopt : std::optional<Value>(found->second);
        };
        return { find(first), find(second) };
    }

    std::vector<Key> allKeys() const
    {
        std::vector<Key> keys;
        for (auto& entry : copy())
            keys.push_back(entry.first);
        return keys;
    }

    std::vector<Value> allValues() const
    {
        std::vector<Value> values;
        for (auto& entry : copy())
            values.push_back(std::move(entry.second));
        return values;
    }

    // A plain copy of the entries now held.
    std::map<Key, Value> copy() const
    {
        std::shared_lock lock(m_mutex);
        return std::map<Key, Value>(m_dict.begin(), m_dict.end());
    }

    // A missing value removes the key.
    void setObject(std::optional<Value> value, const Key& key)
    {
        std::unique_lock lock(m_mutex);
        if (!value) {
            m_dict.erase(key);
            return;
        }
        m_dict.insert_or_assign(key, std::move(*value));
    }

    // Sets the value and answers the one it replaced (nothing for a new key), in one look-up.
    std::optional<Value> exchangeObject(Value value, const Key& key)
    {
        std::unique_lock lock(m_mutex);
        auto [at, inserted] = m_dict.try_emplace(key, std::move(value));
        if (inserted)
            return std::nullopt;
        std::swap(at->second, value);
        return value;
    }

    void removeObjectForKey(const Key& key)
    {
        std::unique_lock lock(m_mutex);
        m_dict.erase(key);
    }

    // Removes the entry of `key` only while it holds `value`; answers whether it did.
    bool removeObjectForKey(const Key& key, const Value& value)
    {
        std::unique_lock lock(m_mutex);
        auto found = m_dict.find(key);
        if (found == m_dict.end() || !(found->second == value))
            return false;
        m_dict.erase(found);
        return true;
    }

    // Answers the entries removed, so that the caller lets them go outside the lock.
    std::map<Key, Value> removeAllObjects()
    {
        std::unique_lock lock(m_mutex);
        std::unordered_map<Key, Value> taken;
        taken.swap(m_dict);
        return std::map<Key, Value>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<Key, Value> m_dict;
};
