/*
 * Keeps a list of child controllers with one selected, and shows that one's view beneath a tab
 * bar. A tap goes from the bar to BarDelegate, which finds the controller for the item, asks the
 * outer delegate and calls back into setSelectedViewController. Selections by code or tap meet in
 * setSelectedIndex, which updates the bar and lets show swap the views and report appearance. The
 * bar and the view are made on demand, so the selection can change before either exists;
 * updateItems and loadView catch up later. Hiding the bar also changes the children's safe area.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/ViewControllerSystem.h"

#include <algorithm>

namespace ui {

// Stays outside the unnamed namespace because the header's friend declaration names
// ui::TabBarControllerView, and layoutContent needs that friendship to reach the private
// layoutContainer.
class TabBarControllerView : public ViewControllerRootView {
public:
    TabBarControllerView(const Rect& frame, const std::shared_ptr<TabBarController>& controller)
        : ViewControllerRootView(frame, controller)
        , m_tabs(controller)
    {
    }

protected:
    void layoutContent() override
    {
        View::layoutSubviews();
        if (auto tabs = m_tabs.lock())
            tabs->layoutContainer();
    }

private:
    std::weak_ptr<TabBarController> m_tabs;
};

namespace {

    // Translates between the bar's items and the controllers. It holds the controller weakly,
    // since the controller owns it through m_barDelegate.
    class BarDelegate : public TabBarDelegate {
    public:
        explicit BarDelegate(const std::shared_ptr<TabBarController>& tabs)
            : m_tabs(tabs)
        {
        }

        bool tabBarShouldSelectItem(TabBar&, TabBarItem& item) override
        {
            auto tabs = m_tabs.lock();
            auto controller = tabs ? controllerFor(*tabs, item) : nullptr;
            // An item that belongs to no current controller is refused, so the bar's selection
            // can't move to a tab with nothing to show.
            if (!controller)
                return false;
            auto owner = tabs->delegate();
            return !owner || owner->shouldSelectViewController(*tabs, *controller);
        }

        void tabBarDidSelectItem(TabBar&, TabBarItem& item) override
        {
            auto tabs = m_tabs.lock();
            auto controller = tabs ? controllerFor(*tabs, item) : nullptr;
            if (!controller)
                return;
            // The switch happens before the outer delegate is told, so the delegate already sees
            // the new selection. The bar selected the item itself earlier, and setSelectedIndex
            // selects the same item again.
            tabs->setSelectedViewController(controller);
            if (auto owner = tabs->delegate())
                owner->didSelectViewController(*tabs, *controller);
        }

    private:
        // Matches by the item's identity, not its contents, so two tabs with equal titles stay
        // distinct.
        static std::shared_ptr<ViewController> controllerFor(TabBarController& tabs, TabBarItem& item)
        {
            for (auto& controller : tabs.viewControllers()) {
                if (controller->tabBarItem().get() == &item)
                    return controller;
            }
            return nullptr;
        }

        std::weak_ptr<TabBarController> m_tabs;
    };

} // namespace

TabBarController::TabBarController() = default;

TabBarController::~TabBarController() = default;

std::shared_ptr<TabBarController> TabBarController::create(ControllerList controllers)
{
    // The controllers are set only once a shared_ptr owns the object, not in the constructor.
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(std::move(controllers));
    return tabs;
}

const std::shared_ptr<TabBar>& TabBarController::tabBar()
{
    if (!m_tabBar) {
        Rect screen = Screen::main().bounds();
        m_tabBar = TabBar::create(
            { 0, screen.height() - TabBar::defaultHeight, screen.width(), TabBar::defaultHeight });
        m_tabBar->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        // The bar keeps its delegate weakly, so m_barDelegate is what keeps this object alive.
        m_barDelegate = std::make_shared<BarDelegate>(sharedAs<TabBarController>());
        m_tabBar->setDelegate(m_barDelegate);
        // m_tabBar must already be set here, because updateItems does nothing without a bar.
        updateItems();
    }
    return m_tabBar;
}

void TabBarController::loadView()
{
    auto view = std::make_shared<TabBarControllerView>(Screen::main().bounds(), sharedAs<TabBarController>());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->addSubview(tabBar());
    setView(view);
    // Installs a selection made before the view existed, when show had returned early. The child
    // goes below the bar so that the bar stays on top.
    if (auto selected = selectedViewController()) {
        selected->view()->setFrame(view->bounds());
        view->insertSubviewBelow(selected->view(), m_tabBar.get());
    }
    updateTabBarVisibility();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    // noSelection is the largest size_t, so this one bounds check also covers the case of no
    // selection.
    return m_selectedIndex < m_controllers.size() ? m_controllers[m_selectedIndex] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller)
{
    auto found = std::find(m_controllers.begin(), m_controllers.end(), controller);
    if (found != m_controllers.end())
        setSelectedIndex(static_cast<size_t>(found - m_controllers.begin()));
}

void TabBarController::setSelectedIndex(size_t index)
{
    if (index >= m_controllers.size())
        return;
    // Read before the index changes, as selectedViewController depends on it. Selecting the
    // current tab again refreshes the bar but skips show, so no appearance calls are repeated.
    auto previous = selectedViewController();
    m_selectedIndex = index;
    if (m_tabBar)
        m_tabBar->setSelectedItem(m_controllers[index]->tabBarItem());
    if (previous != m_controllers[index])
        show(previous, m_controllers[index]);
}

bool TabBarController::tapTab(size_t index)
{
    tabBar()->tapItem(index);
    // Compares state instead of passing on tapItem's answer: a refused tap on the tab that is
    // already selected still gives true.
    return m_selectedIndex == index;
}

void TabBarController::setViewControllers(ControllerList controllers, bool)
{
    ControllerList clean;
    for (auto& controller : controllers) {
        if (controller && controller.get() != this
            && std::find(clean.begin(), clean.end(), controller) == clean.end())
            clean.push_back(controller);
    }
    // The old selection and index must be taken before m_controllers is replaced, since both are
    // needed to place the new selection.
    auto previous = selectedViewController();
    size_t oldIndex = m_selectedIndex;
    ControllerList added;
    ControllerList removed;
    for (auto& controller : clean) {
        if (std::find(m_controllers.begin(), m_controllers.end(), controller) == m_controllers.end())
            added.push_back(controller);
    }
    for (auto& controller : m_controllers) {
        if (std::find(clean.begin(), clean.end(), controller) == clean.end())
            removed.push_back(controller);
    }
    // Parent changes wrap the view swap: additions and willMove come before show, while removal
    // and didMove come after it. The outgoing controller thus still has its parent while its view
    // is taken down.
    for (auto& controller : added)
        addChildViewController(controller);
    for (auto& controller : removed)
        controller->willMoveToParentViewController(nullptr);

    m_controllers = std::move(clean);
    auto kept = std::find(m_controllers.begin(), m_controllers.end(), previous);
    if (m_controllers.empty())
        m_selectedIndex = noSelection;
    else if (previous && kept != m_controllers.end())
        m_selectedIndex = static_cast<size_t>(kept - m_controllers.begin());
    else
        m_selectedIndex = std::min(oldIndex == noSelection ? 0 : oldIndex, m_controllers.size() - 1);
    updateItems();
    updateChildInsets();
    auto next = selectedViewController();
    if (next != previous)
        show(previous, next);

    for (auto& controller : removed)
        controller->removeFromParentViewController();
    for (auto& controller : added)
        controller->didMoveToParentViewController(this);
    ControllerList children = m_controllers;
    // Makes the inherited child list match the tabs exactly, in tab order.
    m_children = children;
}

// Either argument may be null, for a first selection or an emptied list. Without a loaded view
// nothing happens, and loadView does the installing later.
void TabBarController::show(
    const std::shared_ptr<ViewController>& previous, const std::shared_ptr<ViewController>& next)
{
    auto view = viewIfLoaded();
    if (!view)
        return;
    auto state = appearanceState();
    bool tells = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    // Both begin calls come before the views move and the end calls after, so each controller
    // hears of the change around the actual swap.
    if (tells) {
        if (previous)
            previous->beginAppearanceTransition(false, false);
        if (next)
            next->beginAppearanceTransition(true, false);
    }
    if (next) {
        next->view()->setFrame(view->bounds());
        view->insertSubviewBelow(next->view(), tabBar().get());
    }
    // The old view is removed only if it still sits in this container; it may have been placed
    // elsewhere meanwhile. viewIfLoaded avoids loading a view just to remove it.
    if (previous && previous->viewIfLoaded() && previous->viewIfLoaded()->superview() == view)
        previous->viewIfLoaded()->removeFromSuperview();
    if (tells) {
        if (previous)
            previous->endAppearanceTransition();
        // While the container is itself still appearing, the new controller's transition is begun
        // here but left open.
        if (next && state == AppearanceState::Appeared)
            next->endAppearanceTransition();
    }
    updateTabBarVisibility();
    ViewControllerSystem::updateStatusBar();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childViewControllersForAppearance() const
{
    auto selected = selectedViewController();
    if (!selected)
        return {};
    return { selected };
}

std::shared_ptr<ViewController> TabBarController::childViewControllerForStatusBarStyle() const
{
    return selectedViewController();
}

std::shared_ptr<ViewController> TabBarController::childViewControllerForStatusBarHidden() const
{
    return selectedViewController();
}

std::shared_ptr<ViewController> TabBarController::childViewControllerForHomeIndicatorAutoHidden() const
{
    return selectedViewController();
}

void TabBarController::updateItems()
{
    if (!m_tabBar)
        return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& controller : m_controllers)
        items.push_back(controller->tabBarItem());
    // setItems drops a selection whose item is gone, for example when a child has replaced its
    // item, so the selection is set again from the controller.
    m_tabBar->setItems(std::move(items));
    auto selected = selectedViewController();
    m_tabBar->setSelectedItem(selected ? selected->tabBarItem() : nullptr);
}

void TabBarController::viewControllerTabBarItemDidChange(ViewController&)
{
    updateItems();
}

void TabBarController::updateTabBarVisibility()
{
    bool hide = false;
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        auto& stack = navigation->viewControllers();
        // Skips the root, and the check for an empty stack keeps the start from passing the end.
        // Any pushed controller counts, not just the top one, so the bar stays hidden when more
        // are pushed above it.
        hide = std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
            [](const auto& controller) { return controller->hidesBottomBarWhenPushed(); });
    }
    m_barHidden = hide;
    if (m_tabBar)
        m_tabBar->setHidden(hide);
    updateChildInsets();
}

void TabBarController::updateChildInsets()
{
    EdgeInsets insets;
    if (!m_barHidden)
        insets.bottom = TabBar::defaultHeight;
    // All the children get the inset, not just the selected one, so a tab has it before it is
    // first shown.
    for (auto& controller : m_controllers)
        controller->setContainerSafeAreaInsets(insets);
}

// Starts from the view's bottom safe area and takes off the container and additional parts, so
// that those don't make the bar taller. With 34 left over in a view 812 high, the bar is 49 + 34 =
// 83 high and starts at 729.
Rect TabBarController::barFrame() const
{
    auto view = viewIfLoaded();
    Rect bounds = view ? view->bounds() : Screen::main().bounds();
    double inset = view
        ? view->safeAreaInsets().bottom - containerSafeAreaInsets().bottom - additionalSafeAreaInsets().bottom
        : 0;
    inset = std::max(0.0, inset);
    double height = TabBar::defaultHeight + inset;
    return { 0, bounds.height() - height, bounds.width(), height };
}

void TabBarController::layoutContainer()
{
    auto view = viewIfLoaded();
    if (!view)
        return;
    // The child fills the whole view, also behind the bar; its safe area inset, not its frame,
    // accounts for the bar.
    if (m_tabBar)
        m_tabBar->setFrame(barFrame());
    if (auto selected = selectedViewController(); selected && selected->viewIfLoaded())
        selected->viewIfLoaded()->setFrame(view->bounds());
}

} // namespace ui
