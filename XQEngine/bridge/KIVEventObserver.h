#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <memory>
#include <string>

// One native observer of the event centre: whom to call (held weakly), by which selector (one
// ending in ':' receives the event), for which event name (compared exactly).
class KIVEventObserver : public XQObject {
public:
    KIVEventObserver() = default;
    KIVEventObserver(std::weak_ptr<XQObject> target, std::string selector, std::string name)
        : m_target(std::move(target))
        , m_selector(std::move(selector))
        , m_name(std::move(name))
    {
    }

    std::shared_ptr<XQObject> target() const { return m_target.lock(); }
    bool isTarget(const XQObject* object) const;
    void setTarget(std::weak_ptr<XQObject> target) { m_target = std::move(target); }
    const std::string& selector() const { return m_selector; }
    void setSelector(std::string selector) { m_selector = std::move(selector); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

private:
    std::weak_ptr<XQObject> m_target;
    std::string m_selector;
    std::string m_name;
};
