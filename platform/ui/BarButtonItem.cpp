/*
 * Holds what a bar button shows and does, and reports changes to one listener. Each setter defined
 * here stores its value and then calls changed(), even when the value is the same, so the listener
 * reads the new state. The factories fill the fields directly and notify no one.
 */
#include "platform/ui/BarButtonItem.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::create(
    std::string title, Action action, BarButtonItemStyle style)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = std::move(title);
    item->m_action = std::move(action);
    item->m_style = style;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::create(std::shared_ptr<Image> image, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = std::move(image);
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

void BarButtonItem::changed() const
{
    if (m_changeHandler)
        m_changeHandler();
}

void BarButtonItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    m_customView = std::move(view);
    changed();
}

void BarButtonItem::setWidth(double width)
{
    // Zero means sized by content, so negative widths and NaN, which fail the comparison, fall
    // back to it.
    m_width = width > 0 ? width : 0;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    changed();
}

bool BarButtonItem::trigger()
{
    if (!m_enabled || !m_action)
        return false;
    // The action may drop the last outside reference to the item.
    auto self = weak_from_this().lock();
    // Running a copy lets the action call setAction on this item without destroying the function
    // that is executing.
    auto action = m_action;
    action(*this);
    return true;
}

} // namespace ui
