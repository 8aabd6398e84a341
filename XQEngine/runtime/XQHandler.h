#pragma once

#include <memory>

class XQObject;

// Holds one object weakly, so that a list of such holders never keeps its objects alive (a
// window's rotation delegates, for example). The target is none once the object is gone.
class XQHandler {
public:
    static std::shared_ptr<XQHandler> initWithTarget(const std::shared_ptr<XQObject>& target);
    explicit XQHandler(const std::shared_ptr<XQObject>& target);

    std::shared_ptr<XQObject> target() const { return m_target.lock(); }

private:
    std::weak_ptr<XQObject> m_target;
};
