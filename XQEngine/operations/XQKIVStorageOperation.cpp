/*
 * Reads, writes, removes and clears values that pages keep under text keys. A call arrives as a
 * context carrying the parameters and the calling module, from which storeFor picks the preference
 * store anew each time. The Sync methods do the work on that store, and their partners without the
 * suffix wrap them and report through the context's callback. Reads are the only calls that report
 * a failure; changes that could not be made pass silently.
 */
#include "XQEngine/operations/XQKIVStorageOperation.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIVAnswers.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQStorageManager.h"

using Context = std::shared_ptr<XQModuleMethodContext>;

// The trailing colon in each name stands for the single context argument that these methods take.
XQ_REGISTER_CLASS(XQKIVStorageOperation, XQObject)
{
    cls.instanceMethod("getStorageSync:", &XQKIVStorageOperation::getStorageSync);
    cls.instanceMethod("getStorage:", &XQKIVStorageOperation::getStorage);
    cls.instanceMethod("setStorageSync:", &XQKIVStorageOperation::setStorageSync);
    cls.instanceMethod("setStorage:", &XQKIVStorageOperation::setStorage);
    cls.instanceMethod("removeStorageSync:", &XQKIVStorageOperation::removeStorageSync);
    cls.instanceMethod("removeStorage:", &XQKIVStorageOperation::removeStorage);
    cls.instanceMethod("clearStorageSync:", &XQKIVStorageOperation::clearStorageSync);
    cls.instanceMethod("clearStorage:", &XQKIVStorageOperation::clearStorage);
    cls.instanceMethod("getStorageInfoSync:", &XQKIVStorageOperation::getStorageInfoSync);
    cls.instanceMethod("getStorageInfo:", &XQKIVStorageOperation::getStorageInfo);
}

namespace {

// Empty when the call names no key; callers test it before they touch the store.
std::optional<std::string> keyOf(const XQModuleMethodContext& context)
{
    return stringValueForKey(context.param(), "key");
}

} // namespace

// Null when the module has gone or the manager has no store for its widget. The domain is passed
// on as an optional, which leaves the default for a missing one to the manager.
std::shared_ptr<XQPreference> XQKIVStorageOperation::storeFor(const XQModuleMethodContext& context)
{
    auto module = context.module();
    if (!module)
        return nullptr;
    return XQStorageManager::sharedManager().storageForWidget(
        module->widget(), stringValueForKey(context.param(), "domain"));
}

XQValue XQKIVStorageOperation::getStorageSync(const Context& context)
{
    if (!context)
        return {};
    auto key = keyOf(*context);
    auto store = storeFor(*context);
    if (!key || !store)
        return {};
    base::Value value = store->objectForKey(*key);
    // A null from the store counts as nothing stored, and the empty XQValue returned here is what
    // getStorage recognises as a failed read.
    if (value.is_null())
        return {};
    return XQValue(std::move(value));
}

void XQKIVStorageOperation::getStorage(const Context& context)
{
    if (!context)
        return;
    XQValue value = getStorageSync(context);
    // Covers a missing key, a missing store and an unknown key alike; the page gets the same empty
    // error for all three.
    if (!value.isValue()) {
        context->callbackWithRet(std::nullopt, base::Value::object(), true);
        return;
    }
    context->callbackWithRet(base::Value { { "data", value.takeValue() } }, std::nullopt, true);
}

void XQKIVStorageOperation::setStorageSync(const Context& context)
{
    if (!context)
        return;
    auto key = keyOf(*context);
    // Points into the context's parameters instead of copying them, so it may be used only while
    // the context is alive.
    const base::Value* data = objectForKey(context->param(), "data");
    auto store = storeFor(*context);
    if (key && data && store)
        store->setObject(*data, *key);
}

void XQKIVStorageOperation::setStorage(const Context& context)
{
    if (!context)
        return;
    // The change is made before the answer goes out, so a page that reads the key in its callback
    // finds the new value.
    setStorageSync(context);
    answerEmpty(context);
}

void XQKIVStorageOperation::removeStorageSync(const Context& context)
{
    if (!context)
        return;
    auto key = keyOf(*context);
    auto store = storeFor(*context);
    if (key && store)
        store->removeObjectForKey(*key);
}

void XQKIVStorageOperation::removeStorage(const Context& context)
{
    if (!context)
        return;
    removeStorageSync(context);
    answerEmpty(context);
}

void XQKIVStorageOperation::clearStorageSync(const Context& context)
{
    if (!context)
        return;
    // Empties just the store of the domain named in the call; the widget's other domains keep
    // their values.
    if (auto store = storeFor(*context))
        store->removeAllObjects();
}

void XQKIVStorageOperation::clearStorage(const Context& context)
{
    if (!context)
        return;
    clearStorageSync(context);
    answerEmpty(context);
}

base::Value XQKIVStorageOperation::getStorageInfoSync(const Context& context)
{
    // A null context is accepted here and treated like a missing store, because this method has a
    // result to return in either case.
    auto store = context ? storeFor(*context) : nullptr;
    // The fallback has the same three fields as a real store's info, so the page can read them
    // without a test.
    if (!store)
        return base::Value { { "keys", base::Value::array() }, { "currentSize", 0 }, { "limitSize", 10240 } };
    return store->getInfo();
}

void XQKIVStorageOperation::getStorageInfo(const Context& context)
{
    if (!context)
        return;
    // Goes out as a result even when no store was found; the page then sees an empty key list and
    // not an error.
    context->callbackWithRet(getStorageInfoSync(context), std::nullopt, true);
}
