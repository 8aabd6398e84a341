/*
 * Gives pages getItem, setItem, removeItem and clear over one of two stores behind a common
 * interface. Setup records which kind is wanted; the first call that needs a store makes it
 * through storage(), and later calls reuse it. The session adapter holds no data itself and
 * forwards to the shared global data, while the local adapter wraps a preference store obtained
 * for the page's widget and domain. Failures stay silent: with no store or no usable key, a method
 * call returns nothing.
 */
#include "native/components/basic/scriptobjects/QNTObjectStorage.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQStorageManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

XQ_REGISTER_CLASS(QNTObjectStorage, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$storage", QNTObjectStorage);

namespace {

// Session storage: the process-wide global data, which the bridge's global-data calls share.
class QNTStorageSessionStore : public QNTStorageProtocal {
public:
    void setObject(const base::Value& value, std::string_view key) override
    {
        XQGlobalData::globalData()->setObject(XQValue(value), key);
    }
    std::optional<base::Value> objectForKey(std::string_view key) const override
    {
        XQValue held = XQGlobalData::globalData()->objectForKey(key);
        if (const base::Value* value = held.value())
            return *value;
        return std::nullopt;
    }
    void removeObjectForKey(std::string_view key) override
    {
        XQGlobalData::globalData()->removeObjectForKey(key);
    }
    void removeAllObjects() override { XQGlobalData::globalData()->removeAllObjects(); }
    base::Value keys() const override { return XQGlobalData::globalData()->keys(); }
};

// Local storage: a widget's persistent store, written to its file by the store itself.
class QNTStorageLocalStore : public QNTStorageProtocal {
public:
    explicit QNTStorageLocalStore(std::shared_ptr<XQPreference> store)
        : m_store(std::move(store))
    {
    }
    void setObject(const base::Value& value, std::string_view key) override
    {
        m_store->setObject(value, key);
    }
    std::optional<base::Value> objectForKey(std::string_view key) const override
    {
        base::Value value = m_store->objectForKey(key);
        // A null from the preference store becomes an empty optional, the interface's sign that
        // the key holds nothing.
        if (value.is_null())
            return std::nullopt;
        return value;
    }
    void removeObjectForKey(std::string_view key) override { m_store->removeObjectForKey(key); }
    void removeAllObjects() override { m_store->removeAllObjects(); }
    base::Value keys() const override { return m_store->keys(); }

private:
    std::shared_ptr<XQPreference> m_store;
};

// The host of an http or https page address: the domain its local storage is kept under.
std::optional<std::string> storageDomainOfAddress(const std::optional<std::string>& address)
{
    if (!address)
        return std::nullopt;
    auto parsed = XQURLReference::parse(*address);
    // The prefix test admits both http and https. A file address, an address that does not parse
    // and an empty host all give no domain.
    if (!parsed || !parsed->scheme().starts_with("http"))
        return std::nullopt;
    auto host = parsed->host();
    if (!host || host->empty())
        return std::nullopt;
    return host;
}

// The key of a call: a text, or a number written out; nothing otherwise.
std::optional<std::string> storageKeyOf(const QNTMethodContext& context)
{
    if (!context.param())
        return std::nullopt;
    return stringValueForKey(*context.param(), "key");
}

} // namespace

void QNTObjectStorage::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context)
{
    QNTBaseComponent::setupWithAttributes(attributes, context);
    // Only the exact text "session" selects the session store; a missing or different type means
    // local storage. This must be set before the first storage() call, as a store already made is
    // not replaced.
    m_isSessionStorage = stringValueForKey(attributes, "type", std::string()) == "session";
}

// The returned pointer is owned by m_storage, so callers must not delete it or keep it beyond this
// object. A failed lookup is not remembered, so a call made before the page is available can
// succeed later. The domain comes from the page's address at the first successful lookup; a later
// change of address does not switch the store.
QNTStorageProtocal* QNTObjectStorage::storage() const
{
    if (m_storage)
        return m_storage.get();
    if (m_isSessionStorage) {
        m_storage = std::make_shared<QNTStorageSessionStore>();
        return m_storage.get();
    }
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!page)
        return nullptr;
    auto widget = page->pageContext() ? page->pageContext()->widget() : nullptr;
    auto store
        = XQStorageManager::sharedManager().storageForWidget(widget, storageDomainOfAddress(page->url()));
    if (!store)
        return nullptr;
    m_storage = std::make_shared<QNTStorageLocalStore>(std::move(store));
    return m_storage.get();
}

std::optional<base::Value> QNTObjectStorage::getAttribute(const std::string& name) const
{
    if (name == "keys") {
        auto* store = storage();
        return store ? store->keys() : base::Value::array();
    }
    return QNTBaseComponent::getAttribute(name);
}

std::optional<base::Value> QNTObjectStorage::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    // Names are checked first so that an unknown method never creates a store.
    if (method != "getItem" && method != "setItem" && method != "removeItem" && method != "clear")
        return std::nullopt;
    auto* store = storage();
    if (!store)
        return std::nullopt;
    // clear needs no key, so it runs before the key is read. For session storage it empties the
    // global data for everyone who shares it.
    if (method == "clear") {
        store->removeAllObjects();
        return std::nullopt;
    }
    // A key found here also proves that param() is present, which the value lookup below relies
    // on.
    auto key = storageKeyOf(context);
    if (!key)
        return std::nullopt;
    if (method == "getItem")
        return store->objectForKey(*key);
    if (method == "removeItem") {
        store->removeObjectForKey(*key);
        return std::nullopt;
    }
    // A value without a JSON form (a function, undefined) arrives as nothing and stores nothing.
    const base::Value* value = objectForKey(*context.param(), "value");
    // A skipped write leaves what the key held: after storing 1, a setItem with null still reads
    // back 1.
    if (value && !value->is_null())
        store->setObject(*value, *key);
    return std::nullopt;
}
