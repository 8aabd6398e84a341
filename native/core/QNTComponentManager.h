#pragma once

#include "native/core/QNTCompactAttributes.h"
#include "native/core/QNTSafeMutableDictionary.h"
#include "platform/base/Value.h"
#include "platform/js/ValueRef.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QNTBaseComponent;
class QNTComponent;
class QNTPageContext;
class QNTStyleSheet;
class XQClass;
namespace ui {
class View;
}

// The component table of one page (ref to component or script object, owned) and the hooks of
// the page script carried out on the component a ref names. Refs that name nothing change nothing
// and answer nothing. Main thread.
class QNTComponentManager {
public:
    explicit QNTComponentManager(std::shared_ptr<QNTPageContext> pageContext);
    ~QNTComponentManager();
    QNTComponentManager(const QNTComponentManager&) = delete;
    QNTComponentManager& operator=(const QNTComponentManager&) = delete;

    const std::shared_ptr<QNTPageContext>& pageContext() const { return m_pageContext; }
    std::shared_ptr<QNTComponent> rootComponent() const { return m_rootComponent; }

    // The class by tag unless given. "body" becomes the root; "style" hands its sheet to the page's
    // style manager. A ref already in use: the earlier object is disposed and leaves its parent
    // first, so that no view or subtree of it stays behind.
    std::shared_ptr<QNTBaseComponent> createComponent(
        const std::string& ref, const std::string& type, base::Value attributes, const XQClass* cls);
    // The same, the class by tag, for a create of the page's operation stream (see
    // QNTBaseComponent::initWithStreamAttributes).
    std::shared_ptr<QNTBaseComponent> createComponent(
        const std::string& ref, const std::string& type, QNTCompactAttributes attributes);
    // "parent": "$remove" detaches, another parent ref inserts at "index" (default -1, the end)
    // with "elements" as element data; otherwise the props are the component's attribute change.
    void setAttribute(const base::Value& props, const std::string& ref);
    // What setAttribute does with {"parent": parentRef, "index": index} (parentRef not
    // "$remove"), without the dictionary.
    void appendComponent(const std::string& ref, const std::string& parentRef, long index)
    {
        addComponent(ref, parentRef, std::nullopt, index);
    }
    // "bridge-object": the tag's description for the script; else the component's attribute.
    std::optional<base::Value> getAttribute(const std::string& prop, const std::string& ref);
    void listenEvent(const std::string& event, bool listen, const std::string& ref);
    // A registered synchronous method answers at once, an asynchronous one later through the
    // callback; other names go to the component's callMethod. A callback hears once: a method that
    // returns nothing, neither answers nor keeps its context (and a call on a ref that is gone)
    // gets an empty result.
    std::optional<base::Value> callMethod(const std::string& ref, const std::string& method,
        const js::ValueRef& param, const js::ValueRef& callback);
    void destroyComponent(const std::string& ref);
    // Destroys that object, and forgets its ref while the ref still names it (a ref taken again
    // names another object).
    void destroyComponent(const std::shared_ptr<QNTBaseComponent>& component);
    // The tree is complete: the root's view goes into the page and is laid out at its size.
    void didContentLoaded();
    void _forceLayout(const ui::Size& size);

    std::shared_ptr<QNTBaseComponent> _componentForRef(const std::string& ref) const;
    std::shared_ptr<QNTComponent> _componentForId(const std::string& componentId) const;
    bool _insertView(const std::shared_ptr<ui::View>& view, const std::string& componentId);
    // A clone of a template element ({"id", "type", "attributes", "events", "children"}).
    std::shared_ptr<QNTBaseComponent> _createTemplateComponentWithElementData(const base::Value& elementData);
    // A style element's sheet arrived after the components were styled: every view component
    // applies what that sheet says of it (the others are left alone).
    void _applyStyle(const QNTStyleSheet& sheet);
    // Every entry is disposed and the table emptied; the root stays until a new "body".
    void reset();

    size_t componentCount() const { return m_componentDict.count(); }

private:
    // A new object of `cls` (null: the class of the tag `type`), or null when there is none.
    static std::shared_ptr<QNTBaseComponent> instantiate(const std::string& type, const XQClass* cls);
    // A component just set up: the root, a style element's sheet, its ref in the table.
    std::shared_ptr<QNTBaseComponent> placeCreated(
        const std::shared_ptr<QNTBaseComponent>& made, const std::string& ref, const std::string& type);
    void addComponent(const std::string& ref, const std::string& parentRef,
        const std::optional<base::Value>& elementData, long index);
    // A page operation the engine refuses: reported to the page's exception handler.
    void reportRefusal(const std::string& name, const std::string& message) const;

    QNTSafeMutableDictionary<std::string, std::shared_ptr<QNTBaseComponent>> m_componentDict;
    uint64_t m_templateComponentId { 0 };
    std::shared_ptr<QNTPageContext> m_pageContext;
    std::shared_ptr<QNTComponent> m_rootComponent;
};
