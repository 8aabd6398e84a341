#pragma once

#include "native/core/QNTBaseComponent.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What both stores behind "$storage" offer: the process-wide session store and a widget's
// persistent local store. Keys are texts; values are the page's values as the engine holds them.
class QNTStorageProtocal {
public:
    virtual ~QNTStorageProtocal() = default;
    virtual void setObject(const base::Value& value, std::string_view key) = 0;
    // Nothing for a key that holds nothing.
    virtual std::optional<base::Value> objectForKey(std::string_view key) const = 0;
    virtual void removeObjectForKey(std::string_view key) = 0;
    virtual void removeAllObjects() = 0;
    virtual base::Value keys() const = 0; // array of texts
};

// The script object "$storage": key/value storage for a native page. Created with "type"
// "session" it uses the process-wide global data store (memory only, shared by every page);
// otherwise the persistent store of the page's widget and domain (the page's host for http and
// https pages, else "local"), which the widget storage manager keeps in the widget's file area.
// The store is chosen on first use and kept. Methods "getItem" {key}, "setItem" {key, value},
// "removeItem" {key}, "clear"; attribute "keys". Main thread.
class QNTObjectStorage : public QNTBaseComponent {
public:
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;

    bool isSessionStorage() const { return m_isSessionStorage; }
    // The store, chosen on the first call; none when the page has no widget to store for.
    QNTStorageProtocal* storage() const;

private:
    bool m_isSessionStorage { false };
    mutable std::shared_ptr<QNTStorageProtocal> m_storage;
};
