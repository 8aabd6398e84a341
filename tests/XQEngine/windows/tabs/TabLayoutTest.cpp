// The tab layout window as pages open and drive it: kiv.openTabLayout builds it from its
// attributes (a navigation bar with icon and text buttons, a tab bar of three items over three
// frames), icons from widget files and from a loopback server, taps on tabs and bar buttons
// reaching the pages' event listeners, the pages' bar calls (kiv.setTabLayoutAttr, setNavBarAttr,
// setTabBarItemAttr, getTabBarAttr, getNavBarAttr) and the mini-program facade's (badges, red
// dots, bar colours, navigateTo, switchTab with its animated trim of the stack), the back and
// close buttons, native pages' tab events, the widget container's tab-layout root, and a picture
// of the whole window. Real WebKit pages of a started engine, the manual clock.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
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
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Locale.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/XQEngine/windows/tabs/TabsTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/RecordingNativePage.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <vector>

using xqtest::waitFor;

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

class TabLayoutTest : public kivtest::KIVPageTest {
protected:
    void SetUp() override
    {
        KIVPageTest::SetUp();
        if (IsSkipped())
            return;
        base::Locale::setPreferredLanguages({ "en-US" });
        struct File {
            const char* name;
            std::string text;
        };
        for (const auto& file :
            { File { "tab0.html", page("Home", "#e8f0ff") }, File { "tab1.html", page("Find", "#fff4e0") },
                File { "tab2.html", page("Me", "#e6ffe8") }, File { "main.html", page("Main", "#ffffff") },
                File { "next.html", page("Next", "#f0f0f0") } })
            writeBundleFile(std::string("widget/") + file.name, file.text);
        for (const auto& [name, r, g, b] :
            { std::tuple { "home.png", 0.3, 0.3, 0.3 }, { "me.png", 0.3, 0.3, 0.3 },
                { "me-on.png", 0.9, 0.2, 0.2 }, { "back.png", 0.2, 0.4, 0.9 } }) {
            auto bytes = iconPNG(96, r, g, b);
            writeBundleFile(std::string("widget/icons/") + name, std::string(bytes.begin(), bytes.end()));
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
        root = startWithEngineBundle();
        ASSERT_TRUE(root);
        container = rootContainer();
        window = m_delegate->window();
        ASSERT_TRUE(container && window);
    }
    void TearDown() override
    {
        loader.reset();
        KIVPageTest::TearDown();
        if (session)
            g_object_unref(session);
        server.reset();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
    }

    // The kiv page fixture's start with an engine bundle that holds the engine's images (the back
    // arrow, the close button) besides the build's page scripts.
    std::shared_ptr<XQWebView> startWithEngineBundle()
    {
        writeMainWidget({ { "debug", "true" } });
        writeBundleFile("widget/second.html",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Second</title></head>"
            "<body><h1>Second</h1></body></html>");
        EXPECT_TRUE(tabstest::installEngineBundle(m_scope));
        writeBundleFile("module.json", R"([{"name": "kiv", "class": "XQKIV"}])");
        if (!start() || !waitForRootPage())
            return nullptr;
        auto page = rootPage();
        // The main widget's first page runs its bootstrap 0.1 s after loading.
        m_clock.advance(0.2);
        return page && waitForBridge(*page) ? page : nullptr;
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
            { "animation", { { "type", "none" } } },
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
                        array({ { { "name", "home" }, { "url", "tab0.html" }, { "title", "Home" } },
                            { { "name", "find" }, { "url", "tab1.html" }, { "title", "Find" } },
                            { { "name", "me" }, { "url", "tab2.html" }, { "title", "Me" } } }) } } },
        };
    }

    // Runs kiv calls in the page, waits until they have run and lays the window out.
    void call(XQWebView& page, const std::string& script)
    {
        runCalls(page, script);
        window->layoutIfNeeded();
    }
    static std::string kivCall(const std::string& method, const base::Value& param = base::Value::object())
    {
        return "kiv." + method + "(" + param.dump() + ", function () {})";
    }
    // A call of the mini-program facade, as script text.
    static std::string facade(const std::string& method, base::Value param = base::Value::object())
    {
        param["kivMethodName"] = method;
        return kivCall("invokeKiv", param);
    }
    // A synchronous kiv method's answer in the page.
    base::Value syncCall(XQWebView& page, const std::string& method)
    {
        base::Value text = evaluate(page, "JSON.stringify(kiv." + method + "())");
        return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value();
    }
    template <class T> std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(container->topViewController());
    }
    bool ready(const std::shared_ptr<XQWebView>& page)
    {
        return page && waitFor([&] { return page->loadFinished(); }) && waitForBridge(*page);
    }

    // The root page opens the tab layout; it waits for the selected tab's page.
    std::shared_ptr<XQTabLayoutController> openTabs(const base::Value& params)
    {
        call(*root, kivCall("openTabLayout", params));
        auto tabs = top<XQTabLayoutController>();
        EXPECT_TRUE(tabs);
        return tabs;
    }
    std::shared_ptr<XQTabLayoutController> showTabs() { return openTabs(attributes()); }
    bool pageReady(const std::shared_ptr<XQTabLayoutController>& tabs, size_t index)
    {
        if (!waitFor([&] { return tabs->frameGroup() && tabs->frameGroup()->getFrameAtIndex(index); }))
            return false;
        auto frame = tabs->frameGroup()->getFrameAtIndex(index);
        return ready(frame) && xqtest::waitForScript(*frame, "ready");
    }
    // The page of the selected tab, ready for kiv calls.
    std::shared_ptr<XQWebView> tabPage(const std::shared_ptr<XQTabLayoutController>& tabs)
    {
        if (!tabs || !pageReady(tabs, tabs->currentIndex()))
            return nullptr;
        return tabs->frameGroup()->getFrameAtIndex(tabs->currentIndex());
    }
    void tap(const ui::View& view)
    {
        ui::TouchScript(window).tap(ui::TouchScript::centerOf(view)).wait(0.05);
    }
    base::Value events(XQWebView& page) { return evaluate(page, "JSON.stringify(events)"); }

    std::shared_ptr<XQWebView> root;
    std::shared_ptr<KIVWidgetContainer> container;
    std::shared_ptr<ui::Window> window;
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
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->ctrlName(), "tabs");
    EXPECT_EQ(tabs->ctrlType(), XQWindowKind::Window);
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

    // What the tab's page reads of the bars.
    auto find = tabs->frameGroup()->getFrameAtIndex(1);
    base::Value tabBarAttr = syncCall(*find, "getTabBarAttr");
    EXPECT_EQ(tabBarAttr["hidden"], false) << tabBarAttr.dump();
    EXPECT_DOUBLE_EQ(tabBarAttr["height"].get<double>(), 54);
    base::Value navBarAttr = syncCall(*find, "getNavBarAttr");
    EXPECT_EQ(navBarAttr["hidden"], false) << navBarAttr.dump();
    EXPECT_DOUBLE_EQ(navBarAttr["height"].get<double>(), 45);
    auto insets = XQViewLayout::xq_safeAreaInsets(*tabs->view());
    EXPECT_DOUBLE_EQ(tabs->initialWindowTop(), 45 + insets.top);
    EXPECT_DOUBLE_EQ(tabs->initialWindowBottom(), 54 + insets.bottom);
}

TEST_F(TabLayoutTest, TapsSelectTabsUnlessAPageKeepsTheSelection)
{
    auto tabs = showTabs();
    ASSERT_TRUE(tabs && pageReady(tabs, 1));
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

    // The facade's switchTab selects by page; an unknown page changes nothing.
    ASSERT_TRUE(installCallHelper(*me));
    callKiv(*me, "tab0", "invokeKiv", { { "kivMethodName", "switchTab" }, { "url", "tab0.html" } });
    callKiv(*me, "nowhere", "invokeKiv", { { "kivMethodName", "switchTab" }, { "url", "nowhere.html" } });
    base::Value answers = waitForAnswers(*me, 2);
    EXPECT_EQ(answers["tab0"][0]["ret"], base::Value::object()) << answers.dump();
    EXPECT_EQ(answers["nowhere"][0]["err"], (base::Value { { "errMsg", "fail" } })) << answers.dump();
    EXPECT_EQ(tabs->currentIndex(), 0u);
}

TEST_F(TabLayoutTest, BarButtonsAndTitleReachThePages)
{
    auto tabs = showTabs();
    ASSERT_TRUE(tabs && pageReady(tabs, 1));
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
    auto find = tabPage(tabs);
    ASSERT_TRUE(find);
    call(*find,
        facade("showTabBarRedDot", { { "index", 0 } }) + "; "
            + facade("setTabBarBadge", { { "index", 1 }, { "text", "0" } }) + "; "
            + facade("setTabBarBadge", { { "index", 2 }, { "text", "12" } }) + "; "
            + facade("showTabBarRedDot", { { "index", 3 } }) + "; " // past the items: ignored
            + facade("setTabBarBadge", { { "index", -1 }, { "text", "7" } }));
    const auto& items = tabs->tabBar()->items();
    ASSERT_NE(items[0]->badgeView(), nullptr);
    EXPECT_FALSE(items[0]->badgeView()->isHidden());
    EXPECT_EQ(items[0]->badgeView()->frame().size, (ui::Size { 10, 10 }));
    ASSERT_NE(items[1]->badgeView(), nullptr);
    EXPECT_TRUE(items[1]->badgeView()->isHidden()); // a "0" badge is hidden
    ASSERT_NE(items[2]->badgeView(), nullptr);
    EXPECT_FALSE(items[2]->badgeView()->isHidden());
    EXPECT_DOUBLE_EQ(items[2]->badgeView()->frame().height(), 20);
    call(*find, facade("removeTabBarBadge", { { "index", 2 } }));
    EXPECT_TRUE(items[2]->badgeView()->isHidden());
    call(*find, facade("hideTabBarRedDot", { { "index", 0 } }));
    EXPECT_TRUE(items[0]->badgeView()->isHidden());

    // The page's item call, with a badge background colour.
    call(*find,
        kivCall("setTabBarItemAttr",
            { { "index", 1 }, { "text", "Search" },
                { "badge", { { "text", "new" }, { "background", "#00f" } } } }));
    EXPECT_EQ(items[1]->title(), std::optional<std::string>("Search"));
    EXPECT_FALSE(items[1]->badgeView()->isHidden());
    EXPECT_EQ(items[1]->badgeView()->backgroundColor(), ui::Color(0, 0, 1));
}

TEST_F(TabLayoutTest, HidingTheBarsMovesThePage)
{
    auto tabs = showTabs();
    auto find = tabPage(tabs);
    ASSERT_TRUE(find);
    auto main = tabs->webView();
    call(*find,
        kivCall("setTabLayoutAttr",
            { { "hideNavigationBar", true }, { "hideTabBar", true }, { "animated", false } }));
    EXPECT_TRUE(tabs->customNavigationBar()->isHidden());
    EXPECT_TRUE(tabs->hideTabBar());
    EXPECT_GE(tabs->tabBar()->frame().y(), 667); // moved below the screen's edge
    EXPECT_DOUBLE_EQ(main->frame().y(), 0); // under the status bar ("statusBarAppearance")
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667);

    call(*find, kivCall("setTabLayoutAttr", { { "hideNavigationBar", false }, { "hideTabBar", false } }));
    m_clock.advance(0.5);
    window->layoutIfNeeded();
    EXPECT_FALSE(tabs->customNavigationBar()->isHidden());
    EXPECT_DOUBLE_EQ(main->frame().y(), 65);
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667 - 54);

    // Animated hiding: the tab bar slides down and is hidden once there.
    call(*find, kivCall("setTabLayoutAttr", { { "hideTabBar", true } }));
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    m_clock.advance(0.5);
    window->layoutIfNeeded();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667);

    // The facade's tab-bar calls, animated or not.
    call(*find, facade("showTabBar", { { "animation", true } }));
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    m_clock.advance(0.5);
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(main->frame().maxY(), 667 - 54);
    call(*find, facade("hideTabBar"));
    EXPECT_TRUE(tabs->hideTabBar());
    EXPECT_GE(tabs->tabBar()->frame().y(), 667);
}

TEST_F(TabLayoutTest, BackGoesBackInThePageThenTheCloseButtonCloses)
{
    auto tabs
        = openTabs({ { "name", "second" }, { "url", "main.html" }, { "animation", { { "type", "none" } } },
            { "navigationBar", { { "showCloseButton", true }, { "backButton", { { "text", "Back" } } } } } });
    ASSERT_TRUE(tabs);
    m_clock.advance(0.1);
    auto main = tabs->webView();
    ASSERT_TRUE(ready(main));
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
    EXPECT_EQ(container->viewControllers().size(), 2u);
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
    EXPECT_EQ(container->viewControllers().size(), 2u);

    // The close button closes the window at once.
    tap(*close);
    m_clock.advance(1);
    EXPECT_EQ(container->viewControllers().size(), 1u);
}

TEST_F(TabLayoutTest, NativeTabPagesHearShowHideAndTheTabTap)
{
    xqtest::SwapScope<const XQClass*> engine(
        [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
        XQRuntime::getClass("RecordingNativePage"));
    for (const char* name : { "a.qnt", "b.qnt" })
        writeBundleFile(std::string("widget/") + name, "var page = 1;");
    auto tabs = openTabs({ { "name", "native" }, { "animation", { { "type", "none" } } },
        { "tabBar",
            { { "list", array({ { { "text", "A" } }, { { "text", "B" } } }) },
                { "frames",
                    array({ { { "name", "a" }, { "url", "a.qnt" } },
                        { { "name", "b" }, { "url", "b.qnt" } } }) } } } });
    ASSERT_TRUE(tabs);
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
        (std::vector<std::string> { "show", R"(tap {"index":1,"pagePath":"b.qnt","text":"B"})" }));

    // Re-selecting the shown tab shows it again and reports the tap again.
    pageB->log.clear();
    tap(*tabs->tabBar()->items()[1]);
    EXPECT_EQ(pageB->log.size(), 2u);
    // A programmatic selection (the facade's switchTab from the page below) reports no tap. The
    // root window leaves the stack with it; the test keeps it for its page's answers.
    auto rootWindow = container->rootWindow();
    pageA->log.clear();
    call(*root, facade("switchTab", { { "url", "a.qnt" } }));
    EXPECT_EQ(tabs->currentIndex(), 0u);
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
        { "navigation bar", { { "navigationBar", base::Value::object() }, { "url", "main.html" } }, true,
            false },
        { "plain", { { "url", "main.html" } }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = KIVWidgetContainer::widgetContainerWithAttribute(c.attributes, container->widget());
        auto tabs = std::dynamic_pointer_cast<XQTabLayoutController>(made->rootWindow());
        EXPECT_EQ(tabs != nullptr, c.tabLayout);
        if (!tabs)
            continue;
        made->startLoad();
        EXPECT_EQ(tabs->hideNavigationBar(), c.barHidden);
        EXPECT_EQ(tabs->customNavigationBar()->isHidden(), c.barHidden);
    }
}

TEST_F(TabLayoutTest, RenderATabLayoutWindow)
{
    auto tabs = showTabs();
    auto frame = tabPage(tabs);
    ASSERT_TRUE(frame);
    call(*frame,
        facade("setTabBarBadge", { { "index", 0 }, { "text", "3" } }) + "; "
            + facade("showTabBarRedDot", { { "index", 2 } }));
    ASSERT_TRUE(waitFor([&] { return tabs->tabBar()->items()[1]->image() != nullptr; }));
    window->layoutIfNeeded();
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

TEST_F(TabLayoutTest, TheFacadesBarCallsAnswerInATabLayoutOnly)
{
    auto tabs = showTabs();
    auto inTabs = tabPage(tabs);
    ASSERT_TRUE(inTabs);
    ASSERT_EQ(tabs->tabBar()->items().size(), 3u);
    ASSERT_TRUE(installCallHelper(*inTabs));
    ASSERT_TRUE(installCallHelper(*root));
    callKiv(*inTabs, "badge", "invokeKiv",
        { { "kivMethodName", "setTabBarBadge" }, { "index", 0 }, { "text", "5" } });
    callKiv(*root, "hide", "invokeKiv", { { "kivMethodName", "hideTabBar" } });
    base::Value inTabsAnswers = waitForAnswers(*inTabs, 1);
    base::Value rootAnswers = waitForAnswers(*root, 1);
    ASSERT_EQ(inTabsAnswers["badge"].size(), 1u) << inTabsAnswers.dump();
    EXPECT_EQ(inTabsAnswers["badge"][0]["ret"], base::Value::object()) << inTabsAnswers.dump();
    EXPECT_TRUE(inTabsAnswers["badge"][0]["err"].is_null()) << inTabsAnswers.dump();
    EXPECT_FALSE(tabs->tabBar()->items()[0]->badgeView()->isHidden());
    EXPECT_TRUE(rootAnswers["hide"][0]["ret"].is_null()) << rootAnswers.dump();
    EXPECT_EQ(rootAnswers["hide"][0]["err"], base::Value::object()) << rootAnswers.dump();
    EXPECT_FALSE(tabs->hideTabBar());
    // The page of a window that is no tab layout reads hidden bars.
    EXPECT_EQ(syncCall(*root, "getTabBarAttr"), (base::Value { { "hidden", true }, { "height", 0 } }));
    EXPECT_EQ(syncCall(*root, "getNavBarAttr"), (base::Value { { "hidden", true }, { "height", 0 } }));
}

TEST_F(TabLayoutTest, SwitchTabTrimsTheStackWithThePopTransition)
{
    auto tabs = showTabs();
    auto inTabs = tabPage(tabs);
    ASSERT_TRUE(inTabs);
    const auto& manager = XQWindowOperationManager::defaultManager();

    // navigateTo opens a tab layout window of the facade's container class.
    call(*inTabs, facade("navigateTo", { { "url", "main.html" }, { "name", "next" } }));
    auto next = top<KIVTabLayoutContainer>();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ctrlName(), "next");
    EXPECT_TRUE(next->isTabLayoutWindow());
    EXPECT_EQ(next->ctrlType(), XQWindowKind::Window);
    EXPECT_EQ(next->tabBar(), nullptr);
    m_clock.advance(0.6);
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_FALSE(manager->locked());
    ASSERT_EQ(container->viewControllers().size(), 3u);
    auto nextPage = next->webView();
    ASSERT_TRUE(ready(nextPage));

    // From its page, switchTab leaves only the tab layouts with a tab bar: the root window below
    // and the window on top go, the top one sliding out over the tab layout.
    ASSERT_TRUE(installCallHelper(*nextPage));
    callKiv(*nextPage, "switch", "invokeKiv", { { "kivMethodName", "switchTab" }, { "url", "tab2.html" } });
    base::Value answers = waitForAnswers(*nextPage, 1);
    EXPECT_EQ(answers["switch"][0]["ret"], base::Value::object()) << answers.dump();
    ASSERT_EQ(container->viewControllers().size(), 1u);
    EXPECT_EQ(container->viewControllers()[0], tabs);
    EXPECT_EQ(tabs->currentIndex(), 2u);
    EXPECT_TRUE(container->isTransitioning());
    EXPECT_FALSE(manager->locked());
    const double width = window->bounds().width();
    m_clock.advance(ui::NavigationController::transitionDuration / 2);
    double x = next->view()->layer()->presentation().frame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, width);
    m_clock.advance(ui::NavigationController::transitionDuration / 2 + 0.05);
    EXPECT_FALSE(container->isTransitioning());
    EXPECT_EQ(container->topViewController(), tabs);
    EXPECT_EQ(tabs->view()->frame().x(), 0);

    // A page no tab shows fails, after the windows above the tab layout have gone.
    call(*inTabs,
        kivCall("openWin",
            { { "name", "above" }, { "url", "second.html" }, { "animation", { { "type", "none" } } } }));
    auto above = top<XQWebViewController>();
    ASSERT_TRUE(above && above->ctrlName() == "above");
    ASSERT_TRUE(ready(above->webView()));
    ASSERT_TRUE(installCallHelper(*above->webView()));
    callKiv(*above->webView(), "nowhere", "invokeKiv",
        { { "kivMethodName", "switchTab" }, { "url", "nowhere.html" } });
    answers = waitForAnswers(*above->webView(), 1);
    EXPECT_EQ(answers["nowhere"][0]["err"], (base::Value { { "errMsg", "fail" } })) << answers.dump();
    m_clock.advance(ui::NavigationController::transitionDuration + 0.05);
    ASSERT_EQ(container->viewControllers().size(), 1u);
    EXPECT_EQ(container->topViewController(), tabs);
    EXPECT_EQ(tabs->currentIndex(), 2u);
}

TEST_F(TabLayoutTest, NavigationBarAttributesFromAPage)
{
    auto tabs = showTabs();
    auto find = tabPage(tabs);
    ASSERT_TRUE(find);
    auto bar = tabs->customNavigationBar();
    // Entries that are no dictionaries are skipped but counted.
    call(*find, kivCall("setNavBarAttr", { { "leftButtons", array({ "x", { { "text", "B" } } }) } }));
    ASSERT_EQ(bar->leftBarButtonItems().size(), 1u);
    EXPECT_EQ(bar->leftBarButtonItems()[0]->tag(), 2);
    // A negative height is ignored, 0 is a height; the getter reports it also while hidden.
    call(*find, kivCall("setNavBarAttr", { { "height", -1 } }));
    EXPECT_DOUBLE_EQ(bar->height(), 45);
    call(*find,
        kivCall("setNavBarAttr", { { "height", "0" }, { "blurEffect", true }, { "tintColor", "#00f" } }));
    EXPECT_DOUBLE_EQ(bar->height(), 0);
    EXPECT_TRUE(bar->barBackground()->blurEffectEnabled());
    EXPECT_EQ(bar->tintColor(), ui::Color(0, 0, 1));
    call(*find, kivCall("setTabLayoutAttr", { { "hideNavigationBar", true }, { "animated", false } }));
    base::Value navBarAttr = syncCall(*find, "getNavBarAttr");
    EXPECT_EQ(navBarAttr["hidden"], true) << navBarAttr.dump();
    EXPECT_DOUBLE_EQ(navBarAttr["height"].get<double>(), 0);
    // Every attribute received so far, merged.
    EXPECT_EQ(tabs->navigationBar()["height"], "0");
    EXPECT_TRUE(tabs->navigationBar().contains("rightButtons"));

    // Colours, with the status bar following a white or black front colour.
    call(*find,
        facade("setNavigationBarColor",
            { { "frontColor", "#ffffff" }, { "backgroundColor", "#e4393c" },
                { "animation", { { "duration", 200 }, { "timingFunc", "easeIn" } } } }));
    m_clock.advance(0.3);
    EXPECT_EQ(bar->color(), ui::Color(1, 1, 1));
    EXPECT_EQ(std::get<ui::Color>(bar->background()), ui::Color(0xe4 / 255.0, 0x39 / 255.0, 0x3c / 255.0));
    EXPECT_EQ(tabs->statusBarStyle(), ui::StatusBarStyle::LightContent);
    call(*find, facade("setNavigationBarColor", { { "frontColor", "#000" } }));
    m_clock.advance(0.1);
    EXPECT_NE(tabs->statusBarStyle(), ui::StatusBarStyle::LightContent);

    call(*find, facade("showNavigationBarLoading"));
    EXPECT_TRUE(bar->contentView()->loadingViewIfCreated()->isAnimating());
    call(*find, facade("hideNavigationBarLoading"));
    EXPECT_FALSE(bar->contentView()->loadingViewIfCreated()->isAnimating());
    call(*find, facade("setNavigationBarTitle", { { "title", "Found" } }));
    EXPECT_EQ(bar->title(), std::optional<std::string>("Found"));
    call(*find, facade("setNavigationBarTitle"));
    EXPECT_TRUE(bar->contentView()->titleView()->isHidden());
}

// A navigation bar height of any number a page sends (not a number, infinite, negative, far past
// the screen, a text of one) leaves a finite bar within the lengths' range, a window that lays
// out and draws, a tab page that answers, and a widget that still opens and closes windows.
TEST_F(TabLayoutTest, AnyNavigationBarHeightLeavesTheWindowWorking)
{
    auto tabs = showTabs();
    auto find = tabPage(tabs);
    ASSERT_TRUE(find);
    auto bar = tabs->customNavigationBar();
    for (const char* height :
        { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39", "1e300", "'1e19'", "1e12", "1e9" }) {
        SCOPED_TRACE(height);
        runCalls(*find, std::string("kiv.setNavBarAttr({ height: ") + height + " }, function () {})");
        window->layoutIfNeeded();
        EXPECT_TRUE(std::isfinite(bar->height()));
        EXPECT_GE(bar->height(), 0);
        EXPECT_LE(bar->height(), base::limits::maxLength);
        base::Value navBarAttr = syncCall(*find, "getNavBarAttr");
        ASSERT_TRUE(navBarAttr["height"].is_number()) << navBarAttr.dump();
        EXPECT_DOUBLE_EQ(navBarAttr["height"].get<double>(), bar->height());
        std::string path = std::string(XQ_BINARY_DIR) + "/test-output/windows/tab-layout-bar-height.png";
        EXPECT_TRUE(static_cast<bool>(ui::Renderer::writePNG(*window, path)));

        runCalls(*find, "kiv.openWin({ name: 'probe', url: 'next.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        runCalls(*find, "kiv.closeWin({ name: 'probe', animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 2u);
        EXPECT_FALSE(XQWindowOperationManager::defaultManager()->locked());
    }
}
