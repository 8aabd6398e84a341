#pragma once

#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ui {

class TabBar;
class TabBarController;
class TabBarDelegate;

// Decides about and hears of the user's tab selections (not of selections made in code). Held
// weakly.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) { }
};

// Controllers side by side, one shown at a time above a tab bar with one item per controller
// (each controller's tabBarItem). A change of the shown controller while the tab-bar controller is
// shown tells both controllers' life cycles at once (no animation).
class TabBarController : public ViewController {
public:
    using ControllerList = std::vector<std::shared_ptr<ViewController>>;
    static constexpr size_t noSelection = static_cast<size_t>(-1);

    TabBarController();
    ~TabBarController() override;
    static std::shared_ptr<TabBarController> create(ControllerList controllers = {});

    const ControllerList& viewControllers() const { return m_controllers; }
    // Nulls and repeats are left out. The selected controller stays selected when it is kept;
    // otherwise the selection moves to the same index (the last one when that is past the end).
    void setViewControllers(ControllerList controllers, bool animated = false);
    // noSelection without controllers.
    size_t selectedIndex() const { return m_selectedIndex; }
    // An index past the end changes nothing.
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    const std::shared_ptr<TabBar>& tabBar();
    // As the user's tap on the tab at `index`: asks the delegate, selects, tells the delegate.
    // Answers whether the tab is selected afterwards.
    bool tapTab(size_t index);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& delegate) { m_delegate = delegate; }

    // The bar hides while the selected controller is a navigation controller whose stack holds,
    // above its root, a controller that hides the bottom bar when pushed. Navigation controllers
    // call this when their stacks change.
    void updateTabBarVisibility();
    // Children call this when they get a new tab-bar item.
    void viewControllerTabBarItemDidChange(ViewController& controller);

    void loadView() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<ViewController> childViewControllerForHomeIndicatorAutoHidden() const override;

private:
    friend class TabBarControllerView;

    void show(const std::shared_ptr<ViewController>& previous, const std::shared_ptr<ViewController>& next);
    void layoutContainer();
    void updateItems();
    void updateChildInsets();
    Rect barFrame() const;

    ControllerList m_controllers;
    size_t m_selectedIndex = noSelection;
    std::shared_ptr<TabBar> m_tabBar;
    std::shared_ptr<TabBarDelegate> m_barDelegate;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
    bool m_barHidden = false;
};

} // namespace ui
