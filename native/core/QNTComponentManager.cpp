#include "native/core/QNTComponentManager.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTBaseComponent.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/css/QNTStyleManager.h"
#include "native/core/css/QNTStyleSheet.h"
#include "platform/base/Numbers.h"
#include "platform/js/Context.h"
#include "platform/js/Exception.h"
#include "platform/js/ProtectedValue.h"
#include "platform/ui/View.h"

#include <typeinfo>
#include <unordered_map>

namespace {

// What adding a component asks of its class, answered once per class: every component of a page
// is added to its parent.
struct AddedKind {
    bool dialog = false;
    bool templated = false;
};

AddedKind addedKindOf(const QNTBaseComponent& object)
{
    // By the object's C++ type, which names its class, without asking the runtime each time (keyed
    // by the address of the type's description: no hashing of its name).
    thread_local std::unordered_map<const std::type_info*, AddedKind> kinds;
    const std::type_info* type = &typeid(object);
    if (auto found = kinds.find(type); found != kinds.end())
        return found->second;
    const XQClass* cls = XQRuntime::classOf(object);
    if (!cls)
        return {};
    AddedKind kind { cls->isSubclassOfClass("QNTDialogComponent"), cls->isSubclassOfClass("QNTTemplateComponent") };
    kinds.emplace(type, kind);
    return kind;
}

// The object as a view component (sharing its ownership), or null.
std::shared_ptr<QNTComponent> asComponent(const std::shared_ptr<QNTBaseComponent>& object)
{
    QNTComponent* component = object ? object->asComponent() : nullptr;
    return component ? std::shared_ptr<QNTComponent>(object, component) : nullptr;
}

// An instance of a class as a component: whether a class's instances are components is asked
// of the first one only (every instance of a class is of the same C++ type).
std::shared_ptr<QNTBaseComponent> asBaseComponent(const XQClass& cls, std::shared_ptr<XQObject> object)
{
    thread_local std::unordered_map<const XQClass*, bool> components;
    if (!object)
        return nullptr;
    auto known = components.find(&cls);
    if (known == components.end()) {
        bool is = dynamic_cast<QNTBaseComponent*>(object.get()) != nullptr;
        known = components.emplace(&cls, is).first;
    }
    return known->second ? std::static_pointer_cast<QNTBaseComponent>(std::move(object)) : nullptr;
}

// "parent" and "id" may come as numbers: they are refs all the same.
std::optional<std::string> refText(const base::Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<int64_t>());
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

// The text entry of an element description; an entry of another kind reads as no text.
std::string elementText(const base::Value& element, const char* key)
{
    auto found = element.find(key);
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Every call with a callback hears once: a component method that neither answered nor kept its
// context to answer later (the last reference is this one) is answered with an empty result.
void answerIfDropped(std::shared_ptr<QNTMethodContext> context)
{
    if (context && context.use_count() == 1 && context->callbackEnabled() && !context->answered())
        context->callbackWithRet(std::nullopt, std::nullopt, true);
}

// A module's methods answer by the module's own rules.
void answerIfDropped(std::shared_ptr<XQModuleMethodContext>) { }

// A method of the tag's registry entry, on its target (the component, or the module that a module
// tag's element hosts): a synchronous one answers at once; an asynchronous one runs on the main
// thread (at once when already there) and answers through its context.
template <class Target, class Context>
std::optional<base::Value> invokeRegisteredMethod(
    const std::shared_ptr<Target>& target, const std::string& method, bool sync, std::shared_ptr<Context> context)
{
    if (sync) {
        XQValue answer = target->xq_invokeMethod(
            QNTComponentRegistedInfo::selectorForSyncMethod(method), XQValue(context));
        if (const base::Value* value = answer.value())
            return *value;
        return std::nullopt;
    }
    std::string selector = QNTComponentRegistedInfo::selectorForMethod(method);
    QNTRunOnMainThread([target, selector, context = std::move(context)]() mutable {
        target->xq_invokeNoReturnMethod(selector, XQValue(context));
        answerIfDropped(std::move(context));
    });
    return std::nullopt;
}

} // namespace

QNTComponentManager::QNTComponentManager(std::shared_ptr<QNTPageContext> pageContext)
    : m_pageContext(std::move(pageContext))
{
}

QNTComponentManager::~QNTComponentManager()
{
    // The tree from its root down first: each parent lets its children go at once.
    if (auto root = m_rootComponent)
        destroyComponent(std::static_pointer_cast<QNTBaseComponent>(root));
    for (auto& [ref, component] : m_componentDict.removeAllObjects())
        component->_destroy();
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::createComponent(
    const std::string& ref, const std::string& type, base::Value attributes, const XQClass* cls)
{
    auto made = instantiate(type, cls);
    if (!made)
        return nullptr;
    made->initWithRef(ref, type, std::move(attributes), m_pageContext);
    return placeCreated(made, ref, type);
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::createComponent(
    const std::string& ref, const std::string& type, QNTCompactAttributes attributes)
{
    auto made = instantiate(type, nullptr);
    if (!made)
        return nullptr;
    made->initWithStreamAttributes(ref, type, std::move(attributes), m_pageContext);
    return placeCreated(made, ref, type);
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::instantiate(const std::string& type, const XQClass* cls)
{
    if (!cls)
        cls = QNTComponentClassForType(type);
    return cls ? asBaseComponent(*cls, cls->createInstance()) : nullptr;
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::placeCreated(
    const std::shared_ptr<QNTBaseComponent>& made, const std::string& ref, const std::string& type)
{
    using namespace std::string_view_literals;
    if (type == "body"sv) {
        if (auto root = asComponent(made))
            m_rootComponent = root;
    } else if (type == "style"sv) {
        std::weak_ptr<QNTBaseComponent> weak = made;
        auto context = m_pageContext;
        QNTRunOnMainThread([weak, context] {
            auto element = weak.lock();
            auto page = context ? context->page() : nullptr;
            if (!element || !page)
                return;
            auto sheet = element->styleSheet();
            if (!sheet)
                return;
            page->styleManager().addStyleComponent(sheet);
            // A sheet added once components are styled applies to those it matches (the
            // others resolve it whenever they next style themselves).
            if (!sheet->styleStore().empty())
                page->componentManager()->_applyStyle(*sheet);
        });
    }

    // A ref taken again names the new object from now on. The earlier one keeps its place in the
    // tree, its view and its state, and goes with its parent; one in no tree (nothing can reach
    // it any more) is let go.
    if (auto earlier = m_componentDict.exchangeObject(made, ref); earlier && *earlier != made) {
        auto placed = asComponent(*earlier);
        if (!placed || (!placed->supercomponent() && placed != m_rootComponent))
            (*earlier)->_destroy();
    }
    return made;
}

void QNTComponentManager::setAttribute(const base::Value& props, const std::string& ref)
{
    if (!props.is_object())
        return;
    auto parent = props.find("parent");
    std::optional<std::string> parentRef = parent != props.end() ? refText(*parent) : std::nullopt;
    if (parentRef && *parentRef == "$remove") {
        if (auto component = asComponent(_componentForRef(ref)))
            component->_removeFromParent();
        return;
    }
    if (parentRef) {
        // A negative index (or none) appends.
        long index = -1;
        if (auto found = props.find("index");
            found != props.end() && found->is_number() && found->get<double>() >= 0)
            index = base::boundedIntegerNumber<long>(*found, base::NumberKind::Index).value_or(-1);
        std::optional<base::Value> elements;
        if (auto found = props.find("elements"); found != props.end() && found->is_object())
            elements = *found;
        addComponent(ref, *parentRef, elements, index);
        return;
    }
    if (auto component = _componentForRef(ref))
        component->_setAttribute(props);
}

void QNTComponentManager::addComponent(const std::string& ref, const std::string& parentRef,
    const std::optional<base::Value>& elementData, long index)
{
    auto [childObject, parentObject] = m_componentDict.objectsForKeys(ref, parentRef);
    auto child = asComponent(childObject.value_or(nullptr));
    auto parent = asComponent(parentObject.value_or(nullptr));
    if (!child || !parent)
        return;
    AddedKind kind = addedKindOf(*child);
    if (kind.dialog)
        return;
    if (auto refusal = parent->refusalToAdopt(*child)) {
        reportRefusal("HierarchyRequestError", *refusal + " (" + ref + " into " + parentRef + ")");
        return;
    }
    if (kind.templated)
        child->setElementData(elementData);
    parent->addSubcomponent(child, index);
}

void QNTComponentManager::reportRefusal(const std::string& name, const std::string& message) const
{
    // As the page's other refused operations: to the page's exception handler, without stopping
    // the operations that follow it.
    auto page = m_pageContext ? m_pageContext->page() : nullptr;
    if (page)
        page->bridge().jsContext().reportException(js::Exception { name, message, name + ": " + message });
}

std::optional<base::Value> QNTComponentManager::getAttribute(const std::string& prop, const std::string& ref)
{
    auto component = _componentForRef(ref);
    if (!component)
        return std::nullopt;
    if (prop == "bridge-object") {
        auto info = QNTComponentRegistry::shared().infoForType(component->type());
        if (!info)
            return base::Value { { "methods", base::Value::array() }, { "attrs", base::Value::array() } };
        return info->bridgeObject();
    }
    return component->getAttribute(prop);
}

void QNTComponentManager::listenEvent(const std::string& event, bool listen, const std::string& ref)
{
    auto component = _componentForRef(ref);
    if (!component)
        return;
    if (listen)
        component->_addEvent(event);
    else
        component->_removeEvent(event);
}

std::optional<base::Value> QNTComponentManager::callMethod(const std::string& ref, const std::string& method,
    const js::ValueRef& param, const js::ValueRef& callback)
{
    auto component = _componentForRef(ref);
    if (!component) {
        answerIfDropped(QNTMethodContext::initWithMethod(method, std::nullopt, callback));
        return std::nullopt;
    }
    // A parameter its conversion refused in part (nested too deeply, cyclic, a getter that threw)
    // is answered as a parameter error: the method does not run on what is left of it.
    auto page = m_pageContext ? m_pageContext->page() : nullptr;
    size_t reported = page ? page->bridge().reportedExceptionCount() : 0;
    std::optional<base::Value> value = param.toValue();
    if (page && page->bridge().reportedExceptionCount() != reported) {
        QNTMethodContext::initWithMethod(method, std::nullopt, callback)
            ->callbackWithRet(std::nullopt, base::Value { { "code", -1 }, { "msg", "param error" } }, true);
        return std::nullopt;
    }
    auto info = QNTComponentRegistry::shared().infoForType(component->type());
    bool sync = false;
    bool registered = info && info->canInvokeMethod(method, sync);
    // The element of a module's tag: the module's own methods answer, with a module call context;
    // without a module (its class shows no view) only the element's own methods do.
    if (registered && info->cls() && info->cls()->isSubclassOfClass("XQModule")) {
        if (auto module = component->hostedModule()) {
            // A module reads its parameters as a dictionary: anything else is an empty one, as a
            // web page's call gives it.
            base::Value argument = std::move(value).value_or(base::Value());
            if (!argument.is_object())
                argument = base::Value::object();
            return invokeRegisteredMethod(module, method, sync,
                XQModuleMethodContext::initWithModule(module, method, std::move(argument), callback));
        }
        // Before its view loads the element has no module yet: an asynchronous call waits for it
        // and is made again then, through this same path.
        if (!sync) {
            std::weak_ptr<QNTBaseComponent> weakComponent = component;
            auto again = [weakComponent, ref, method, kept = js::ProtectedValue(param),
                             answer = js::ProtectedValue(callback)] {
                auto waited = weakComponent.lock();
                auto context = waited ? waited->pageContext() : nullptr;
                auto waitedPage = context ? context->page() : nullptr;
                if (waitedPage && waitedPage->componentManager())
                    waitedPage->componentManager()->callMethod(ref, method, kept.get(), answer.get());
                else
                    answerIfDropped(QNTMethodContext::initWithMethod(method, std::nullopt, answer.get()));
            };
            if (component->deferUntilLoaded(std::move(again)))
                return std::nullopt;
        }
        registered = false;
    }

    auto context = QNTMethodContext::initWithMethod(method, std::move(value), callback);
    context->setJsParam(param);
    if (registered)
        return invokeRegisteredMethod(component, method, sync, std::move(context));
    // A value returned is the answer; otherwise the callback hears once.
    std::optional<base::Value> answer = component->callMethod(*context);
    if (!answer)
        answerIfDropped(std::move(context));
    return answer;
}

void QNTComponentManager::destroyComponent(const std::string& ref)
{
    auto component = _componentForRef(ref);
    if (!component)
        return;
    component->_destroy();
    m_componentDict.removeObjectForKey(ref);
}

void QNTComponentManager::destroyComponent(const std::shared_ptr<QNTBaseComponent>& component)
{
    if (!component)
        return;
    component->_destroy();
    m_componentDict.removeObjectForKey(component->ref(), component);
}

void QNTComponentManager::didContentLoaded()
{
    auto page = m_pageContext ? m_pageContext->page() : nullptr;
    if (!page || !m_rootComponent)
        return;
    page->_addRootView(m_rootComponent->view());
    m_rootComponent->applyLayoutWithSize(page->layoutSize(), 0);
}

void QNTComponentManager::_forceLayout(const ui::Size& size)
{
    if (m_rootComponent)
        m_rootComponent->_forceLayout(size);
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::_componentForRef(const std::string& ref) const
{
    return m_componentDict.objectForKey(ref).value_or(nullptr);
}

std::shared_ptr<QNTComponent> QNTComponentManager::_componentForId(const std::string& componentId) const
{
    for (const auto& object : m_componentDict.allValues()) {
        auto component = std::dynamic_pointer_cast<QNTComponent>(object);
        if (!component)
            continue;
        auto id = component->storedAttribute("id");
        if (id && refText(*id) == componentId)
            return component;
    }
    return nullptr;
}

bool QNTComponentManager::_insertView(const std::shared_ptr<ui::View>& view, const std::string& componentId)
{
    auto component = _componentForId(componentId);
    if (!component)
        return false;
    component->_addModuleView(view);
    return true;
}

std::shared_ptr<QNTBaseComponent> QNTComponentManager::_createTemplateComponentWithElementData(
    const base::Value& elementData)
{
    if (!elementData.is_object())
        return nullptr;
    std::string id = refText(elementData.value("id", base::Value())).value_or("");
    ++m_templateComponentId;
    std::string ref = id + "_t_" + std::to_string(m_templateComponentId);
    std::string type = elementText(elementData, "type");
    auto clone = createComponent(ref, type, elementData.value("attributes", base::Value::object()), nullptr);
    if (!clone)
        return nullptr;
    clone->setTempleteRef(id);
    if (auto events = elementData.find("events"); events != elementData.end() && events->is_array()) {
        for (const auto& name : *events) {
            if (name.is_string())
                clone->events().push_back(name.get<std::string>());
        }
    }
    auto parent = std::dynamic_pointer_cast<QNTComponent>(clone);
    if (auto children = elementData.find("children");
        parent && children != elementData.end() && children->is_array()) {
        for (const auto& childData : *children) {
            if (!childData.is_object() || elementText(childData, "type") == "#text")
                continue;
            auto child = _createTemplateComponentWithElementData(childData);
            if (child)
                addComponent(child->ref(), clone->ref(), childData, -1);
        }
    }
    return clone;
}

void QNTComponentManager::_applyStyle(const QNTStyleSheet& sheet)
{
    for (const auto& object : m_componentDict.allValues()) {
        if (auto component = std::dynamic_pointer_cast<QNTComponent>(object);
            component && component->isLoaded())
            component->_applyStyle(sheet);
    }
}

void QNTComponentManager::reset()
{
    for (auto& [ref, component] : m_componentDict.removeAllObjects())
        component->dispose();
}
