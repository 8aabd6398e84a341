#pragma once

#include "platform/base/HookPoint.h"

#include <functional>
#include <optional> // fixtures keep a scope in an optional to start it in SetUp
#include <type_traits>
#include <utility>

namespace xqtest {

// Puts a replacement into one global slot while the scope lives and puts the previous value back
// at destruction, so a failed assertion (which leaves the test early) cannot leak a test double
// into the next test. A slot is reached through either
//  - an exchange: a function that sets a value and answers the one it replaces
//        xqtest::SwapScope<const XQClass*> alias(
//            [](const XQClass* cls) { return XQRuntime::setClassForName("Alias", cls); }, doubleClass);
//  - a plain setter: `restored` comes back, by default the empty value (for slots without a getter
//    whose default is empty), or what the getter answered before
//        xqtest::SwapScope sink(base::Log::setSink, [&](std::string_view line) { ... });
//        xqtest::SwapScope none(XQLaunchAdStore::setSharedStore, nullptr, XQLaunchAdStore::sharedStore());
template <class Value> class SwapScope {
public:
    // The values are not deduced from: a lambda given as a sink would be taken for the value type.
    template <class Set>
    SwapScope(
        Set set, std::type_identity_t<Value> replacement, std::type_identity_t<Value> restored = Value {})
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Set&, Value>>) {
            set(std::move(replacement));
            m_previous = std::move(restored);
        } else {
            m_previous = set(std::move(replacement));
        }
        m_set = [set = std::move(set)](Value value) mutable { set(std::move(value)); };
    }
    ~SwapScope() { restore(); }

    SwapScope(const SwapScope&) = delete;
    SwapScope& operator=(const SwapScope&) = delete;

    // Puts the previous value back now rather than at destruction.
    void restore()
    {
        if (auto set = std::exchange(m_set, nullptr))
            set(std::move(m_previous));
    }

private:
    std::function<void(Value)> m_set;
    Value m_previous {};
};

template <class R, class V, class... Rest>
SwapScope(R (*)(V), Rest&&...) -> SwapScope<std::remove_cvref_t<V>>;

// A replacement implementation for one hook point while the scope lives:
//     xqtest::HookScope quiet(XQWgtManager::showConfigErrorAlert(), [](auto&&...) {});
template <class Signature> class HookScope : public SwapScope<std::function<Signature>> {
public:
    HookScope(base::HookPoint<Signature>& hook, std::function<Signature> replacement)
        : SwapScope<std::function<Signature>>(
            [&hook](std::function<Signature> value) { return hook.install(std::move(value)); },
            std::move(replacement))
    {
    }
};

template <class Signature, class Replacement>
HookScope(base::HookPoint<Signature>&, Replacement&&) -> HookScope<Signature>;

} // namespace xqtest
