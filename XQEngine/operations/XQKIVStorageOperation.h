#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQValue.h"
#include "platform/base/Value.h"

#include <memory>

class XQModuleMethodContext;
class XQPreference;

// The persistent key/value storage of the mini-program calls: one store per widget of the calling
// page and per "domain" (default "local"), from XQStorageManager. Parameters: "key" (text),
// "data" (any value), "domain" (text). The asynchronous forms run the synchronous one first and
// then answer, final; a missing key (or data) changes nothing and still answers {}. A page
// without a widget id finds no store: nothing is read or changed. Holds no state; main thread.
class XQKIVStorageOperation : public XQObject {
public:
    // The stored value; none for a missing or unknown key.
    XQValue getStorageSync(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"data": value}; an unknown key answers the error {}.
    void getStorage(const std::shared_ptr<XQModuleMethodContext>& context);
    void setStorageSync(const std::shared_ptr<XQModuleMethodContext>& context);
    void setStorage(const std::shared_ptr<XQModuleMethodContext>& context);
    void removeStorageSync(const std::shared_ptr<XQModuleMethodContext>& context);
    void removeStorage(const std::shared_ptr<XQModuleMethodContext>& context);
    void clearStorageSync(const std::shared_ptr<XQModuleMethodContext>& context);
    void clearStorage(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"keys", "currentSize" (kilobytes, two decimals, 0 when empty), "limitSize": 10240}.
    base::Value getStorageInfoSync(const std::shared_ptr<XQModuleMethodContext>& context);
    void getStorageInfo(const std::shared_ptr<XQModuleMethodContext>& context);

private:
    static std::shared_ptr<XQPreference> storeFor(const XQModuleMethodContext& context);
};
