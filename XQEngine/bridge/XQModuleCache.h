#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class XQObject;

// A page's module instances, one per module class, made on first use and disposed with the page.
// Bridge calls reach it from the thread that runs a page script, so every access holds its lock;
// the cache never hands the lock or the map out.
class XQModuleCache {
public:
    // The instance of the class; made by `make` (under the lock) and kept when there is none yet.
    // None when `make` answers none.
    std::shared_ptr<XQObject> instanceFor(
        const std::string& className, const std::function<std::shared_ptr<XQObject>()>& make);
    // The instance of the class when there is one.
    std::shared_ptr<XQObject> instance(const std::string& className) const;
    // The instances held now (a copy taken under the lock), in class-name order.
    std::vector<std::shared_ptr<XQObject>> instances() const;
    size_t size() const;
    bool empty() const { return size() == 0; }
    // Empties the cache and hands over what it held, for disposing outside the lock.
    std::map<std::string, std::shared_ptr<XQObject>> takeAll();

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<XQObject>> m_instances;
};
