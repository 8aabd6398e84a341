/*
 * Sets up script-made objects, keeps their attributes and sends their events to the page. The
 * attributes live in one of two forms, a compact block or a dictionary, and a compact value that
 * tests true is the one that counts. Reading one stored attribute leaves the block as it is, while
 * a merge, an event record or a call of attributes() turns it into a dictionary for good. Changes
 * are stored first and then passed to the subclass hooks.
 */
#include "native/core/QNTBaseComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTBaseComponent, XQObject)
{
}

QNTBaseComponent::~QNTBaseComponent() = default;

void QNTBaseComponent::initWithRef(const std::string& ref, const std::string& type,
    base::Value attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    m_ref = ref;
    m_type = type;
    m_pageContext = pageContext;
    m_events.clear();
    // The flag serves one call: it is cleared before the hook runs, so that a later initWithRef
    // takes its own attributes again. The argument is ignored here because m_compact already holds
    // the content.
    if (m_keepCompact) {
        m_keepCompact = false;
        m_attributes = base::Value();
        static const base::Value none = base::Value::object();
        setupWithAttributes(none, pageContext);
        return;
    }
    m_compact = {};
    bool isObject = attributes.is_object();
    m_attributes = isObject ? std::move(attributes) : base::Value::object();
    // The argument has been moved from when it was a dictionary, so the hook gets the stored one.
    // Otherwise the hook sees the original value, such as null, while an empty dictionary is
    // stored.
    setupWithAttributes(isObject ? m_attributes : attributes, pageContext);
}

void QNTBaseComponent::initWithStreamAttributes(const std::string& ref, const std::string& type,
    QNTCompactAttributes attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    // Attributes that test false cannot stay compact, because every reader would then look into
    // m_attributes; they take the dictionary way.
    if (!keepsCompactAttributes() || !attributes) {
        initWithRef(ref, type, attributes.toValue(), pageContext);
        return;
    }
    m_compact = std::move(attributes);
    // The kind's own steps of initWithRef run too.
    m_keepCompact = true;
    initWithRef(ref, type, base::Value(), pageContext);
}

// Called from const accessors, hence the mutable fields. The dictionary is built before the block
// is dropped, and text views taken from the block's items end with it.
void QNTBaseComponent::makeAttributeDictionary() const
{
    m_attributes = m_compact.toValue();
    m_compact = {};
}

std::optional<base::Value> QNTBaseComponent::storedAttribute(std::string_view name) const
{
    if (m_compact) {
        auto item = m_compact.find(name);
        return item ? std::optional<base::Value>(item->value()) : std::nullopt;
    }
    if (!m_attributes.is_object())
        return std::nullopt;
    auto found = m_attributes.find(name);
    return found != m_attributes.end() ? std::optional<base::Value>(*found) : std::nullopt;
}

void QNTBaseComponent::_setAttribute(const base::Value& changed)
{
    if (!changed.is_object() || changed.empty())
        return;
    // Merged before the hook runs, so a subclass that reads attributes() there sees the new
    // values. A null is stored, not taken as a removal: {"a":1,"b":2} changed by {"b":null}
    // becomes {"a":1,"b":null}.
    base::Value& all = attributes();
    for (const auto& [key, value] : changed.items())
        all[key] = value;
    setAttribute(changed);
}

std::optional<base::Value> QNTBaseComponent::getAttribute(const std::string& name) const
{
    return storedAttribute(name);
}

void QNTBaseComponent::_addEvent(const std::string& name)
{
    if (std::find(m_events.begin(), m_events.end(), name) == m_events.end())
        m_events.push_back(name);
    addEvent(name);
}

void QNTBaseComponent::_removeEvent(const std::string& name)
{
    // The hook runs while the name is still listed, and also for a name that was never added.
    removeEvent(name);
    std::erase(m_events, name);
}

void QNTBaseComponent::_destroy()
{
    if (m_disposed)
        return;
    // Set before dispose, so a _destroy reached from inside it returns at once and the hook runs
    // only once.
    m_disposed = true;
    dispose();
}

std::optional<base::Value> QNTBaseComponent::fireEvent(
    const std::string& name, const std::optional<base::Value>& detail)
{
    base::Value options = base::Value::object();
    // Without a detail the record has no "detail" key at all, rather than a null one.
    if (detail)
        options["detail"] = *detail;
    return _fireEvent(name, options, nullptr);
}

std::optional<base::Value> QNTBaseComponent::fireEvent(const std::string& name, const base::Value& options)
{
    return _fireEvent(name, options, nullptr);
}

std::optional<base::Value> QNTBaseComponent::_fireEvent(
    const std::string& name, const base::Value& options, const QNTBaseComponent* target)
{
    base::Value record = base::Value::object();
    record["target"] = (target ? target : this)->_getEventTargetInfo();
    record["currentTarget"] = _getEventTargetInfo();
    if (options.is_object()) {
        // An option named "target" or "currentTarget" replaces the description made above.
        for (const auto& [key, value] : options.items())
            record[key] = value;
    }
    // With no page context or no page left, the event is dropped and the caller gets no answer.
    auto page = m_pageContext ? m_pageContext->page() : nullptr;
    if (!page)
        return std::nullopt;
    const auto& templeteRef = this->templeteRef();
    return page->_componentFireEvent(templeteRef ? *templeteRef : m_ref, name, record);
}

const std::optional<base::Value>& QNTBaseComponent::elementData() const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<base::Value> none;
    return m_template ? m_template->elementData : none;
}

QNTBaseComponent::Template& QNTBaseComponent::templatePart()
{
    if (!m_template)
        m_template = std::make_unique<Template>();
    return *m_template;
}

void QNTBaseComponent::setElementData(std::optional<base::Value> data)
{
    // Clearing data that was never set makes no template part, which keeps ordinary components
    // small.
    if (data || m_template)
        templatePart().elementData = std::move(data);
}

const std::optional<std::string>& QNTBaseComponent::templeteRef() const
{
    static const std::optional<std::string> none;
    return m_template ? m_template->templeteRef : none;
}

void QNTBaseComponent::setTempleteRef(std::optional<std::string> ref)
{
    if (ref || m_template)
        templatePart().templeteRef = std::move(ref);
}

base::Value QNTBaseComponent::_getEventTargetInfo() const
{
    // This needs the whole dictionary, so firing an event ends the compact form.
    const base::Value& all = attributes();
    base::Value info = base::Value::object();
    if (auto id = all.find("id"); id != all.end())
        info["id"] = *id;
    info["type"] = m_type;
    base::Value dataset = base::Value::object();
    for (const auto& [key, value] : all.items()) {
        // The five characters of the prefix are cut off: "data-user-id" becomes "user-id" in the
        // dataset, and keeps its full name under "attributes".
        if (key.starts_with("data-"))
            dataset[key.substr(5)] = value;
    }
    info["dataset"] = std::move(dataset);
    info["attributes"] = all;
    return info;
}
