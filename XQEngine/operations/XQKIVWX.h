#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQValue.h"

#include <memory>
#include <span>
#include <string_view>

class XQKIV;
class XQModuleMethodContext;

// The mini-program facade: a second vocabulary of the page object `kiv`, reached through
// invokeKiv / invokeKivSync {"kivMethodName"}. Each of its methods "<name>:" hands the call's
// context unchanged to the method of the same name of one of the kiv object's operation objects
// (made on first use by the kiv object); "onEvent:" / "offEvent:" {"name"} hand it to the event
// method of the operation owning that event. Names are case-sensitive; an unknown name has no
// method here and an unknown event name is ignored. An operation (or method) not in the engine
// answers as the kiv object's forwarding does ({"msg": "kiv.<name> is not available"}, final).
// Holds the kiv object weakly and nothing else; main thread.
class XQKIVWX : public XQObject {
public:
    enum class Operation { Base, Window, UIComponent, Network, Storage, Device };
    struct Method {
        std::string_view name;
        Operation operation;
        // Synchronous: called through invokeKivSync, it returns what the operation returns (some
        // return nothing); the others answer through the callback.
        bool returnsValue;
    };
    struct Event {
        std::string_view name;
        Operation operation;
        std::string_view on;
        std::string_view off;
    };
    static std::span<const Method> methods();
    static std::span<const Event> events();

    void initWithKIV(const std::shared_ptr<XQObject>& kiv);
    std::shared_ptr<XQKIV> kiv() const { return m_kiv.lock(); }
    void dispose() { }

    // The facade method `name` with the call's context; none when the name is not a facade name
    // or the kiv object is gone.
    XQValue invoke(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context);
    void onEvent(const std::shared_ptr<XQModuleMethodContext>& context);
    void offEvent(const std::shared_ptr<XQModuleMethodContext>& context);

    // The kiv object's operation object of that kind (made when needed).
    static std::shared_ptr<XQObject> operationOf(XQKIV& kiv, Operation operation);

private:
    void forwardEvent(const std::shared_ptr<XQModuleMethodContext>& context, bool on);

    std::weak_ptr<XQKIV> m_kiv;
};
