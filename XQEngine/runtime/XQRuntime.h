#pragma once

#include "XQEngine/runtime/XQClass.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

template <class T> class XQClassBuilder;

// The engine's look-up of code by name: one registry of classes (by name, each with its
// superclass name, a factory and its instance and class method tables) and of protocols (by
// name, with their optional method names). Classes register from static initialisers with
// XQ_REGISTER_CLASS in their .cpp; the engine's libraries are linked whole, so no registration is
// dropped. Look-ups are safe on any thread; registration after start-up and method exchange take
// an exclusive lock and must not run while the methods concerned are running.
class XQRuntime {
public:
    // The class registered under the name, or null.
    static const XQClass* getClass(std::string_view name);
    // The class's name; empty for null.
    static std::string getClassString(const XQClass* cls);
    // Selectors are their names ("open:", "jsproperty_version").
    static std::string getSelector(std::string_view name) { return std::string(name); }
    // The optional instance methods of the protocol, in the order it was registered with; empty
    // when no protocol has the name.
    static std::vector<std::string> methodsForProtocol(std::string_view protocolName);

    // Exchanges two methods of `cls`: afterwards `origin` runs the body written for
    // `replacement` and `replacement` runs the former body of `origin`. Works on the instance side
    // when `origin` is an instance method (own or inherited), else on the class side. An inherited
    // method is first added to `cls` itself, so superclasses and sibling classes never change;
    // exchanging twice restores the first state. Nothing happens when either method is missing.
    static void classReplaceMethod(const XQClass* cls, std::string_view origin, std::string_view replacement);

    // Calls the target's instance method (or the class's class method) by selector: `object`
    // reaches a one-argument method, an argument-less method is called plainly, and the result is
    // nothing unless the method returns one. A selector the target does not answer gives nothing.
    // (Callers test xq_respondsSelector first; the bridge may keep the XQMethod and call
    // XQMethod::invoke itself to save the second look-up.)
    static XQValue invokeMethod(XQObject& target, std::string_view selector, XQValue object = {});
    static XQValue invokeMethod(const XQClass& target, std::string_view selector, XQValue object = {});
    static void invokeNoReturnMethod(XQObject& target, std::string_view selector, XQValue object = {});
    static void invokeNoReturnMethod(const XQClass& target, std::string_view selector, XQValue object = {});

    // The class of an object: the class registered for its C++ type, or null.
    static const XQClass* classOf(const XQObject& object);
    // A new object of the named class; null when there is no such class or it makes none.
    static std::shared_ptr<XQObject> createInstance(std::string_view className);

    // Registration. A name can be registered once; a second registration of the same name is
    // refused (null). The first registration of a C++ type makes it the class of its objects.
    static const XQClass* registerClass(XQClassDescription description);
    template <class T>
    static const XQClass* registerClass(
        std::string name, std::string superclassName, void (*describe)(XQClassBuilder<T>&) = nullptr);
    static void registerProtocol(std::string name, std::vector<std::string> optionalInstanceMethods);

    // Points a name at another registered class (null removes the name) and answers the class it
    // named before. Meant for test doubles of leaf classes, which restore the previous class when
    // done; objects keep the class of their own type whatever their name now finds.
    static const XQClass* setClassForName(std::string_view name, const XQClass* cls);
};

namespace XQRuntimeDetail {

// The signature R(Args...) of a callable: function pointers, member function pointers (the
// object becomes the first parameter) and function objects such as lambdas.
template <class F> struct FunctionOf;
template <class R, class... A> struct FunctionOf<R (*)(A...)> {
    using type = R(A...);
};
template <class R, class... A> struct FunctionOf<R (*)(A...) noexcept> : FunctionOf<R (*)(A...)> {
};
template <class R, class C, class... A> struct FunctionOf<R (C::*)(A...)> {
    using type = R(C&, A...);
    using operatorType = R(A...);
};
template <class R, class C, class... A> struct FunctionOf<R (C::*)(A...) const> {
    using type = R(const C&, A...);
    using operatorType = R(A...);
};
template <class R, class C, class... A>
struct FunctionOf<R (C::*)(A...) noexcept> : FunctionOf<R (C::*)(A...)> {
};
template <class R, class C, class... A>
struct FunctionOf<R (C::*)(A...) const noexcept> : FunctionOf<R (C::*)(A...) const> {
};

template <class F> struct SignatureOfCallable {
    using type = typename FunctionOf<decltype(&F::operator())>::operatorType;
};
template <class F>
requires(std::is_member_function_pointer_v<F> || std::is_pointer_v<F>) struct SignatureOfCallable<F> {
    using type = typename FunctionOf<F>::type;
};
template <class F> using SignatureOf = typename SignatureOfCallable<F>::type;

template <class T> struct IsSharedPtr : std::false_type {
};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using element = T;
};

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
};

// Turns the call's XQValue into the parameter a body declares. A missing or different kind of
// argument arrives as the empty one (a null value, a null object).
template <class A> decltype(auto) argument(XQValue& value)
{
    using Plain = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Plain, XQValue>) {
        return std::move(value);
    } else if constexpr (std::is_same_v<Plain, base::Value>) {
        static_assert(std::is_same_v<A, Plain> || std::is_same_v<A, const Plain&>,
            "take a value as base::Value or const base::Value&");
        if constexpr (std::is_same_v<A, Plain>) {
            return value.takeValue();
        } else {
            static const base::Value null;
            const base::Value* held = value.value();
            return static_cast<const base::Value&>(held ? *held : null);
        }
    } else if constexpr (IsSharedPtr<Plain>::value) {
        static_assert(std::is_same_v<A, Plain> || std::is_same_v<A, const Plain&>,
            "take an object as std::shared_ptr<T> or const std::shared_ptr<T>&");
        return value.template takeObject<typename IsSharedPtr<Plain>::element>();
    } else {
        static_assert(sizeof(A) == 0, "a method takes XQValue, base::Value or std::shared_ptr<T>");
    }
}

// Turns what a body returns into the call's result.
template <class R> XQValue result(R&& returned)
{
    using Plain = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<Plain, XQValue>) {
        return std::forward<R>(returned);
    } else if constexpr (IsSharedPtr<Plain>::value) {
        return XQValue(std::forward<R>(returned));
    } else if constexpr (IsOptional<Plain>::value) {
        if (!returned)
            return {};
        return result(*std::forward<R>(returned));
    } else {
        static_assert(std::is_constructible_v<base::Value, R>,
            "a method returns void, XQValue, base::Value (or what makes one) or std::shared_ptr<T>");
        return XQValue(base::Value(std::forward<R>(returned)));
    }
}

template <class Signature> struct Adapter;

// Class methods: R() or R(A).
template <class R, class... A> struct Adapter<R(A...)> {
    static_assert(sizeof...(A) <= 1, "a method called by name takes at most one argument");

    template <class F> static XQMethod make(F fn)
    {
        XQMethod method;
        method.signature = { sizeof...(A), !std::is_void_v<R> };
        method.imp = [fn = std::move(fn)](XQObject*, [[maybe_unused]] XQValue&& value) -> XQValue {
            if constexpr (std::is_void_v<R>) {
                std::invoke(fn, argument<A>(value)...);
                return {};
            } else {
                return result(std::invoke(fn, argument<A>(value)...));
            }
        };
        return method;
    }
};

// Instance methods: R(Self&) or R(Self&, A); the object is checked to be a Self.
template <class Signature> struct InstanceAdapter;
template <class R, class SelfRef, class... A> struct InstanceAdapter<R(SelfRef, A...)> {
    using Self = std::remove_reference_t<SelfRef>;
    static_assert(std::is_lvalue_reference_v<SelfRef>, "an instance method takes its object by reference");
    static_assert(sizeof...(A) <= 1, "a method called by name takes at most one argument");

    template <class F> static XQMethod make(F fn)
    {
        XQMethod method;
        method.signature = { sizeof...(A), !std::is_void_v<R> };
        method.imp = [fn = std::move(fn)](XQObject* object, [[maybe_unused]] XQValue&& value) -> XQValue {
            auto* self = dynamic_cast<Self*>(object);
            if (!self)
                return {};
            if constexpr (std::is_void_v<R>) {
                std::invoke(fn, *self, argument<A>(value)...);
                return {};
            } else {
                return result(std::invoke(fn, *self, argument<A>(value)...));
            }
        };
        return method;
    }
};

template <class T> std::function<std::shared_ptr<XQObject>()> defaultFactory()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return [] { return std::static_pointer_cast<XQObject>(std::make_shared<T>()); };
    else
        return {};
}

} // namespace XQRuntimeDetail

// Fills the registration of class T:
//     cls.instanceMethod("jsmethod_open:", &XQBattery::jsmethod_open);
//     cls.instanceMethod("jsproperty_level", [](XQBattery& self) { return base::Value(self.level()); });
//     cls.classMethod("onAppLaunch:", &XQBattery::onAppLaunch);
// A body takes nothing, an XQValue, a base::Value (by value or const reference) or a
// std::shared_ptr<U> (an argument of another kind arrives empty), and returns nothing, an
// XQValue, a base::Value (or anything that makes one, or an optional of it) or a std::shared_ptr<U>.
template <class T> class XQClassBuilder {
public:
    explicit XQClassBuilder(XQClassDescription& description)
        : m_description(description)
    {
    }

    template <class F> XQClassBuilder& instanceMethod(std::string selector, F fn)
    {
        using Signature = XQRuntimeDetail::SignatureOf<F>;
        static_assert(std::is_base_of_v<typename XQRuntimeDetail::InstanceAdapter<Signature>::Self, T>,
            "an instance method of T takes a T (or a base of T)");
        m_description.instanceMethods.emplace_back(
            std::move(selector), XQRuntimeDetail::InstanceAdapter<Signature>::make(std::move(fn)));
        return *this;
    }

    template <class F> XQClassBuilder& classMethod(std::string selector, F fn)
    {
        using Signature = XQRuntimeDetail::SignatureOf<F>;
        m_description.classMethods.emplace_back(
            std::move(selector), XQRuntimeDetail::Adapter<Signature>::make(std::move(fn)));
        return *this;
    }

    // Replaces the default factory (std::make_shared<T>() when T can be made so, else none).
    XQClassBuilder& factory(std::function<std::shared_ptr<XQObject>()> make)
    {
        m_description.factory = std::move(make);
        return *this;
    }

private:
    XQClassDescription& m_description;
};

template <class T>
const XQClass* XQRuntime::registerClass(
    std::string name, std::string superclassName, void (*describe)(XQClassBuilder<T>&))
{
    static_assert(std::is_base_of_v<XQObject, T>, "registered classes derive from XQObject");
    XQClassDescription description;
    description.name = std::move(name);
    description.superclassName = std::move(superclassName);
    description.factory = XQRuntimeDetail::defaultFactory<T>();
    description.type = std::type_index(typeid(T));
    XQClassBuilder<T> builder(description);
    if (describe)
        describe(builder);
    return registerClass(std::move(description));
}

// Registers class Class (derived from Super, both unqualified names) from a static initialiser;
// the block that follows fills the method tables through `cls`:
//     XQ_REGISTER_CLASS(XQBattery, XQModule)
//     {
//         cls.instanceMethod("jsmethod_getInfo:", &XQBattery::jsmethod_getInfo);
//     }
#define XQ_REGISTER_CLASS(Class, Super)                                                                      \
    static_assert(std::is_base_of_v<Super, Class>, #Class " derives from " #Super);                          \
    static void xqDescribeClass_##Class(XQClassBuilder<Class>&);                                             \
    [[maybe_unused]] static const XQClass* const xqRegisteredClass_##Class                                   \
        = XQRuntime::registerClass<Class>(#Class, #Super, &xqDescribeClass_##Class);                         \
    static void xqDescribeClass_##Class([[maybe_unused]] XQClassBuilder<Class>& cls)

// Registers a protocol and its optional instance methods, in order:
//     XQ_REGISTER_PROTOCOL(UIApplicationDelegate, "applicationDidBecomeActive:",
//     "applicationWillResignActive:")
#define XQ_REGISTER_PROTOCOL(Protocol, ...)                                                                  \
    [[maybe_unused]] static const bool xqRegisteredProtocol_##Protocol                                       \
        = (XQRuntime::registerProtocol(#Protocol, { __VA_ARGS__ }), true)
