/*
 * Keeps what one page shows in a navigation bar as plain state and tells a single listener when it
 * changes. The setters store their value and then call changed(), which passes no details, so the
 * listener reads the getters again. The single-button setters build a list and go through the list
 * setters, so both forms share one path.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

#include <algorithm>

namespace ui {

namespace {

    // Null entries are dropped, so the first stored item is a real button whenever the list isn't
    // empty: {null, a} is stored as {a}.
    NavigationItem::Items withoutNulls(NavigationItem::Items items)
    {
        std::erase_if(items, [](const auto& item) { return !item; });
        return items;
    }

} // namespace

std::shared_ptr<NavigationItem> NavigationItem::create(std::string title)
{
    auto item = std::make_shared<NavigationItem>();
    item->m_title = std::move(title);
    return item;
}

void NavigationItem::changed() const
{
    if (m_changeHandler)
        m_changeHandler();
}

void NavigationItem::setTitle(std::string title)
{
    // An equal title returns without a notification; the other setters notify even when the value
    // is the same.
    if (m_title == title)
        return;
    m_title = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_backItem = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplements)
{
    m_leftSupplementsBack = supplements;
    changed();
}

void NavigationItem::setLeftBarButtonItems(Items items, bool)
{
    m_left = withoutNulls(std::move(items));
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    // Null clears the left side, as it becomes an empty list.
    setLeftBarButtonItems(item ? Items { std::move(item) } : Items {}, animated);
}

void NavigationItem::setRightBarButtonItems(Items items, bool)
{
    m_right = withoutNulls(std::move(items));
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    setRightBarButtonItems(item ? Items { std::move(item) } : Items {}, animated);
}

} // namespace ui
