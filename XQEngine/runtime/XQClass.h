#pragma once

#include "XQEngine/runtime/XQValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

class XQObject;

// What a method takes and answers: no argument or one, a result or none.
struct XQMethodSignature {
    unsigned argumentCount = 0;
    bool returnsValue = false;
};

// The body of a method. Instance methods receive their object; class methods receive null.
using XQMethodImp = std::function<XQValue(XQObject* self, XQValue&& argument)>;

// A selector's implementation and signature in a class's method table.
struct XQMethod {
    XQMethodImp imp;
    XQMethodSignature signature;

    // The dynamic call: `argument` reaches the body only when the method takes exactly one
    // argument (otherwise the method is called plainly); the result is nothing unless the method
    // returns one.
    XQValue invoke(XQObject* self, XQValue argument = {}) const;
};

// Everything a class brings to the registry. Usually filled by XQ_REGISTER_CLASS (XQRuntime.h).
struct XQClassDescription {
    std::string name;
    std::string superclassName; // empty for a root class
    std::function<std::shared_ptr<XQObject>()> factory; // empty for an abstract class
    std::optional<std::type_index> type; // the C++ type whose objects belong to this class
    std::vector<std::pair<std::string, XQMethod>> instanceMethods; // in this order
    std::vector<std::pair<std::string, XQMethod>> classMethods;
};

// One registered class: its name, its superclass (by name), how to make an instance, and its own
// instance and class method tables, keyed by selector ("jsmethod_open:", "jsproperty_version",
// "onAppLaunch:"). Look-ups see own and inherited methods; superclasses are found by name when
// asked, so classes may register in any order. Classes live for the whole process.
//
// Look-ups are safe on any thread. The method tables change only through registration and
// XQRuntime::classReplaceMethod, which happen at start-up before the methods are in use.
class XQClass {
public:
    explicit XQClass(XQClassDescription description);
    XQClass(const XQClass&) = delete;
    XQClass& operator=(const XQClass&) = delete;

    const std::string& name() const { return m_name; }
    const std::string& superclassName() const { return m_superclassName; }
    const XQClass* superclass() const;
    // Whether this class is the named one or derives from it.
    bool isSubclassOfClass(std::string_view className) const;

    bool canCreateInstances() const { return static_cast<bool>(m_factory); }
    // A new object of the class, or null for an abstract class or a factory that made none.
    std::shared_ptr<XQObject> createInstance() const;

    // Own or inherited methods; null when neither the class nor a superclass has the selector.
    const XQMethod* instanceMethod(std::string_view selector) const;
    const XQMethod* classMethod(std::string_view selector) const;
    // The class's own methods only.
    const XQMethod* ownInstanceMethod(std::string_view selector) const;
    const XQMethod* ownClassMethod(std::string_view selector) const;
    // Selectors of the class's own methods in registration order (inherited ones not listed).
    std::vector<std::string> ownInstanceMethodNames() const;
    std::vector<std::string> ownClassMethodNames() const;

    // Whether objects of the class answer the selector as an instance method (own or inherited).
    bool instancesRespondToSelector(std::string_view selector) const
    {
        return instanceMethod(selector) != nullptr;
    }

    // The class side of the object helpers: class methods, own or inherited.
    bool xq_respondsSelector(std::string_view selector) const { return classMethod(selector) != nullptr; }
    XQValue xq_invokeMethod(std::string_view selector, XQValue object = {}) const;
    void xq_invokeNoReturnMethod(std::string_view selector, XQValue object = {}) const;

private:
    friend class XQClassRegistry;

    struct SelectorHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    struct MethodTable {
        std::unordered_map<std::string, XQMethod, SelectorHash, std::equal_to<>> methods;
        std::vector<std::string> order;

        XQMethod* find(std::string_view selector);
        const XQMethod* find(std::string_view selector) const;
        void set(std::string_view selector, XQMethod method);
    };

    // Walks the class and its superclasses; the caller holds the registry's lock.
    const XQMethod* findMethodLocked(bool classSide, std::string_view selector) const;
    const XQClass* superclassLocked() const;
    MethodTable& table(bool classSide) { return classSide ? m_classMethods : m_instanceMethods; }
    const MethodTable& table(bool classSide) const { return classSide ? m_classMethods : m_instanceMethods; }

    std::string m_name;
    std::string m_superclassName;
    std::function<std::shared_ptr<XQObject>()> m_factory;
    MethodTable m_instanceMethods;
    MethodTable m_classMethods;
};
