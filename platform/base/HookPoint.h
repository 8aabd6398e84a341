#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace base {

template <class Signature> class HookPoint;

// One named behaviour whose implementation a start-up step may replace. The platform class that
// owns the behaviour calls it through its hook point; a later layer installs its own
// implementation and keeps the previous one to call through to (or not). Installation happens at
// start-up, on the main thread, before the behaviour is in use; calls are not locked.
//
//     static base::HookPoint<bool(Event&)> sendEvent("Application.sendEvent", defaultSendEvent);
//     sendEvent.wrap([](const auto& previous, Event& event) { observe(event); return previous(event); });
//     sendEvent(event);
template <class R, class... Args> class HookPoint<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    using Wrapper = std::function<R(const Function& previous, Args...)>;

    static_assert(std::is_void_v<R> || std::is_default_constructible_v<R>,
        "an empty hook point answers a default-constructed result");

    explicit HookPoint(const char* name, Function initial = {})
        : m_name(name)
        , m_current(std::move(initial))
    {
    }

    HookPoint(const HookPoint&) = delete;
    HookPoint& operator=(const HookPoint&) = delete;

    const char* name() const { return m_name; }
    bool isSet() const { return static_cast<bool>(m_current); }

    // Runs the current implementation; without one, does nothing and answers R{}.
    R call(Args... args) const
    {
        if (!m_current) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R {};
        }
        return m_current(std::forward<Args>(args)...);
    }
    R operator()(Args... args) const { return call(std::forward<Args>(args)...); }

    // Makes `replacement` the implementation and answers the one it replaces.
    Function install(Function replacement) { return std::exchange(m_current, std::move(replacement)); }

    // Installs an implementation that receives the previous one as its first argument, the usual
    // shape of a replacement that adds to the behaviour and then calls through. When there was no
    // implementation, `previous` does nothing and answers R{}, so calling through is always safe.
    void wrap(Wrapper wrapper)
    {
        Function previous = m_current;
        if (!previous)
            previous = [](Args...) -> R {
                if constexpr (!std::is_void_v<R>)
                    return R {};
            };
        m_current = [previous = std::move(previous), wrapper = std::move(wrapper)](
                        Args... args) -> R { return wrapper(previous, std::forward<Args>(args)...); };
    }

private:
    const char* m_name;
    Function m_current;
};

} // namespace base
