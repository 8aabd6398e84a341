#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

// Views put aside by a list view for reuse, per reuse identifier: the last one put aside is the
// first handed out again.
template <typename T> class ReuseQueue {
public:
    void enqueue(const std::string& identifier, std::shared_ptr<T> view)
    {
        m_pools[identifier].push_back(std::move(view));
    }
    // Null when none waits under `identifier`.
    std::shared_ptr<T> dequeue(const std::string& identifier)
    {
        auto found = m_pools.find(identifier);
        if (found == m_pools.end() || found->second.empty())
            return nullptr;
        auto view = std::move(found->second.back());
        found->second.pop_back();
        return view;
    }
    // Takes `view` out of whichever pool holds it (a view handed out again by its owner).
    void remove(const T* view)
    {
        for (auto& [identifier, pool] : m_pools)
            std::erase_if(pool, [view](const std::shared_ptr<T>& pooled) { return pooled.get() == view; });
    }
    size_t count(const std::string& identifier) const
    {
        auto found = m_pools.find(identifier);
        return found == m_pools.end() ? 0 : found->second.size();
    }
    size_t size() const
    {
        size_t total = 0;
        for (const auto& [identifier, pool] : m_pools)
            total += pool.size();
        return total;
    }
    template <typename Function> void forEach(Function function) const
    {
        for (const auto& [identifier, pool] : m_pools) {
            for (const auto& view : pool)
                function(view);
        }
    }
    void clear() { m_pools.clear(); }

private:
    std::unordered_map<std::string, std::vector<std::shared_ptr<T>>> m_pools;
};

} // namespace ui
