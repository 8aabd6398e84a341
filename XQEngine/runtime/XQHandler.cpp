/*
 * Makes shared holders that do not own their target; a null target is accepted.
 */
#include "XQEngine/runtime/XQHandler.h"

#include "XQEngine/runtime/XQObject.h"

XQHandler::XQHandler(const std::shared_ptr<XQObject>& target)
    : m_target(target)
{
}

std::shared_ptr<XQHandler> XQHandler::initWithTarget(const std::shared_ptr<XQObject>& target)
{
    return std::make_shared<XQHandler>(target);
}
