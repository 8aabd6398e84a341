/*
 * Builds and runs a window whose page area is shared by one frame per tab, between a navigation
 * bar and a tab bar. The first attribute set-up configures the navigation bar, then creates the
 * tab bar and the frame group. Selections made by the user, by paging or by the bridge meet in
 * tabBarDidSelectIndex, which swaps the visible frame, tells the pages and updates the title.
 * m_currentIndex holds the shown tab and stops the bar and the group from answering each other
 * endlessly. m_hideTabBar and the merged attributes must be current before window constraints are
 * rebuilt, because the geometry methods read them.
 */
#include "XQEngine/windows/XQTabLayoutController.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQImageUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQBarFont.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "XQEngine/windows/XQCustomNavigationBarExtension.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQNavigationBar.h"
#include "XQEngine/windows/XQTabLayoutPages.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using namespace XQTabLayoutPages;

XQTabLayoutController::XQTabLayoutController() = default;

XQTabLayoutController::~XQTabLayoutController() = default;

// Creation --------------------------------------------------------------------------------------------

// The bar is made with the view, before the main page joins it.
void XQTabLayoutController::viewDidLoad()
{
    KIVWindowContainer::viewDidLoad();
    XQViewControllerExtension::setSupportCustomNavigationBar(*this, true);
    auto bar = XQCustomNavigationBarExtension::xq_navigationBar(*this);
    std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
    // The action holds the window weakly, so the bar's callback does not keep the window alive. A
    // tap on the title after the window has gone does nothing.
    bar->setTitleAction([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        for (const auto& page : self->allPages()) {
            if (auto listener = listenerOf(*page))
                listener->handleNavTitleEvent();
        }
    });
}

// The view is loaded first because viewDidLoad is what switches on the custom bar for this window.
// Calling this may therefore run viewDidLoad; initialWindowTop, which must not force a load, asks
// the extension instead.
std::shared_ptr<XQNavigationBar> XQTabLayoutController::customNavigationBar()
{
    loadViewIfNeeded();
    return XQCustomNavigationBarExtension::xq_navigationBar(*this);
}

void XQTabLayoutController::setupControllerAttribute(
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    // Read before the base class takes the attributes, since that call is what makes a later
    // set-up recognisable. Afterwards the first set-up could no longer be told from an update.
    bool firstSetup = !haveSetupAttribute();
    KIVWindowContainer::setupControllerAttribute(attributes, baseUrl);
    if (!firstSetup)
        return;
    auto bar = customNavigationBar();
    if (auto title = stringValueForKey(attributes, "title"))
        setTitles(title);
    // Visibility comes from the merged window attributes, so this must follow the base call. The
    // bar appears in its final state, without animation.
    bar->setHidden(hideNavigationBar(), false);
    bar->setStatusBarAppearance(statusBarAppearance());
    if (const base::Value* navigationBar = objectForKey(attributes, "navigationBar");
        navigationBar && navigationBar->is_object())
        setNavigationBarAttribute(*navigationBar, baseUrl);
    // A bar that already has items is kept, so its items, frames and current index are not built a
    // second time.
    if (!m_tabBar || m_tabBar->items().empty())
        initTabBar();
}

bool XQTabLayoutController::hideNavigationBar() const
{
    const base::Value* navigationBar = objectForKey(attributeDict(), "navigationBar");
    if (!navigationBar || !navigationBar->is_object())
        return true;
    return boolValueForKey(attributeDict(), "hideNavigationBar", false);
}

// The main page counts as the current one only once it has a URL. As a bare container it gives way
// to the frame at m_currentIndex, which may be null when the group has no frame there.
std::shared_ptr<KIVWebView> XQTabLayoutController::currentWebView() const
{
    auto main = KIVWindowContainer::currentWebView();
    if ((!main || !main->url()) && m_frameGroup)
        return m_frameGroup->getFrameAtIndex(m_currentIndex);
    return main;
}

// Both places are kept in step. The navigation item needs a string, so a missing title becomes an
// empty one there, while the engine's bar receives the missing value itself.
void XQTabLayoutController::setTitles(const std::optional<std::string>& title)
{
    navigationItem()->setTitle(title.value_or(""));
    customNavigationBar()->setTitle(title);
}

// Returns a new list of shared pointers, main page first. Callers loop over it while handing
// events to pages, so a handler that adds or removes a frame neither disturbs the loop nor
// destroys a page still in it.
std::vector<std::shared_ptr<XQWebView>> XQTabLayoutController::allPages() const
{
    std::vector<std::shared_ptr<XQWebView>> pages;
    if (webView())
        pages.push_back(webView());
    for (const auto& frame : allFrames())
        pages.push_back(frame);
    return pages;
}

// Geometry --------------------------------------------------------------------------------------------

double XQTabLayoutController::initialWindowTop() const
{
    // With a visible bar of height 45 and a top inset of 20 the page starts at 65. Before the view
    // is loaded the inset counts as 0.
    auto bar = XQViewControllerExtension::customNavigationBar(*this);
    if (!bar || hideNavigationBar())
        return KIVWindowContainer::initialWindowTop();
    auto view = viewIfLoaded();
    double inset = view ? XQViewLayout::xq_safeAreaInsets(*view).top : 0;
    return bar->height() + inset;
}

double XQTabLayoutController::initialWindowBottom() const
{
    // m_hideTabBar starts as true, so until initTabBar has made a bar the base class's value
    // applies. With a shown bar of 54 and a bottom inset of 34 the result is 88.
    if (m_hideTabBar || !m_tabBar)
        return KIVWindowContainer::initialWindowBottom();
    auto view = viewIfLoaded();
    double inset = view ? XQViewLayout::xq_safeAreaInsets(*view).bottom : 0;
    return m_tabBar->contentHeight() + inset;
}

// A visible bar puts the page's top edge at the bottom of the top guide plus the bar's height, for
// example 45. With the bar hidden the constant is 0, and statusBarAppearance decides whether the
// page starts at the guide's top edge, extending behind the status bar, or at its bottom edge.
std::shared_ptr<ui::LayoutConstraint> XQTabLayoutController::topConstraint()
{
    bool barHidden = hideNavigationBar();
    auto attribute
        = statusBarAppearance() && barHidden ? ui::LayoutAttribute::Top : ui::LayoutAttribute::Bottom;
    double constant = barHidden ? 0 : customNavigationBar()->height();
    return ui::LayoutConstraint::create(
        webView(), ui::LayoutAttribute::Top, ui::LayoutItem(topLayoutGuide()), attribute, 1, constant);
}

// Without a visible tab bar the page runs to the lower edge of the bottom guide. Otherwise it ends
// above the guide's upper edge by the item row's height, a constant of -54 by default. That
// matches the bar's own height in updateTabBarConstraints, so page and bar meet without a gap or
// overlap.
std::shared_ptr<ui::LayoutConstraint> XQTabLayoutController::bottomConstraint()
{
    if (m_hideTabBar || !m_tabBar)
        return ui::LayoutConstraint::create(webView(), ui::LayoutAttribute::Bottom,
            ui::LayoutItem(bottomLayoutGuide()), ui::LayoutAttribute::Bottom, 1, 0);
    return ui::LayoutConstraint::create(webView(), ui::LayoutAttribute::Bottom,
        ui::LayoutItem(bottomLayoutGuide()), ui::LayoutAttribute::Top, 1, -m_tabBar->contentHeight());
}

// Building the tab bar and the frames -----------------------------------------------------------------

void XQTabLayoutController::initTabBar()
{
    base::Value tabBarAttributes = dictValueForKey(attributeDict(), "tabBar", base::Value::object());
    base::Value frames = arrayValueForKey(tabBarAttributes, "frames", base::Value::array());
    base::Value list = arrayValueForKey(tabBarAttributes, "list", base::Value::array());
    int64_t index = integerValueForKey(tabBarAttributes, "index", base::NumberKind::Index, 0);
    // An index outside the tabs would leave the bar, the window and the frames disagreeing: the
    // first tab is selected instead.
    if (index < 0 || (!list.empty() && static_cast<size_t>(index) >= list.size()))
        index = 0;
    m_currentIndex = static_cast<size_t>(index);

    if (!list.empty()) {
        double height
            = numberValueForKey(tabBarAttributes, "height", base::NumberKind::Length, defaultTabBarHeight);
        auto background = stringValueForKey(tabBarAttributes, "background");
        auto shadow = stringValueForKey(tabBarAttributes, "shadow");
        auto color = stringValueForKey(tabBarAttributes, "color");
        auto selectedColor = stringValueForKey(tabBarAttributes, "selectedColor");
        int64_t textOffset
            = integerValueForKey(tabBarAttributes, "textOffset", base::NumberKind::Coordinate, -1);
        int64_t iconOffset
            = integerValueForKey(tabBarAttributes, "iconOffset", base::NumberKind::Coordinate, -1);
        // There is no earlier font to start from here, so null is passed and the system font fills
        // in when no font comes back.
        auto font = XQBarFont::updateFont(nullptr, tabBarAttributes);
        if (!font)
            font = ui::Font::systemFont(defaultTabFontSize);

        std::vector<std::shared_ptr<XQTabBarItem>> items;
        // An entry that is not a dictionary still yields an item, without title or icons. This
        // keeps item positions equal to positions in "list", and so to the frame indexes.
        for (size_t i = 0; i < list.size(); ++i) {
            const base::Value& entry = list[i];
            auto item = XQTabBarItem::initWithTitle(
                entry.is_object() ? stringValueForKey(entry, "text") : std::nullopt);
            if (color)
                item->setColor(XQColor::colorFromNSString(*color));
            if (selectedColor)
                item->setSelectedColor(XQColor::colorFromNSString(*selectedColor));
            item->setIconOffset(iconOffset);
            item->setTextOffset(textOffset);
            item->setFont(font);
            if (i == m_currentIndex)
                item->setSelected(true);
            if (entry.is_object()) {
                double scale = numberValueForKey(
                    entry, "scale", base::NumberKind::Scale, XQBarImageLoader::defaultIconScale);
                if (auto path = stringValueForKey(entry, "iconPath")) {
                    if (auto url = XQBarImageLoader::requestURLForPath(*path, openBaseUrl(), widget()))
                        item->loadImageWithURL(*url, scale);
                }
                if (auto path = stringValueForKey(entry, "selectedIconPath")) {
                    if (auto url = XQBarImageLoader::requestURLForPath(*path, openBaseUrl(), widget()))
                        item->loadSelectedImageWithURL(*url, scale);
                }
            }
            items.push_back(item);
        }

        auto tabBar = XQTabBarView::create();
        // The flag and m_tabBar have to be set before the window frame and constraints are updated
        // below, since initialWindowBottom and bottomConstraint read both.
        m_hideTabBar = boolValueForKey(attributeDict(), "hideTabBar", false);
        tabBar->setHidden(m_hideTabBar);
        m_tabBar = tabBar;
        // Must precede updateTabBarConstraints, which copies the content height into a constant of
        // the height constraint.
        tabBar->setContentHeight(height);
        // The colour test goes first because the same key carries either a colour or an image
        // path; only text that is no valid colour is resolved as a file.
        if (background && XQColor::isValidColor(*background)) {
            tabBar->setBackgroundImage(XQImageUtils::imageWithColor(XQColor::colorFromNSString(*background)));
        } else if (background) {
            auto path = XQBarImageLoader::filePathForPath(*background, openBaseUrl(), widget());
            tabBar->setBackgroundImage(path ? XQBarImageLoader::imageWithContentsOfFile(*path) : nullptr);
        }
        if (shadow)
            tabBar->setShadowImage(XQImageUtils::imageWithColor(XQColor::colorFromNSString(*shadow)));
        tabBar->setDelegate(sharedAs<XQTabLayoutController>());
        tabBar->setItems(std::move(items));
        // This already reports to tabBarDidSelectIndex, which returns at once because the frame
        // group does not exist yet. The initial frame is instead chosen through the group's
        // setCurrentIndex below.
        tabBar->setSelectedIndex(m_currentIndex);
        // The bar must be in the view before its constraints to that view are activated, as
        // constraints need a common ancestor.
        view()->addSubview(tabBar);
        updateTabBarConstraints();
        updateWindowFrame();
        updateWindowConstraints();
    }

    // Equal counts let one index address an item and its frame alike. With four items and three
    // frames no group is built, and selecting a tab then changes only the bar.
    if (!frames.empty() && frames.size() == list.size() && webView()) {
        auto group
            = XQFrameGroupView::initWithFrame(ui::Rect(ui::Point(), webView()->bounds().size), pageContext());
        group->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        m_frameGroup = group;
        // Registering the group under its name puts it among the window's frame groups, next to
        // the member that the tab code uses directly.
        frameGroupDict()[frameGroupName] = group;
        group->setOpenBaseUrl(openBaseUrl());
        std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
        // The handler is held by the group, which this window owns; a strong capture would form a
        // cycle and neither would be released.
        group->setFrameGroupHandler([weakSelf](size_t shown, const std::optional<std::string>& name) {
            if (auto self = weakSelf.lock())
                self->handleTabFrameEvent(shown, name);
        });
        group->setName(frameGroupName);
        group->setPreload(integerValueForKey(tabBarAttributes, "preload", base::NumberKind::Count, 0));
        group->setPreloadMode(XQFrameGroupView::PreloadMode::Next);
        // The index, data and handler are in place before startLoad, so loading begins at the
        // selected tab rather than the first.
        group->setCurrentIndex(m_currentIndex);
        group->setFrameDataArray(frames);
        group->setScrollEnabled(boolValueForKey(tabBarAttributes, "scrollEnabled", true));
        webView()->addSubview(group);
        group->startLoad();
    }
}

// The bar covers the bottom guide as well as its item row: a guide of 34 and a row of 54 give a
// height of 88, so the background reaches the window's lower edge. The bottom constraint is kept
// in a member because hideTabBar slides the bar by changing its constant.
void XQTabLayoutController::updateTabBarConstraints()
{
    if (!m_tabBar)
        return;
    m_tabBar->setTranslatesAutoresizingMaskIntoConstraints(false);
    double guideHeight = bottomLayoutGuide()->layoutFrame().height();
    const auto& root = view();
    m_tabBarBottomConstraint = ui::LayoutConstraint::create(
        m_tabBar, ui::LayoutAttribute::Bottom, root, ui::LayoutAttribute::Bottom, 1, 0);
    ui::LayoutConstraint::activate({
        ui::LayoutConstraint::create(
            m_tabBar, ui::LayoutAttribute::Height, guideHeight + m_tabBar->contentHeight()),
        ui::LayoutConstraint::create(
            m_tabBar, ui::LayoutAttribute::Right, root, ui::LayoutAttribute::Right, 1, 0),
        m_tabBarBottomConstraint,
        ui::LayoutConstraint::create(
            m_tabBar, ui::LayoutAttribute::Left, root, ui::LayoutAttribute::Left, 1, 0),
    });
}

// Selecting a tab ---------------------------------------------------------------------------------------

bool XQTabLayoutController::tabBarShouldSelectIndex(XQTabBarView&, size_t index)
{
    // Marks the coming selection as a tap, so that tabBarDidSelectIndex adds the tab-item report.
    m_eventFromTabItemTap = true;
    bool taken = false;
    // The loop does not stop at the first page that takes the event: the other listeners hear of
    // it too, and a single taker is enough to refuse the selection.
    for (const auto& page : allPages()) {
        if (auto listener = listenerOf(*page);
            listener && listener->handleTabBarButtonEventIfNeed(static_cast<int64_t>(index)))
            taken = true;
    }
    return !taken;
}

void XQTabLayoutController::tabBarDidSelectIndex(XQTabBarView&, size_t index)
{
    if (!m_frameGroup)
        return;
    // Remembers whether onShow has already run for the new frame, so it is not called twice for
    // one selection.
    bool shown = false;
    if (index != m_currentIndex) {
        if (auto previous = m_frameGroup->getFrameAtIndex(m_currentIndex))
            onHide(*previous);
        // The frame may not exist before the group shows it. In that case nothing is announced
        // here, and the lookup after showFrameAtIndex gives onShow a second chance.
        if (auto next = m_frameGroup->getFrameAtIndex(index)) {
            onShow(*next);
            shown = true;
        }
        // Set before showFrameAtIndex: the group reports the page change to handleTabFrameEvent,
        // which drops it only if the index is already current. Otherwise the selection would come
        // back as a user's paging.
        m_currentIndex = index;
    }
    base::Value tabBarAttributes = dictValueForKey(attributeDict(), "tabBar", base::Value::object());
    m_frameGroup->showFrameAtIndex(
        static_cast<int64_t>(index), boolValueForKey(tabBarAttributes, "animated", false), false);
    auto frame = m_frameGroup->getFrameAtIndex(index);
    // Also reached when the current tab is selected again; its frame then gets onShow without a
    // preceding onHide.
    if (!shown && frame)
        onShow(*frame);

    const base::Value& frames = m_frameGroup->frameDataArray();
    base::Value entry = index < frames.size() ? frames[index] : base::Value::object();
    if (m_eventFromTabItemTap) {
        // Cleared before the report, so one tap leads to one report and a later selection by
        // paging or switchTab starts without it.
        m_eventFromTabItemTap = false;
        base::Value list = arrayValueForKey(tabBarAttributes, "list", base::Value::array());
        base::Value item = index < list.size() ? list[index] : base::Value::object();
        base::Value info = { { "index", index }, { "text", stringValueForKey(item, "text", "") },
            { "pagePath", stringValueForKey(entry, "url", "") } };
        if (frame)
            onTabItemTap(*frame, info);
    }
    // A frame without a "title" clears the previous tab's title instead of leaving it in place.
    setTitles(stringValueForKey(entry, "title"));
}

void XQTabLayoutController::handleTabFrameEvent(size_t index, const std::optional<std::string>& name)
{
    // The group reports every change of its page, also the one a tab selection just made: only
    // a page the user paged to selects a tab and tells the pages.
    if (index == m_currentIndex)
        return;
    // The bar passes the index on to tabBarDidSelectIndex, which updates m_currentIndex and runs
    // onHide and onShow. By the time the pages hear of the event below, the window's state is
    // already the new one.
    if (m_tabBar)
        m_tabBar->setSelectedIndex(index);
    else
        m_currentIndex = index;
    for (const auto& page : allPages()) {
        if (auto listener = listenerOf(*page))
            listener->handleTabFrameEvent(static_cast<int64_t>(index), name);
    }
}

bool XQTabLayoutController::switchTab(const std::string& pagePath)
{
    if (!m_frameGroup)
        return false;
    // Both sides are turned into widget file paths, so different spellings of one file can match;
    // without a widget the texts are compared as they stand.
    auto fileOf
        = [this](const std::string& path) { return widget() ? widget()->filePathInWidget(path) : path; };
    std::string target = fileOf(pagePath);
    const base::Value& frames = m_frameGroup->frameDataArray();
    for (size_t i = 0; i < frames.size(); ++i) {
        auto url = stringValueForKey(frames[i], "url");
        if (url && fileOf(*url) == target) {
            // The first matching frame wins if several tabs share a file. Showing the frame is
            // left to the bar's delegate call.
            if (m_tabBar)
                m_tabBar->setSelectedIndex(i);
            return true;
        }
    }
    return false;
}

// Bridge operations of the tab side ------------------------------------------------------------------------

void XQTabLayoutController::animateLayout(std::function<void()> completion)
{
    std::weak_ptr<ui::View> weakView = view();
    ui::View::animate(
        ui::NavigationController::barHideShowDuration,
        [weakView] {
            if (auto root = weakView.lock())
                root->layoutIfNeeded();
        },
        [completion = std::move(completion)](bool) {
            if (completion)
                completion();
        });
}

void XQTabLayoutController::setTabLayoutAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    base::Value attributes = attributeDict().is_object() ? attributeDict() : base::Value::object();
    mergeDictionary(attributes, param);
    // The merged attributes are stored before the bars are touched, because hideNavigationBar()
    // reads them and not the param.
    setAttributeDict(std::move(attributes));
    bool animated = boolValueForKey(param, "animated", true);
    if (auto title = stringValueForKey(param, "title"))
        setTitles(title);
    // Tests for the key's presence, not its value, so an explicit false is applied too. Without a
    // "navigationBar" dictionary in the attributes the bar stays hidden whatever this key says.
    if (objectForKey(param, "hideNavigationBar") && haveSetupAttribute()) {
        customNavigationBar()->setHidden(hideNavigationBar(), animated);
        updateWindowConstraints();
        if (animated)
            animateLayout({});
    }
    if (objectForKey(param, "hideTabBar") && m_tabBar)
        hideTabBar(boolValueForKey(param, "hideTabBar", false), animated);
}

void XQTabLayoutController::hideTabBar(bool hidden, bool animated)
{
    // Recorded even without a bar, since getTabBarAttr reports it.
    m_hideTabBar = hidden;
    if (!m_tabBar)
        return;
    if (m_tabBarBottomConstraint) {
        // Before the first layout the frame has no height, so the distance is worked out as in
        // updateTabBarConstraints, for example 34 + 54 = 88. A positive constant moves the bar
        // down, out of the window.
        double height = m_tabBar->frame().height();
        if (height <= 0)
            height = bottomLayoutGuide()->layoutFrame().height() + m_tabBar->contentHeight();
        m_tabBarBottomConstraint->setConstant(hidden ? height : 0);
    }
    std::weak_ptr<XQTabLayoutController> weakSelf = sharedAs<XQTabLayoutController>();
    if (hidden) {
        // The page area grows before the bar slides away, so the page is already behind it and no
        // empty strip shows.
        updateWindowConstraints();
        if (animated) {
            animateLayout([weakSelf] {
                auto self = weakSelf.lock();
                // The flag is checked again because the bar may have been shown once more during
                // the animation; hiding it then would undo the newer call.
                if (self && self->m_tabBar && self->m_hideTabBar)
                    self->m_tabBar->setHidden(true);
            });
        }
        return;
    }
    m_tabBar->setHidden(false);
    if (!animated) {
        updateWindowConstraints();
        return;
    }
    // In the showing direction the page shrinks only after the bar has arrived, for the same
    // reason. The constraints follow the flag as it is at that moment, so a hide issued meanwhile
    // is respected.
    animateLayout([weakSelf] {
        if (auto self = weakSelf.lock())
            self->updateWindowConstraints();
    });
}

void XQTabLayoutController::setTabBarAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || !m_tabBar)
        return;
    const base::Value& param = context->param();
    auto module = context->module();

    auto background = stringValueForKey(param, "background");
    if (!background)
        background = stringValueForKey(param, "backgroundColor");
    if (background && XQColor::isValidColor(*background)) {
        m_tabBar->setBackgroundImage(XQImageUtils::imageWithColor(XQColor::colorFromNSString(*background)));
    } else if (background) {
        auto path = module ? module->getPathWithXQSchemeURL(*background) : std::nullopt;
        m_tabBar->setBackgroundImage(path ? XQBarImageLoader::imageWithContentsOfFile(*path) : nullptr);
    }
    auto shadow = stringValueForKey(param, "shadow");
    if (!shadow)
        shadow = stringValueForKey(param, "borderStyle");
    if (shadow)
        m_tabBar->setShadowImage(XQImageUtils::imageWithColor(XQColor::colorFromNSString(*shadow)));

    const auto& items = m_tabBar->items();
    auto color = stringValueForKey(param, "color");
    auto selectedColor = stringValueForKey(param, "selectedColor");
    bool textOffset = objectForKey(param, "textOffset") != nullptr;
    bool iconOffset = objectForKey(param, "iconOffset") != nullptr;
    std::shared_ptr<ui::Font> font;
    // The first item's font is the starting point for all items, which suits initTabBar giving
    // them one shared font. With no font returned, the items keep theirs.
    if (!items.empty())
        font = XQBarFont::updateFont(items.front()->font(), param);
    for (const auto& item : items) {
        if (color)
            item->setColor(XQColor::colorFromNSString(*color));
        if (selectedColor)
            item->setSelectedColor(XQColor::colorFromNSString(*selectedColor));
        if (textOffset)
            item->setTextOffset(integerValueForKey(param, "textOffset", base::NumberKind::Coordinate, -1));
        if (iconOffset) {
            item->setIconOffset(integerValueForKey(param, "iconOffset", base::NumberKind::Coordinate, -1));
            item->setNeedsLayout();
        }
        if (font)
            item->setFont(font);
    }

    // A negative index stays negative and selects nothing.
    int64_t index = integerValueForKey(param, "index", base::NumberKind::Quantity, -1);
    // The selection comes last, after the new look is applied, and runs the full
    // tabBarDidSelectIndex path. An index equal to the item count or beyond is ignored.
    if (index >= 0 && static_cast<size_t>(index) < items.size())
        m_tabBar->setSelectedIndex(static_cast<size_t>(index));
}

base::Value XQTabLayoutController::getTabBarAttr(const std::shared_ptr<XQModuleMethodContext>&) const
{
    // The height is that of the item row without the bottom guide, and it is reported while the
    // bar is hidden too. Without a bar the answer is hidden as first set or last requested, with
    // height 0.
    return { { "hidden", m_hideTabBar }, { "height", m_tabBar ? m_tabBar->contentHeight() : 0.0 } };
}

// The shared range check of the item operations: null for a missing bar or an index outside 0 to
// count - 1. Callers rely on this to ignore such calls, and a missing "index" arrives here as -1.
std::shared_ptr<XQTabBarItem> XQTabLayoutController::tabBarItemAt(int64_t index) const
{
    if (!m_tabBar || index < 0 || static_cast<size_t>(index) >= m_tabBar->items().size())
        return nullptr;
    return m_tabBar->items()[static_cast<size_t>(index)];
}

void XQTabLayoutController::setTabBarItemAttr(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto item = tabBarItemAt(integerValueForKey(param, "index", base::NumberKind::Quantity, -1));
    if (!item)
        return;
    auto module = context->module();
    if (auto text = stringValueForKey(param, "text"))
        item->setTitle(*text);
    double scale
        = numberValueForKey(param, "scale", base::NumberKind::Scale, XQBarImageLoader::defaultIconScale);
    // Yields no URL when the key is absent, the context has no module, or the path resolves to
    // nothing; the matching icon is then not reloaded.
    auto iconURL = [&](const char* key) -> std::optional<std::string> {
        auto path = stringValueForKey(param, key);
        if (!path || !module)
            return std::nullopt;
        auto resolved = module->getPathWithXQSchemeURL(*path);
        return resolved && !resolved->empty() ? toRequestUrl(*resolved) : std::nullopt;
    };
    if (auto url = iconURL("iconPath"))
        item->loadImageWithURL(*url, scale);
    if (auto url = iconURL("selectedIconPath"))
        item->loadSelectedImageWithURL(*url, scale);
    const base::Value* badge = objectForKey(param, "badge");
    if (badge && badge->is_object()) {
        // The badge dictionary is applied first and its background separately, since that value
        // can be a colour, passed as it is, or a path that the module has to resolve.
        item->setBadgeAttribute(*badge);
        if (auto background = stringValueForKey(*badge, "background")) {
            if (XQColor::isValidColor(*background))
                item->setBadgeBackground(background);
            else if (module)
                item->setBadgeBackground(module->getPathWithXQSchemeURL(*background));
        }
    }
}

void XQTabLayoutController::showTabBarRedDot(bool show, int64_t index)
{
    if (auto item = tabBarItemAt(index)) {
        // Empty text with radius 5 gives a plain dot 10 points across. Text "0" is the badge's
        // hidden state, so turning the dot off also removes a text badge on that item.
        item->setBadgeAttribute(show ? base::Value { { "text", "" }, { "radius", redDotRadius } }
                                     : base::Value { { "text", "0" } });
    }
}

void XQTabLayoutController::setTabBarBadge(const std::optional<std::string>& text, int64_t index)
{
    if (!text)
        return;
    // Dot and badge share the item's one badge: a text set here replaces a red dot, with radius 10
    // instead of 5.
    if (auto item = tabBarItemAt(index))
        item->setBadgeAttribute({ { "text", *text }, { "radius", badgeRadius } });
}

void XQTabLayoutController::removeTabBarBadge(int64_t index)
{
    if (auto item = tabBarItemAt(index))
        item->setBadgeAttribute({ { "text", "0" } });
}
