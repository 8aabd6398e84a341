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

    // The bookkeeping of the views a list view shows, `shown` mapping a place (a row, an item) to
    // the view shown there.
    //
    // Takes the view shown at `place` off `shown` and hides it: one with a reuse identifier is put
    // aside under `identifierOf(view)`, one without leaves its superview. Null when nothing is
    // shown there.
    template <typename Shown, typename IdentifierOf>
    typename Shown::mapped_type putAside(
        Shown& shown, const typename Shown::key_type& place, IdentifierOf identifierOf)
    {
        auto found = shown.find(place);
        if (found == shown.end())
            return nullptr;
        auto view = std::move(found->second);
        shown.erase(found);
        view->setHidden(true);
        if (view->reuseIdentifier().empty())
            view->removeFromSuperview();
        else
            enqueue(identifierOf(*view), view);
        return view;
    }
    // Makes `view`, handed out again by the owner, free to be shown: out of its pool and off the
    // place of `shown` that still holds it (`hide` gets a copy of that place).
    template <typename Shown, typename Hide> void reclaim(Shown& shown, const T* view, Hide hide)
    {
        remove(view);
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            if (it->second.get() == view) {
                typename Shown::key_type place = it->first;
                hide(place);
                return;
            }
        }
    }

private:
    std::unordered_map<std::string, std::vector<std::shared_ptr<T>>> m_pools;
};

} // namespace ui
