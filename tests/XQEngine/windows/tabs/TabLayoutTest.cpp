// The tab layout window with real pages: built from its attributes (a navigation bar with icon
// and text buttons, a tab bar of three items over three frames), icons from widget files and from
// a loopback server, taps on tabs and bar buttons reaching the pages' event listeners, badges,
// the back and close buttons, native pages' tab events, the widget container's tab-layout root,
// and a picture of the whole window.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVTabLayoutContainer.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "XQEngine/windows/XQButtonBarStackView.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQNavigationBar.h"
#include "XQEngine/windows/XQTabBarItemBadgeView.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQTabLayoutOperations.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/js/Context.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"
#include "tests/XQEngine/windows/tabs/TabsTestSupport.h"
#include "tests/support/RecordingNativePage.h"
#include "tests/support/HookScope.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/RecordingPage.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <vector>

using windowtest::callFrom;
using windowtest::waitFor;

namespace {

// A page that records the tab and bar events it registers for (through the real bridge).
const char* listeningPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title>
<style>body { margin: 0; font: 22px sans-serif; background: %s; color: #333; }
h1 { margin: 40px 20px; }</style></head><body><h1>%s</h1>
<script>
var events = [];
var ready = false;
function listen(name) {
    kiv.addEventListener({ name: name }, function (ret) { events.push([name, ret]); });
}
window.kivready = function () { ready = true; };
</script></body></html>
)";

std::string page(const char* title, const char* background)
{
    std::string text = listeningPage;
    for (const char* value : { title, background, title })
        text.replace(text.find("%s"), 2, value);
    return text;
}

// A square PNG of `pixels` pixels in one colour with a white disc in the middle.
std::vector<uint8_t> iconPNG(int pixels, double red, double green, double blue)
{
    auto image = ui::Image::create(pixels, pixels, 1);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_arc(cr, pixels / 2.0, pixels / 2.0, pixels / 2.0, 0, 6.2832);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, pixels / 2.0, pixels / 2.0, pixels / 5.0, 0, 6.2832);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
    return image->pngData();
}

base::Value array(std::initializer_list<base::Value> values)
{
    base::Value list = base::Value::array();
    for (const auto& value : values)
        list.push_back(value);
    return list;
}

} // namespace

XQ_REGISTER_CLASS(RecordingNativePage, XQObject)
{
}

namespace {

class TabLayoutTest : public windowtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(tabstest::installEngineBundle(sandbox));
        base::Locale::setPreferredLanguages({ "en-US" });
        ASSERT_TRUE(base::FileUtils::writeAtomically(
            sandbox.bundlePath() + "/module.json", R"([{"name": "kiv", "class": "XQKIV"}])"));
        XQModuleManager::resetSharedManagerForTesting();
        struct File {
            const char* name;
            std::string text;
        };
        for (const auto& file :
            { File { "tab0.html", page("Home", "#e8f0ff") }, File { "tab1.html", page("Find", "#fff4e0") },
                File { "tab2.html", page("Me", "#e6ffe8") }, File { "main.html", page("Main", "#ffffff") },
                File { "next.html", page("Next", "#f0f0f0") } })
            ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file(file.name), file.text));
        ASSERT_TRUE(base::FileUtils::createDirectory(folder.file("icons")));
        for (const auto& [name, r, g, b] :
            { std::tuple { "home.png", 0.3, 0.3, 0.3 }, { "me.png", 0.3, 0.3, 0.3 },
                { "me-on.png", 0.9, 0.2, 0.2 }, { "back.png", 0.2, 0.4, 0.9 } }) {
            auto bytes = iconPNG(96, r, g, b);
            ASSERT_TRUE(base::FileUtils::writeAtomically(
                folder.file(std::string("icons/") + name), std::string(bytes.begin(), bytes.end())));
        }
        auto remote = iconPNG(96, 0.1, 0.6, 0.3);
        server.emplace(std::string(remote.begin(), remote.end()));
        session = soup_session_new();
        // The engine's loader of remote data comes with the network layer; the suite fetches
        // remote icons itself, on the main loop, as that loader answers.
        loader.emplace(XQBarImageLoader::dataLoader(),
            [this](const std::string& url, XQBarImageLoader::DataCompletion done) {
                if (url.rfind("http", 0) != 0)
                    return fileLoader(url, std::move(done));
                fetch(url, std::move(done));
            });
    }
    void TearDown() override
    {
        loader.reset();
        WindowTest::TearDown();
        if (session)
            g_object_unref(session);
        server.reset();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
    }

    void fetch(const std::string& url, XQBarImageLoader::DataCompletion done)
    {
        struct Pending {
            std::string url;
            XQBarImageLoader::DataCompletion done;
        };
        SoupMessage* message = soup_message_new("GET", url.c_str());
        soup_session_send_and_read_async(
            session, message, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                if (error)
                    g_error_free(error);
                if (!bytes)
                    return;
                gsize size = 0;
                auto* start = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
                std::vector<uint8_t> body(start, start + size);
                g_bytes_unref(bytes);
                pending->done(body, pending->url);
            },
            new Pending { url, std::move(done) });
        g_object_unref(message);
    }

    base::Value attributes()
    {
        return {
            { "name", "tabs" },
            { "title", "Tabs" },
            { "navigationBar",
                { { "color", "#222222" },
                    { "leftButtons",
                        array({ { { "iconPath", "icons/back.png" } }, { { "text", "Edit" } } }) },
                    { "rightButtons", array({ { { "text", "More" }, { "color", "#e4393c" } } }) } } },
            { "tabBar",
                { { "index", 1 }, { "color", "#888888" }, { "selectedColor", "#e4393c" },
                    { "list",
                        array({ { { "text", "Home" }, { "iconPath", "icons/home.png" } },
                            { { "text", "Find" }, { "iconPath", server->url("/find.png") } },
                            { { "text", "Me" }, { "iconPath", "icons/me.png" },
                                { "selectedIconPath", "icons/me-on.png" } } }) },
                    { "frames",
                        array({ { { "name", "home" }, { "url", pageURL("tab0.html") }, { "title", "Home" } },
                            { { "name", "find" }, { "url", pageURL("tab1.html") }, { "title", "Find" } },
                            { { "name", "me" }, { "url", pageURL("tab2.html") }, { "title", "Me" } } }) } } },
        };
    }

    std::shared_ptr<XQTabLayoutController> makeTabLayout(
        base::Value attributes, XQWindowKind kind = XQWindowKind::WidgetRoot)
    {
        auto made = std::make_shared<XQTabLayoutController>();
        made->setWidget(widget);
        made->setWgtCtrl(widgetController);
        made->setCtrlName(stringValueOr(attributes, "name", "tabs"));
        made->setCtrlType(kind);
        made->setAttributeDict(std::move(attributes));
        windows.push_back(made);
        return made;
    }
    static std::string stringValueOr(const base::Value& dict, const char* key, const char* fallback)
    {
        return dict.contains(key) && dict[key].is_string() ? dict[key].get<std::string>() : fallback;
    }

    // Shows the window as the root and waits for the selected tab's page and its bridge.
    std::shared_ptr<XQTabLayoutController> showTabs()
    {
        auto tabs = makeTabLayout(attributes());
        showRoot(tabs);
        tabs->startLoad();
        window->layoutIfNeeded();
        return tabs;
    }
    bool pageReady(const std::shared_ptr<XQTabLayoutController>& tabs, size_t index)
    {
        if (!waitFor([&] { return tabs->frameGroup() && tabs->frameGroup()->getFrameAtIndex(index); }))
            return false;
        auto frame = tabs->frameGroup()->getFrameAtIndex(index);
        return loaded(*frame) && xqtest::waitForScript(*frame, "ready");
    }
    void tap(const ui::View& view)
    {
        ui::TouchScript(window).tap(ui::TouchScript::centerOf(view)).wait(0.05);
    }
    base::Value events(XQWebView& page) { return evaluate(page, "JSON.stringify(events)"); }

    std::optional<xqtest::LoopbackServer> server;
    SoupSession* session = nullptr;
    std::function<void(const std::string&, XQBarImageLoader::DataCompletion)> fileLoader
        = [](const std::string& url, XQBarImageLoader::DataCompletion done) {
              auto path = url.substr(std::string("file://").size());
              auto bytes = base::FileUtils::readBytes(path);
              if (bytes)
                  done(std::move(*bytes), url);
          };
    std::optional<xqtest::HookScope<void(const std::string&, XQBarImageLoader::DataCompletion)>> loader;
};

} // namespace

TEST_F(TabLayoutTest, BuiltFromItsAttributes)
{
    auto tabs = showTabs();
    auto bar = tabs->customNavigationBar();
    auto tabBar = tabs->tabBar();
    ASSERT_NE(tabBar, nullptr);
    ASSERT_NE(tabs->frameGroup(), nullptr);
    EXPECT_TRUE(tabs->isTabLayoutWindow());

    // Three equal items on the 375-point screen; the tab of index 1 is selected.
    ASSERT_EQ(tabBar->items().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(tabBar->items()[i]->frame(), ui::Rect(125.0 * static_cast<double>(i), 0, 125, 54));
    EXPECT_EQ(tabBar->selectedIndex(), 1u);
    EXPECT_TRUE(tabBar->items()[1]->selected());
    EXPECT_EQ(tabs->currentIndex(), 1u);
    EXPECT_EQ(tabBar->frame(), ui::Rect(0, 667 - 54, 375, 54));

    // The main page between the bars; the frame group fills it.
    auto main = tabs->webView();
    EXPECT_EQ(bar->frame(), ui::Rect(0, 20, 375, 45));
    EXPECT_DOUBLE_EQ(main->frame().y(), bar->frame().maxY());
    EXPECT_DOUBLE_EQ(main->frame().maxY(), tabBar->frame().y());
    EXPECT_EQ(tabs->frameGroup()->frame(), ui::Rect(ui::Point(), main->frame().size));
    EXPECT_EQ(tabs->frameGroupDict().at(XQTabLayoutController::frameGroupName), tabs->frameGroup());

    // The selected frame's title in the bar; the bar's buttons: an icon, a text, a text.
    EXPECT_EQ(bar->title(), std::optional<std::string>("Tabs")); // a frame's title comes with a selection
    ASSERT_EQ(bar->leftBarButtonItems().size(), 2u);
    ASSERT_EQ(bar->rightBarButtonItems().size(), 1u);
    auto iconButton = bar->leftBarButtonItems()[0];
    ASSERT_NE(iconButton->imageForState(ui::ControlStateNormal), nullptr); // a widget file: at once
    EXPECT_EQ(iconButton->imageForState(ui::ControlStateNormal)->size(), (ui::Size { 24, 24 }));
    EXPECT_EQ(bar->leftBarButtonItems()[1]->titleForState(ui::ControlStateNormal), "Edit");
    EXPECT_EQ(bar->rightBarButtonItems()[0]->titleColorForState(ui::ControlStateNormal),
        ui::Color(0xe4 / 255.0, 0x39 / 255.0, 0x3c / 255.0));

    // Icons: widget files at once, the remote one once the server answered; the selected item
    // with a selected icon shows it, the others their normal icon.
    EXPECT_NE(tabBar->items()[0]->image(), nullptr);
    EXPECT_NE(tabBar->items()[2]->selectedImage(), nullptr);
    ASSERT_TRUE(waitFor([&] { return tabBar->items()[1]->image() != nullptr; }));
    EXPECT_EQ(tabBar->items()[1]->image()->size(), (ui::Size { 24, 24 }));
    EXPECT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(tabBar->items()[1]->imageView()->image(), tabBar->items()[1]->image());

    // Only the shown tab is loaded (preload 0).
    ASSERT_TRUE(pageReady(tabs, 1));
    EXPECT_EQ(tabs->frameGroup()->getFrameAtIndex(0), nullptr);
    EXPECT_EQ(tabs->currentWebView(), tabs->frameGroup()->getFrameAtIndex(1));

    // What the bridge's getters answer.
    auto context = callFrom(tabs->frameGroup()->getFrameAtIndex(1), base::Value::object());
    EXPECT_EQ(XQTabLayoutOperations::getTabBarAttr(context),
        (base::Value { { "hidden", false }, { "height", 54.0 } }));
    EXPECT_EQ(XQTabLayoutOperations::getNavBarAttr(context),
        (base::Value { { "hidden", false }, { "height", 45.0 } }));
    auto insets = XQViewLayout::xq_safeAreaInsets(*tabs->view());
    EXPECT_DOUBLE_EQ(tabs->initialWindowTop(), 45 + insets.top);
    EXPECT_DOUBLE_EQ(tabs->initialWindowBottom(), 54 + insets.bottom);
}

TEST_F(TabLayoutTest, TapsSelectTabsUnlessAPageKeepsTheSelection)
{
    auto tabs = showTabs();
    ASSERT_TRUE(pageReady(tabs, 1));
    auto find = tabs->frameGroup()->getFrameAtIndex(1);
    evaluate(*find, "listen('tabframe'); 0");

    tap(*tabs->tabBar()->items()[2]);
    EXPECT_EQ(tabs->tabBar()->selectedIndex(), 2u);
    EXPECT_EQ(tabs->currentIndex(), 2u);
    EXPECT_EQ(tabs->frameGroup()->currentIndex(), 2u);
    EXPECT_EQ(tabs->customNavigationBar()->title(), std::optional<std::string>("Me"));
    EXPECT_EQ(tabs->navigationItem()->title(), "Me");
    EXPECT_EQ(tabs->tabBar()->items()[2]->imageView()->image(), tabs->tabBar()->items()[2]->selectedImage());
    ASSERT_TRUE(pageReady(tabs, 2));
    // A tap is no paging: no "tabframe".
    xqtest::runFor(0.2);
    EXPECT_EQ(events(*find), "[]");

    // A page that listens to "tabitembtn" gets every tap and the selection stays.
    auto me = tabs->frameGroup()->getFrameAtIndex(2);
    evaluate(*me, "listen('tabitembtn'); 0");
    tap(*tabs->tabBar()->items()[0]);
    ASSERT_TRUE(xqtest::waitForScript(*me, "events.length == 1")) << events(*me);
    EXPECT_EQ(events(*me), R"([["tabitembtn",{"index":0}]])");
    EXPECT_EQ(tabs->tabBar()->selectedIndex(), 2u);
    EXPECT_EQ(tabs->frameGroup()->getFrameAtIndex(0), nullptr);

    // switchTab selects by page; an unknown page changes nothing.
    EXPECT_TRUE(tabs->switchTab(pageURL("tab0.html")));
    EXPECT_EQ(tabs->currentIndex(), 0u);
    EXPECT_FALSE(tabs->switchTab(pageURL("nowhere.html")));
    EXPECT_EQ(tabs->currentIndex(), 0u);
}

TEST_F(TabLayoutTest, BarButtonsAndTitleReachThePages)
{
    auto tabs = showTabs();
    ASSERT_TRUE(pageReady(tabs, 1));
    auto find = tabs->frameGroup()->getFrameAtIndex(1);
    evaluate(*find, "listen('navitembtn'); listen('navtitle'); 0");
    auto bar = tabs->customNavigationBar();
    tap(*bar->leftBarButtonItems()[1]);
    tap(*bar->rightBarButtonItems()[0]);
    tap(*bar->contentView()->titleView());
    ASSERT_TRUE(xqtest::waitForScript(*find, "events.length == 3")) << events(*find);
    EXPECT_EQ(events(*find),
        R"([["navitembtn",{"index":1,"type":"left"}],["navitembtn",{"index":0,"type":"right"}],["navtitle",{}]])");
}

TEST_F(TabLayoutTest, BadgesAndRedDots)
{
    auto tabs = showTabs();
    tabs->showTabBarRedDot(true, 0);
    tabs->setTabBarBadge(std::string("0"), 1);
    tabs->setTabBarBadge(std::string("12"), 2);
    tabs->showTabBarRedDot(true, 3); // past the items: ignored
    tabs->setTabBarBadge(std::string("7"), -1);
    window->layoutIfNeeded();
    const auto& items = tabs->tabBar()->items();
    ASSERT_NE(items[0]->badgeView(), nullptr);
    EXPECT_FALSE(items[0]->badgeView()->isHidden());
    EXPECT_EQ(items[0]->badgeView()->frame().size, (ui::Size { 10, 10 }));
    ASSERT_NE(items[1]->badgeView(), nullptr);
    EXPECT_TRUE(items[1]->badgeView()->isHidden()); // a "0" badge is hidden
    ASSERT_NE(items[2]->badgeView(), nullptr);
    EXPECT_FALSE(items[2]->badgeView()->isHidden());
    EXPECT_DOUBLE_EQ(items[2]->badgeView()->frame().height(), 20);
    tabs->removeTabBarBadge(2);
    EXPECT_TRUE(items[2]->badgeView()->isHidden());
    tabs->showTabBarRedDot(false, 0);
    EXPECT_TRUE(items[0]->badgeView()->isHidden());

    // Through the bridge's item call, with a badge background colour.
    auto context = callFrom(tabs->webView(),
        { { "index", 1 }, { "text", "Search" },
            { "badge", { { "text", "new" }, { "background", "#00f" } } } });
    tabs->setTabBarItemAttr(context);
    EXPECT_EQ(items[1]->title(), std::optional<std::string>("Search"));
    EXPECT_FALSE(items[1]->badgeView()->isHidden());
    EXPECT_EQ(items[1]->badgeView()->backgroundColor(), ui::Color(0, 0, 1));
}

TEST_F(TabLayoutTest, HidingTheBarsMovesThePage)
{
    auto tabs = showTabs();
    auto main = tabs->webView();
    auto context
        = callFrom(main, { { "hideNavigationBar", true }, { "hideTabBar", true }, { "animated", false } });
    tabs->setTabLayoutAttr(context);
    window->layoutIfNeeded();
    EXPECT_TRUE(tabs->customNavigationBar()->isHidden());
    EXPECT_TRUE(tabs->hideTabBar());
    EXPECT_GE(tabs->tabBar()->frame().y(), 667); // moved below the screen's edge
    EXPECT_DOUBLE_EQ(main->frame().y(), 0); // under the status bar ("statusBarAppearance")
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667);

    tabs->setTabLayoutAttr(callFrom(main, { { "hideNavigationBar", false }, { "hideTabBar", false } }));
    clock.advance(0.5);
    window->layoutIfNeeded();
    EXPECT_FALSE(tabs->customNavigationBar()->isHidden());
    EXPECT_DOUBLE_EQ(main->frame().y(), 65);
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667 - 54);

    // Animated hiding: the tab bar slides down and is hidden once there.
    tabs->setTabLayoutAttr(callFrom(main, { { "hideTabBar", true } }));
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    clock.advance(0.5);
    window->layoutIfNeeded();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667);
}

TEST_F(TabLayoutTest, BackGoesBackInThePageThenTheCloseButtonCloses)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoad();
    showRoot(root);
    auto tabs = makeTabLayout(
        { { "name", "second" }, { "url", pageURL("main.html") },
            { "navigationBar", { { "showCloseButton", true }, { "backButton", { { "text", "Back" } } } } } },
        XQWindowKind::Window);
    tabs->startLoad();
    widgetController->pushViewController(tabs, false);
    window->layoutIfNeeded();
    clock.advance(0.1);
    auto main = tabs->webView();
    ASSERT_TRUE(loaded(*main));
    auto bar = tabs->customNavigationBar();
    auto back = bar->backBarButtonItem();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(bar->customBackButton());
    EXPECT_EQ(back->titleForState(ui::ControlStateNormal), "Back");
    EXPECT_EQ(tabs->tabBar(), nullptr); // no "tabBar": no tab bar
    EXPECT_DOUBLE_EQ(tabs->initialWindowBottom(), 0);

    // The page goes on to a second page: the back button goes back in it and offers the close
    // button after it.
    evaluate(*main, "location.href = 'next.html'; 0");
    // WebKit's history changes without an event of its own: polled.
    ASSERT_TRUE(xqtest::pollUntil([&] { return main->canGoBack() && main->loadFinished(); }));
    tap(*back);
    EXPECT_EQ(widgetController->viewControllers().size(), 2u);
    auto close = bar->closeBarButtonItem();
    ASSERT_NE(close, nullptr);
    window->layoutIfNeeded();
    const auto& row = bar->contentView()->leftStackView()->barButtonItems();
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[1], close);

    // A page listening to "navbackbtn" takes the back button: the window stays.
    ASSERT_TRUE(xqtest::pollUntil([&] { return !main->canGoBack() && main->loadFinished(); }));
    ASSERT_TRUE(xqtest::waitForScript(*main, "ready"));
    evaluate(*main, "listen('navbackbtn'); 0");
    tap(*back);
    ASSERT_TRUE(xqtest::waitForScript(*main, "events.length == 1")) << events(*main);
    EXPECT_EQ(widgetController->viewControllers().size(), 2u);

    // The close button closes the window at once.
    tap(*close);
    clock.advance(1);
    EXPECT_EQ(widgetController->viewControllers().size(), 1u);
}

TEST_F(TabLayoutTest, NativeTabPagesHearShowHideAndTheTabTap)
{
    xqtest::SwapScope<const XQClass*> engine(
        [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
        XQRuntime::getClass("RecordingNativePage"));
    for (const char* name : { "a.qnt", "b.qnt" })
        ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file(name), "var page = 1;"));
    auto tabs = makeTabLayout({ { "name", "native" },
        { "tabBar",
            { { "list", array({ { { "text", "A" } }, { { "text", "B" } } }) },
                { "frames",
                    array({ { { "name", "a" }, { "url", pageURL("a.qnt") } },
                        { { "name", "b" }, { "url", pageURL("b.qnt") } } }) } } } });
    showRoot(tabs);
    tabs->startLoad();
    window->layoutIfNeeded();
    auto a = tabs->frameGroup()->getFrameAtIndex(0);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->useNativeView());
    auto* pageA = dynamic_cast<RecordingNativePage*>(a->nativeView().get());
    ASSERT_NE(pageA, nullptr);

    tap(*tabs->tabBar()->items()[1]);
    auto b = tabs->frameGroup()->getFrameAtIndex(1);
    ASSERT_NE(b, nullptr);
    auto* pageB = dynamic_cast<RecordingNativePage*>(b->nativeView().get());
    ASSERT_NE(pageB, nullptr);
    EXPECT_EQ(pageA->log, (std::vector<std::string> { "hide" }));
    EXPECT_EQ(pageB->log,
        (std::vector<std::string> {
            "show", R"(tap {"index":1,"pagePath":")" + pageURL("b.qnt") + R"(","text":"B"})" }));

    // Re-selecting the shown tab shows it again and reports the tap again.
    pageB->log.clear();
    tap(*tabs->tabBar()->items()[1]);
    EXPECT_EQ(pageB->log.size(), 2u);
    // A programmatic selection reports no tap.
    pageA->log.clear();
    tabs->switchTab(pageURL("a.qnt"));
    EXPECT_EQ(pageA->log, (std::vector<std::string> { "show" }));
}

TEST_F(TabLayoutTest, AWidgetContainerWithBarAttributesHasATabLayoutRoot)
{
    struct Case {
        const char* name;
        base::Value attributes;
        bool tabLayout;
        bool barHidden;
    };
    const Case cases[] = {
        { "tab bar only", { { "tabBar", { { "list", array({ { { "text", "A" } } }) } } } }, true, true },
        { "navigation bar", { { "navigationBar", base::Value::object() }, { "url", pageURL("main.html") } },
            true, false },
        { "plain", { { "url", pageURL("main.html") } }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = KIVWidgetContainer::widgetContainerWithAttribute(c.attributes, widget);
        auto tabs = std::dynamic_pointer_cast<XQTabLayoutController>(container->rootWindow());
        EXPECT_EQ(tabs != nullptr, c.tabLayout);
        if (!tabs)
            continue;
        container->startLoad();
        EXPECT_EQ(tabs->hideNavigationBar(), c.barHidden);
        EXPECT_EQ(tabs->customNavigationBar()->isHidden(), c.barHidden);
    }
}

TEST_F(TabLayoutTest, RenderATabLayoutWindow)
{
    auto tabs = showTabs();
    tabs->setTabBarBadge(std::string("3"), 0);
    tabs->showTabBarRedDot(true, 2);
    ASSERT_TRUE(waitFor([&] { return tabs->tabBar()->items()[1]->image() != nullptr; }));
    ASSERT_TRUE(pageReady(tabs, 1));
    window->layoutIfNeeded();
    auto frame = tabs->frameGroup()->getFrameAtIndex(1);
    ASSERT_NE(frame->wkWebView(), nullptr);
    bool snapped = false;
    frame->wkWebView()->takeSnapshot([&](std::shared_ptr<ui::Image>) { snapped = true; });
    ASSERT_TRUE(waitFor([&] { return snapped; }));

    std::string path = std::string(XQ_BINARY_DIR) + "/test-output/windows/tab-layout.png";
    ASSERT_TRUE(static_cast<bool>(ui::Renderer::writePNG(*window, path)));
    auto image = ui::Image::fromFile(path, ui::Screen::main().scale());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), window->bounds().size);
    // The tab bar's background is white, the selected title red.
    double scale = ui::Screen::main().scale();
    auto pixel = image->pixel(static_cast<int>(5 * scale), static_cast<int>(660 * scale));
    EXPECT_EQ(pixel, (ui::PixelRGBA { 255, 255, 255, 255 }));
}

TEST_F(TabLayoutTest, OpenedAndSwitchedThroughTheWindowProtocol)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    root->startLoad();
    showRoot(root);
    base::Value params = attributes();
    params["name"] = "opened";
    params["animation"] = { { "type", "none" } };
    EXPECT_EQ(XQTabLayoutOperations::openTabLayout(root, params), XQWindowOpening::Result::Pushed);
    clock.advance(0.1);
    auto tabs = std::dynamic_pointer_cast<XQTabLayoutController>(widgetController->topViewController());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->ctrlName(), "opened");
    ASSERT_NE(tabs->tabBar(), nullptr);
    EXPECT_EQ(tabs->tabBar()->items().size(), 3u);

    // The interface operations answer {} in a tab layout window, an empty error elsewhere.
    auto inTabs = xqtest::RecordingPage::create(widget);
    inTabs->setViewController(tabs);
    auto elsewhere = xqtest::RecordingPage::create(widget);
    elsewhere->setViewController(root);
    XQTabLayoutOperations::setTabBarBadge(callFrom(inTabs, { { "index", 0 }, { "text", "5" } }));
    XQTabLayoutOperations::hideTabBar(callFrom(elsewhere, base::Value::object()));
    ASSERT_EQ(inTabs->answers().size(), 1u);
    EXPECT_EQ(inTabs->answers()[0].ret, base::Value::object());
    EXPECT_FALSE(tabs->tabBar()->items()[0]->badgeView()->isHidden());
    ASSERT_EQ(elsewhere->answers().size(), 1u);
    EXPECT_FALSE(elsewhere->answers()[0].ret.has_value());
    EXPECT_EQ(XQTabLayoutOperations::getTabBarAttr(callFrom(elsewhere, base::Value::object())),
        (base::Value { { "hidden", true }, { "height", 0 } }));

    // The public container for the mini-program facade builds the same window.
    auto facade = KIVTabLayoutContainer::tabLayoutContainerWithAttribute(attributes(), widget);
    EXPECT_TRUE(facade->isTabLayoutWindow());
    EXPECT_EQ(facade->ctrlName(), "tabs");
    EXPECT_EQ(facade->ctrlType(), XQWindowKind::Window);

    // switchTab: the windows that are no tab layout with a tab bar leave the stack.
    auto top = makeWindow("top", { { "url", pageURL("second.html") } });
    top->startLoad();
    widgetController->pushViewController(top, false);
    auto fromTop = xqtest::RecordingPage::create(widget);
    fromTop->setViewController(top);
    XQTabLayoutOperations::switchTab(callFrom(fromTop, { { "url", pageURL("tab2.html") } }));
    clock.advance(0.1);
    ASSERT_EQ(fromTop->answers().size(), 1u);
    EXPECT_EQ(fromTop->answers()[0].ret, base::Value::object());
    ASSERT_EQ(widgetController->viewControllers().size(), 1u);
    EXPECT_EQ(widgetController->viewControllers()[0], tabs);
    EXPECT_EQ(tabs->currentIndex(), 2u);
    XQTabLayoutOperations::switchTab(callFrom(fromTop, { { "url", pageURL("nowhere.html") } }));
    ASSERT_EQ(fromTop->answers().size(), 2u);
    EXPECT_FALSE(fromTop->answers()[1].ret.has_value());
}

TEST_F(TabLayoutTest, NavigationBarAttributesFromAPage)
{
    auto tabs = showTabs();
    auto bar = tabs->customNavigationBar();
    auto main = tabs->webView();
    // Entries that are no dictionaries are skipped but counted.
    tabs->setNavBarAttr(callFrom(main, { { "leftButtons", array({ "x", { { "text", "B" } } }) } }));
    ASSERT_EQ(bar->leftBarButtonItems().size(), 1u);
    EXPECT_EQ(bar->leftBarButtonItems()[0]->tag(), 2);
    // A negative height is ignored, 0 is a height; the getter reports it also while hidden.
    tabs->setNavBarAttr(callFrom(main, { { "height", -1 } }));
    EXPECT_DOUBLE_EQ(bar->height(), 45);
    tabs->setNavBarAttr(
        callFrom(main, { { "height", "0" }, { "blurEffect", true }, { "tintColor", "#00f" } }));
    EXPECT_DOUBLE_EQ(bar->height(), 0);
    EXPECT_TRUE(bar->barBackground()->blurEffectEnabled());
    EXPECT_EQ(bar->tintColor(), ui::Color(0, 0, 1));
    tabs->setTabLayoutAttr(callFrom(main, { { "hideNavigationBar", true }, { "animated", false } }));
    EXPECT_EQ(tabs->getNavBarAttr(nullptr), (base::Value { { "hidden", true }, { "height", 0.0 } }));
    // Every attribute received so far, merged.
    EXPECT_EQ(tabs->navigationBar()["height"], "0");
    EXPECT_TRUE(tabs->navigationBar().contains("rightButtons"));

    // Colours, with the status bar following a white or black front colour.
    tabs->setNavigationBarColor(callFrom(main,
        { { "frontColor", "#ffffff" }, { "backgroundColor", "#e4393c" },
            { "animation", { { "duration", 200 }, { "timingFunc", "easeIn" } } } }));
    clock.advance(0.3);
    EXPECT_EQ(bar->color(), ui::Color(1, 1, 1));
    EXPECT_EQ(std::get<ui::Color>(bar->background()), ui::Color(0xe4 / 255.0, 0x39 / 255.0, 0x3c / 255.0));
    EXPECT_EQ(tabs->statusBarStyle(), ui::StatusBarStyle::LightContent);
    tabs->setNavigationBarColor(callFrom(main, { { "frontColor", "#000" } }));
    clock.advance(0.1);
    EXPECT_NE(tabs->statusBarStyle(), ui::StatusBarStyle::LightContent);

    tabs->showNavigationBarLoading(true);
    EXPECT_TRUE(bar->contentView()->loadingViewIfCreated()->isAnimating());
    tabs->showNavigationBarLoading(false);
    EXPECT_FALSE(bar->contentView()->loadingViewIfCreated()->isAnimating());
    tabs->setNavigationBarTitle(std::nullopt);
    EXPECT_TRUE(bar->contentView()->titleView()->isHidden());
}
