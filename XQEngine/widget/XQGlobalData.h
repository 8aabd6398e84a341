#pragma once

#include "XQEngine/runtime/XQValue.h"
#include "platform/base/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The process-wide, memory-only key/value store behind the pages' global data and the native
// page engine's session storage. Values of any kind (values or objects) are kept as given: an
// object comes back as the very same object. Emptied when a page restarts the application.
// Every operation holds the lock for its whole work; any thread.
class XQGlobalData {
public:
    static std::shared_ptr<XQGlobalData> globalData();

    XQGlobalData() = default;
    XQGlobalData(const XQGlobalData&) = delete;
    XQGlobalData& operator=(const XQGlobalData&) = delete;

    // Nothing happens for nothing or an empty key.
    void setObject(XQValue value, std::string_view key);
    // Nothing for a missing key.
    XQValue objectForKey(std::string_view key) const;
    void removeObjectForKey(std::string_view key);
    void removeAllObjects();
    base::Value keys() const; // array of texts

private:
    mutable std::mutex m_lock;
    std::map<std::string, XQValue, std::less<>> m_globalDict;
};
