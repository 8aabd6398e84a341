#include "native/core/QNTViewExtension.h"

#include <unordered_map>

namespace {

std::unordered_map<const ui::View*, std::weak_ptr<QNTComponent>>& backPointers()
{
    static std::unordered_map<const ui::View*, std::weak_ptr<QNTComponent>> table;
    return table;
}

} // namespace

std::shared_ptr<QNTComponent> qnt_component(const ui::View* view)
{
    if (!view)
        return nullptr;
    auto& table = backPointers();
    auto found = table.find(view);
    if (found == table.end())
        return nullptr;
    auto component = found->second.lock();
    if (!component)
        table.erase(found);
    return component;
}

void setQnt_component(const ui::View* view, const std::shared_ptr<QNTComponent>& component)
{
    if (!view)
        return;
    if (component)
        backPointers()[view] = component;
    else
        backPointers().erase(view);
}
