/*
 * Keeps values by name in one mutex-guarded map, shared through globalData().
 */
#include "XQEngine/widget/XQGlobalData.h"

std::shared_ptr<XQGlobalData> XQGlobalData::globalData()
{
    static const auto store = std::make_shared<XQGlobalData>();
    return store;
}

void XQGlobalData::setObject(XQValue value, std::string_view key)
{
    // Storing none does not delete: an earlier value under the key stays until it is removed.
    if (value.isNone() || key.empty())
        return;
    std::lock_guard lock(m_lock);
    m_globalDict.insert_or_assign(std::string(key), std::move(value));
}

XQValue XQGlobalData::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_lock);
    auto found = m_globalDict.find(key);
    // The result is copied under the lock, so it stays usable after another thread removes the
    // entry.
    return found != m_globalDict.end() ? found->second : XQValue();
}

void XQGlobalData::removeObjectForKey(std::string_view key)
{
    std::lock_guard lock(m_lock);
    // The transparent comparator lets find() take the view without building a string; the entry is
    // then erased by iterator.
    auto found = m_globalDict.find(key);
    if (found != m_globalDict.end())
        m_globalDict.erase(found);
}

void XQGlobalData::removeAllObjects()
{
    std::lock_guard lock(m_lock);
    m_globalDict.clear();
}

base::Value XQGlobalData::keys() const
{
    base::Value keys = base::Value::array();
    std::lock_guard lock(m_lock);
    // The map is ordered, so the keys come out sorted.
    for (const auto& entry : m_globalDict)
        keys.push_back(entry.first);
    return keys;
}
