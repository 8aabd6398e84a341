#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "native/core/QNTCompactAttributes.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTMethodContext;
class QNTPageContext;
class QNTStyleSheet;
class XQModule;

// The root of everything a page script creates through the create hook: view components (through
// QNTComponent) and script objects without a view. It holds the ref, the tag, the attributes, the
// names of the listened events, the page context and, for a template clone, the template's ref;
// subclasses fill in the hooks; events go back to the page script through the page.
// Main thread.
class QNTComponent;

class QNTBaseComponent : public XQObject, public std::enable_shared_from_this<QNTBaseComponent> {
public:
    QNTBaseComponent() = default;
    ~QNTBaseComponent() override;

    // The designated set-up of every component and script object (after default construction by
    // the class registry): ref, type, a copy of the attributes (an empty dictionary for none),
    // the page context, an empty event list; then setupWithAttributes.
    virtual void initWithRef(const std::string& ref, const std::string& type, base::Value attributes,
        const std::shared_ptr<QNTPageContext>& pageContext);
    // The same for the attributes of the page's operation stream: a kind that takes nothing of
    // them as it is set up (keepsCompactAttributes) keeps them compact, and its set-up hook gets
    // an empty dictionary; every other kind is set up with them as a dictionary.
    void initWithStreamAttributes(const std::string& ref, const std::string& type,
        QNTCompactAttributes attributes, const std::shared_ptr<QNTPageContext>& pageContext);
    // Whether the kind's set-up reads no attributes and its view-did-load sequence reads them
    // compact (the plain view component).
    virtual bool keepsCompactAttributes() const { return false; }

    const std::string& ref() const { return m_ref; }
    const std::string& type() const { return m_type; }
    // The dictionary; compact attributes become one when first asked for.
    const base::Value& attributes() const
    {
        if (m_compact)
            makeAttributeDictionary();
        return m_attributes;
    }
    base::Value& attributes()
    {
        if (m_compact)
            makeAttributeDictionary();
        return m_attributes;
    }
    // The attributes while they are still compact, else null.
    const QNTCompactAttributes* compactAttributes() const { return m_compact ? &m_compact : nullptr; }
    // One attribute as its value, read compact or from the dictionary without making one.
    std::optional<base::Value> storedAttribute(std::string_view name) const;
    const std::vector<std::string>& events() const { return m_events; }
    std::vector<std::string>& events() { return m_events; }
    const std::shared_ptr<QNTPageContext>& pageContext() const { return m_pageContext; }
    const std::optional<base::Value>& elementData() const;
    void setElementData(std::optional<base::Value> data);
    const std::optional<std::string>& templeteRef() const;
    void setTempleteRef(std::optional<std::string> ref);

    // Hooks (empty here).
    virtual void setupWithAttributes(
        const base::Value& /*attributes*/, const std::shared_ptr<QNTPageContext>&)
    {
    }
    // With the changed entries only, after they were merged.
    virtual void setAttribute(const base::Value& /*changed*/) { }
    virtual void addEvent(const std::string& /*name*/) { }
    virtual void removeEvent(const std::string& /*name*/) { }
    // When the page script destroys the object, or the page resets or ends.
    virtual void dispose() { }
    // A script method the registry does not know; the answer goes back to the script.
    virtual std::optional<base::Value> callMethod(QNTMethodContext& /*context*/) { return std::nullopt; }
    // The sheet of a style element, which the page's style manager consults; none for others.
    virtual std::shared_ptr<const QNTStyleSheet> styleSheet() const { return nullptr; }
    // The view component this is, or null (a script object such as a style element): the
    // cheap form of a dynamic cast, for the paths every component of a page takes.
    virtual QNTComponent* asComponent() { return nullptr; }
    // The module that answers the script's registered methods in place of this object (the
    // element of a module's tag hosts one); none for every other kind.
    virtual std::shared_ptr<XQModule> hostedModule() const { return nullptr; }
    // Keeps a script call of the hosted module's methods made before the module exists, to make
    // it again once it does; false: make it now (every other kind).
    virtual bool deferUntilLoaded(std::function<void()> /*call*/) { return false; }

    // An empty dictionary changes nothing; otherwise merged, then setAttribute with it.
    virtual void _setAttribute(const base::Value& changed);
    // The attribute, or nothing (view components add computed values).
    virtual std::optional<base::Value> getAttribute(const std::string& name) const;
    // Appends the name unless present, then addEvent (also when it was present).
    virtual void _addEvent(const std::string& name);
    // removeEvent, then the name leaves the list.
    virtual void _removeEvent(const std::string& name);
    // dispose; view components also leave the tree.
    virtual void _destroy();
    bool isDisposed() const { return m_disposed; }

    // Events. The record holds "target" (the description of `target`, this object when none),
    // "currentTarget" (this object's) and the options merged last. Template clones fire under
    // their template's ref. Answers the script's answer.
    std::optional<base::Value> fireEvent(const std::string& name, const std::optional<base::Value>& detail);
    std::optional<base::Value> fireEvent(const std::string& name, const base::Value& options);
    std::optional<base::Value> _fireEvent(
        const std::string& name, const base::Value& options, const QNTBaseComponent* target);
    // {"id" when present, "type", "dataset", "attributes"}.
    virtual base::Value _getEventTargetInfo() const;

    std::shared_ptr<QNTBaseComponent> sharedBase() { return shared_from_this(); }

private:
    void makeAttributeDictionary() const;

    std::string m_ref;
    std::string m_type;
    // A dictionary from initWithRef on, unless the attributes are compact (then null).
    mutable base::Value m_attributes;
    mutable QNTCompactAttributes m_compact;
    // Set by initWithStreamAttributes for initWithRef: the compact attributes stay.
    bool m_keepCompact { false };
    std::vector<std::string> m_events;
    std::shared_ptr<QNTPageContext> m_pageContext;
    // What only components made from a template have (made when one is set).
    struct Template {
        std::optional<base::Value> elementData;
        std::optional<std::string> templeteRef;
    };
    Template& templatePart();
    std::unique_ptr<Template> m_template;
    bool m_disposed { false };
};
