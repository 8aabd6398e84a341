/*
 * Keeps one object per class name behind a single mutex and hands out shared pointers, so a
 * caller's object stays alive even after takeAll has emptied the map.
 */
#include "XQEngine/bridge/XQModuleCache.h"

std::shared_ptr<XQObject> XQModuleCache::instanceFor(
    const std::string& className, const std::function<std::shared_ptr<XQObject>()>& make)
{
    // Held while make runs; std::mutex is not recursive, so make must not call back into this
    // cache.
    std::lock_guard guard(m_lock);
    if (auto found = m_instances.find(className); found != m_instances.end())
        return found->second;
    auto instance = make ? make() : nullptr;
    // A null result is not stored, so the next call tries again.
    if (instance)
        m_instances[className] = instance;
    return instance;
}

std::shared_ptr<XQObject> XQModuleCache::instance(const std::string& className) const
{
    std::lock_guard guard(m_lock);
    auto found = m_instances.find(className);
    return found == m_instances.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<XQObject>> XQModuleCache::instances() const
{
    std::vector<std::shared_ptr<XQObject>> result;
    std::lock_guard guard(m_lock);
    for (const auto& item : m_instances)
        result.push_back(item.second);
    return result;
}

size_t XQModuleCache::size() const
{
    std::lock_guard guard(m_lock);
    return m_instances.size();
}

std::map<std::string, std::shared_ptr<XQObject>> XQModuleCache::takeAll()
{
    std::map<std::string, std::shared_ptr<XQObject>> instances;
    std::lock_guard guard(m_lock);
    // Swapping runs no instance destructor under the lock.
    instances.swap(m_instances);
    return instances;
}
