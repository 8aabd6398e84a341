#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class BarButtonItem;
class View;

// What a navigation bar shows while a controller is on top of its stack: the title (or a view in
// its place), the buttons on either side and the back button that the next controller shows.
class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    static std::shared_ptr<NavigationItem> create(std::string title = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);
    // The back button shown when this item is below the top one; null: a button with the title.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_backItem; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    // Left items replace the back button unless they supplement it.
    bool leftItemsSupplementBackButton() const { return m_leftSupplementsBack; }
    void setLeftItemsSupplementBackButton(bool supplements);

    const Items& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const
    {
        return m_left.empty() ? nullptr : m_left.front();
    }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // The first right item is the right-most one.
    const Items& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const
    {
        return m_right.empty() ? nullptr : m_right.front();
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);

    // The bar showing the item listens here for changes of what it shows.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed() const;

    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<BarButtonItem> m_backItem;
    Items m_left;
    Items m_right;
    bool m_hidesBackButton = false;
    bool m_leftSupplementsBack = false;
    std::function<void()> m_changeHandler;
};

} // namespace ui
