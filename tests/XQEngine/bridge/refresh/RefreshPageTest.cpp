// The refresh header, the load-more footer and the load indicator of a real WebKit page: the pull
// is a drag of the page's scroll-view model (what the toolkit's touches drive in the program's
// window), the page itself stays at its top while its drawing moves with the pull, and the page's
// callbacks are answered per pull.

#include "XQEngine/bridge/XQMethodContext.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQRefreshHeaderSwipe.h"
#include "XQEngine/elements/XQRefreshView.h"
#include "XQEngine/elements/XQWebViewRefresh.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/FileUtils.h"
#include "platform/host/PointerTouches.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/bridge/WidgetPageFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& headerCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A module that draws the page's refresh header (named by "customRefreshHeader").
class PageHeaderModule : public XQModule {
public:
    void jsmethod_refreshHeaderLoading(const std::shared_ptr<XQModuleMethodContext>&)
    {
        headerCalls().push_back("loading");
    }
    void jsmethod_refreshHeaderLoadDone(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        headerCalls().push_back("done " + context->method() + " " + context->param().dump() + " "
            + std::to_string(context->cbId()) + (context->module().get() == this ? " self" : " other"));
    }
};

// An older-form module of the same page: it has only the base class's refreshHeaderLoadDone:.
class OlderPageModule : public XQModule {
public:
    void show(const base::Value&) { headerCalls().push_back("older show"); }
    void refreshHeaderLoadDone(const base::Value& param) override
    {
        headerCalls().push_back("older done " + param.dump());
    }
};

} // namespace

XQ_REGISTER_CLASS(PageHeaderModule, XQModule)
{
    cls.instanceMethod("jsmethod_refreshHeaderLoading:", &PageHeaderModule::jsmethod_refreshHeaderLoading);
    cls.instanceMethod("jsmethod_refreshHeaderLoadDone:", &PageHeaderModule::jsmethod_refreshHeaderLoadDone);
}

XQ_REGISTER_CLASS(OlderPageModule, XQModule)
{
    cls.instanceMethod("show:", &OlderPageModule::show);
}

namespace {

// A call context that keeps its answers.
class RecordingContext final : public XQMethodContext {
public:
    struct Answer {
        std::optional<base::Value> ret;
        bool final;
    };
    explicit RecordingContext(base::Value param = base::Value::object())
        : m_param(std::move(param))
    {
    }
    void callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value>, bool doDelete) override
    {
        answers.push_back({ std::move(ret), doDelete });
    }
    void callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete,
        CompletionHandler) override
    {
        callbackWithRet(std::move(ret), std::move(err), doDelete);
    }
    const std::string& method() const override { return m_method; }
    const base::Value& param() const override { return m_param; }
    bool callbackEnabled() const override { return true; }

    std::vector<Answer> answers;

private:
    std::string m_method = "setRefreshHeaderInfo";
    base::Value m_param;
};

constexpr const char* tallPage
    = "<html><body style='margin:0'><div style='height:3000px'>x</div></body></html>";

// The window's mouse (the program's pointer touches) pressed at `from` and moved to `to` in steps,
// page coordinates, one step every 25 ms of the manual clock; held there.
void dragWithPointer(host::PointerTouches& mouse, XQWebView& page, xqtest::ManualClock& clock,
    const ui::Point& from, const ui::Point& to)
{
    mouse.press(page.convertPointToView(from, nullptr));
    for (int step = 1; step <= 20; ++step) {
        clock.advance(0.025);
        double t = step / 20.0;
        mouse.move(page.convertPointToView(
            ui::Point(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), nullptr));
    }
}

class RefreshPageTest : public xqtest::WidgetPageFixture {
protected:
    void SetUp() override
    {
        if (!makeWidget(tallPage))
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
    }
};

TEST_F(RefreshPageTest, PullHeaderAnswersEveryPullWhileThePageStaysAtItsTop)
{
    open();
    auto refresh = XQWebViewRefresh::forPage(*page);
    auto context
        = std::make_shared<RecordingContext>(base::Value { { "textDown", "Pull" }, { "bgColor", "#f00" } });
    refresh->setRefreshHeaderInfo(context);
    auto header = refresh->refreshHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->superview().get(), scroll.get());
    EXPECT_EQ(header->backgroundColor(), ui::Color(1, 0, 0));
    EXPECT_EQ(header->statusLabel()->text(), "Pull");

    host::PointerTouches mouse;
    for (size_t pull = 1; pull <= 2; ++pull) {
        SCOPED_TRACE(pull);
        dragWithPointer(mouse, *page, clock, { 187, 100 }, { 187, 450 });
        EXPECT_LT(scroll->contentOffset().y, -65);
        EXPECT_EQ(header->state(), 1);
        mouse.release(page->convertPointToView({ 187, 450 }, nullptr));
        EXPECT_EQ(header->state(), 2);
        clock.advance(0.3);
        ASSERT_EQ(context->answers.size(), pull);
        EXPECT_EQ(context->answers.back().ret, base::Value::object());
        EXPECT_FALSE(context->answers.back().final);
        clock.advance(1);
        EXPECT_NEAR(scroll->contentOffset().y, -65, 0.5);
        EXPECT_EQ(pageScrollY(), 0);

        // The page reporting its metrics meanwhile (it grew) leaves the content lowered.
        std::string height = std::to_string(3000 + 500 * pull);
        xqtest::evaluate(*page, "document.querySelector('div').style.height='" + height + "px'; 1");
        ASSERT_TRUE(xqtest::waitFor([&] { return scroll->contentSize().height >= 3000 + 500 * pull; }));
        EXPECT_NEAR(scroll->contentOffset().y, -65, 0.5);

        refresh->refreshHeaderLoadDone(context);
        clock.advance(1);
        EXPECT_EQ(header->state(), 0);
        EXPECT_NEAR(scroll->contentOffset().y, 0, 0.5);
        EXPECT_EQ(scroll->contentInset().top, 0);
    }

    // kiv's refresh calls reach the same header.
    page->executeMethod(kivCall("refreshHeaderLoading"));
    clock.drain();
    EXPECT_EQ(header->state(), 2);
    page->executeMethod(kivCall("refreshHeaderLoadDone"));
    clock.drain();
    EXPECT_EQ(header->state(), 0);

    // "visible" false drops it; again is harmless.
    refresh->setRefreshHeaderInfo(std::make_shared<RecordingContext>(base::Value { { "visible", false } }));
    EXPECT_FALSE(refresh->refreshHeader());
    EXPECT_FALSE(header->superview());
    refresh->setRefreshHeaderInfo(std::make_shared<RecordingContext>(base::Value { { "visible", false } }));
    EXPECT_FALSE(refresh->refreshHeader());
}

// A finger on the page in a shown window: the toolkit's touches drag the page's scroll-view model,
// which pulls the header down past the page's top.
TEST_F(RefreshPageTest, AFingerPullRefreshesThePage)
{
    open();
    auto refresh = XQWebViewRefresh::forPage(*page);
    auto context = std::make_shared<RecordingContext>();
    refresh->setRefreshHeaderInfo(context);
    ui::Point from = page->convertPointToView(ui::Point(187, 100), nullptr);
    ui::Point to = page->convertPointToView(ui::Point(187, 450), nullptr);
    ui::TouchScript touches(window);
    touches.down(from).moveTo(to, 0.5, 20);
    EXPECT_EQ(refresh->refreshHeader()->state(), 1);
    EXPECT_LT(scroll->contentOffset().y, -65);
    touches.up();
    EXPECT_EQ(refresh->refreshHeader()->state(), 2);
    clock.advance(1);
    ASSERT_EQ(context->answers.size(), 1u);
    EXPECT_FALSE(context->answers.back().final);
    EXPECT_NEAR(scroll->contentOffset().y, -65, 0.5);
    EXPECT_EQ(pageScrollY(), 0);
}

TEST_F(RefreshPageTest, SwipeStyleAndFooterOnShortContent)
{
    open({ { "defaultRefreshHeader", "swipe" } });
    auto refresh = XQWebViewRefresh::forPage(*page);
    ASSERT_EQ(page->defaultRefreshHeader(), "swipe");
    {
        auto context = std::make_shared<RecordingContext>();
        refresh->setRefreshHeaderInfo(context);
        ASSERT_TRUE(refresh->refreshHeaderSwipe());
        EXPECT_FALSE(refresh->refreshHeader());
        EXPECT_FALSE(scroll->bounces());
        refresh->refreshHeaderLoading(context);
        clock.advance(0.3);
        ASSERT_EQ(context->answers.size(), 1u);
        EXPECT_FALSE(context->answers.back().final);
        refresh->refreshHeaderLoadDone(context);
        EXPECT_EQ(refresh->refreshHeaderSwipe()->state(), 0);
    }

    // Short content: the footer arms 50 points past the view's bottom and loads without a jump.
    xqtest::evaluate(*page, "document.querySelector('div').style.height='200px'; 1");
    ASSERT_TRUE(xqtest::waitFor([&] { return scroll->contentSize().height < 700; }));
    auto context = std::make_shared<RecordingContext>(base::Value { { "loadingImg", "missing.png" } });
    refresh->setRefreshFooterInfo(context);
    auto footer = refresh->refreshFooter();
    ASSERT_TRUE(footer);
    EXPECT_FALSE(footer->arrowLayer()->model().contents);
    EXPECT_TRUE(scroll->bounces());
    host::PointerTouches mouse;
    dragWithPointer(mouse, *page, clock, { 187, 550 }, { 187, 100 });
    double released = scroll->contentOffset().y;
    EXPECT_GT(released, 50);
    EXPECT_EQ(footer->state(), 1);
    mouse.release(page->convertPointToView({ 187, 100 }, nullptr));
    EXPECT_EQ(footer->state(), 2);
    EXPECT_NEAR(scroll->contentOffset().y, released, 0.5);
    clock.advance(0.3);
    ASSERT_EQ(context->answers.size(), 1u);
    EXPECT_FALSE(context->answers.back().final);
    clock.advance(1);
    EXPECT_NEAR(scroll->contentOffset().y, 50, 0.5);
    refresh->refreshFooterLoadDone(context);
    clock.advance(1);
    EXPECT_NEAR(scroll->contentOffset().y, 0, 0.5);
}

TEST_F(RefreshPageTest, LoadIndicators)
{
    // No settings: no indicator.
    open();
    EXPECT_FALSE(XQWebViewRefresh::existing(*page));

    // The bar: 3 points high, 10 % at the start, following the reports, gone at the end.
    open({ { "progress", { { "type", "page" }, { "color", "#00f" } } } });
    auto refresh = XQWebViewRefresh::existing(*page);
    ASSERT_TRUE(refresh);
    auto bar = refresh->webViewProgressView();
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->progress(), 1);
    XQWebView::loadFeedback()(*page, XQWebView::LoadFeedback::Started, 0);
    EXPECT_EQ(bar->frame(), ui::Rect(0, 0, 375, 3));
    EXPECT_EQ(bar->superview().get(), page.get());
    EXPECT_FLOAT_EQ(bar->progress(), 0.1f);
    EXPECT_NEAR(bar->progressBarView()->frame().size.width, 37.5, 1e-3);
    EXPECT_EQ(bar->progressBarView()->alpha(), 1);
    EXPECT_EQ(bar->progressBarView()->backgroundColor(), ui::Color(0, 0, 1));
    XQWebView::loadFeedback()(*page, XQWebView::LoadFeedback::Progress, 0.5f);
    clock.advance(0.3);
    EXPECT_NEAR(bar->progressBarView()->frame().size.width, 187.5, 1e-3);
    XQWebView::loadFeedback()(*page, XQWebView::LoadFeedback::Ended, 1);
    EXPECT_EQ(bar->progressBarView()->alpha(), 0);

    // The box: centred, 140 points, with its title; hidden at the end.
    open({ { "progress", { { "title", "稍等" } } } });
    refresh = XQWebViewRefresh::existing(*page);
    ASSERT_TRUE(refresh);
    XQWebView::loadFeedback()(*page, XQWebView::LoadFeedback::Started, 0);
    auto box = refresh->progressView();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->frame(), ui::Rect((375 - 140) * 0.5, (667 - 140) * 0.5, 140, 140));
    EXPECT_EQ(box->title(), "稍等");
    EXPECT_TRUE(box->isShowing());
    XQWebView::loadFeedback()(*page, XQWebView::LoadFeedback::Ended, 1);
    clock.advance(1);
    EXPECT_FALSE(box->isShowing());
}

// A page whose refresh header a module draws: the kiv header calls reach the module, and when the
// page's next document has loaded, or a load fails, every module of the page is told its header is
// done and the page no longer counts as scrolling.
TEST_F(RefreshPageTest, ModuleHeadersEndWhenADocumentLoadsOrALoadFails)
{
    base::FileUtils::writeAtomically(base::FileUtils::joinPath(sandbox.bundlePath(), "module.json"),
        std::string_view(R"([{"name": "drawnHeader", "class": "PageHeaderModule"},
            {"name": "olderHeader", "class": "OlderPageModule"}])"));
    XQModuleManager::resetSharedManagerForTesting();
    xqtest::writeFiles(folder, { { "second.html", tallPage } });
    headerCalls().clear();
    open({ { "customRefreshHeader", "drawnHeader" } });

    auto startHeader = [&] {
        headerCalls().clear();
        page->executeMethod(kivCall("refreshHeaderLoading"));
        XQModuleMethod older;
        older.setModuleName("olderHeader");
        older.setClassName("OlderPageModule");
        older.setModuleMethodName("show");
        older.setParam(base::Value::object());
        page->executeMethod(older);
        clock.drain();
        ASSERT_EQ(headerCalls(), (std::vector<std::string> { "loading", "older show" }));
        headerCalls().clear();
        page->setIsScrolling(true);
    };
    // In the order of the modules' class names.
    const std::vector<std::string> ended { "older done {}", "done refreshHeaderLoadDone {} 0 self" };

    // The page goes to its next document.
    startHeader();
    xqtest::evaluate(*page, "location.href = 'second.html'; 1");
    ASSERT_TRUE(xqtest::waitFor([] { return headerCalls().size() >= 2; }));
    EXPECT_EQ(headerCalls(), ended);
    EXPECT_FALSE(page->isScrolling());

    // A load that fails: nothing listens on the port.
    ASSERT_TRUE(xqtest::waitForScript(*page, "document.readyState == 'complete'"));
    startHeader();
    xqtest::evaluate(
        *page, "location.href = 'http://127.0.0.1:" + std::to_string(xqtest::closedPort()) + "/x'; 1");
    ASSERT_TRUE(xqtest::waitFor([] { return headerCalls().size() >= 2; }));
    EXPECT_EQ(headerCalls(), ended);
    EXPECT_FALSE(page->isScrolling());
    XQModuleManager::resetSharedManagerForTesting();
}

// The page's own script sets the header and the load-more footer; the mouse of the program's window
// (its pointer touches) pulls. Mid-pull the page's drawing is lowered by the pull and the header sits
// just above it; the page hears one refresh per pull and its done call brings the content back. At
// the page's end a pull up raises the page's drawing above the footer, and the page hears one load.
constexpr const char* scriptedRefreshPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style='margin:0'>
<div style='height:60px;background:#cc3333'></div>
<div style='height:2880px;background:#336699'></div>
<div style='height:60px;background:#33cc33'></div>
<script>
window.refreshes = 0; window.loads = 0;
function setUpRefresh() {
    kiv.setRefreshHeaderInfo({textDown: 'Pull', bgColor: '#ffcc00'}, function () { window.refreshes++; });
    kiv.setRefreshFooterInfo({textDown: 'More'}, function () { window.loads++; });
    return 1;
}
</script></body></html>)";

class ScriptedRefreshPageTest : public xqtest::WidgetPageFixture {
protected:
    void SetUp() override
    {
        if (!makeWidget(scriptedRefreshPage))
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        xqtest::installEngineScripts(sandbox);
    }

    void drag(host::PointerTouches& mouse, const ui::Point& from, const ui::Point& to)
    {
        dragWithPointer(mouse, *page, clock, from, to);
    }
    // Where the page's drawing sits in its web view.
    double displacement() const { return page->wkWebView()->pageContentFrame().origin.y; }
    // A fresh picture of the page, then the colour the window draws at `point` of the page.
    bool snapshotTaken()
    {
        bool taken = false;
        page->wkWebView()->takeSnapshot([&](std::shared_ptr<ui::Image> image) { taken = image != nullptr; });
        return xqtest::waitFor([&] { return taken; });
    }
    std::string drawnColour(const ui::Point& point)
    {
        auto image = ui::Renderer::render(*page, 1);
        ui::PixelRGBA pixel = image->pixel(static_cast<int>(point.x), static_cast<int>(point.y));
        char text[8];
        std::snprintf(text, sizeof(text), "#%02x%02x%02x", pixel.r, pixel.g, pixel.b);
        return text;
    }
    bool settlesAt(double expected)
    {
        return xqtest::waitFor([&] {
            clock.advance(0.05);
            return std::abs(displacement() - expected) < 0.5;
        });
    }
    base::Value pageValue(const char* name) { return xqtest::evaluate(*page, name); }
};

TEST_F(ScriptedRefreshPageTest, PullingMovesThePageDownAndTheFooterShowsBelowItsEnd)
{
    open();
    ASSERT_EQ(xqtest::evaluate(*page, "setUpRefresh()"), base::Value(1));
    auto refresh = XQWebViewRefresh::forPage(*page);
    ASSERT_TRUE(xqtest::waitFor([&] { return refresh->refreshHeader() && refresh->refreshFooter(); }));
    auto header = refresh->refreshHeader();
    auto footer = refresh->refreshFooter();
    EXPECT_EQ(header->statusLabel()->text(), "Pull");
    EXPECT_EQ(displacement(), 0);

    ASSERT_TRUE(snapshotTaken());
    EXPECT_EQ(drawnColour({ 10, 5 }), "#cc3333");
    host::PointerTouches mouse;
    for (int pull = 1; pull <= 2; ++pull) {
        SCOPED_TRACE(pull);
        drag(mouse, { 187, 100 }, { 187, 450 });
        // Mid-pull: the page's drawing is lowered by the pull, the header just above it.
        EXPECT_EQ(header->state(), 1);
        double pulled = -scroll->contentOffset().y;
        EXPECT_GT(pulled, 65);
        EXPECT_NEAR(displacement(), pulled, 0.01);
        ui::Rect headerInPage = header->convertRectToView(header->bounds(), page.get());
        EXPECT_NEAR(headerInPage.maxY(), displacement(), 0.01);
        EXPECT_EQ(pageScrollY(), 0);
        // What the window draws: the header's colour above, the page's top band below it.
        EXPECT_EQ(drawnColour({ 10, displacement() - 3 }), "#ffcc00");
        EXPECT_EQ(drawnColour({ 10, displacement() + 3 }), "#cc3333");
        mouse.release(page->convertPointToView({ 187, 450 }, nullptr));
        EXPECT_EQ(header->state(), 2);
        ASSERT_TRUE(settlesAt(65));
        ASSERT_TRUE(xqtest::waitFor([&] { return pageValue("window.refreshes") == base::Value(pull); }));
        headerInPage = header->convertRectToView(header->bounds(), page.get());
        EXPECT_NEAR(headerInPage.maxY(), 65, 0.5);

        // The page's done call puts the page back, with no further refresh.
        xqtest::evaluate(*page, "kiv.refreshHeaderLoadDone(); 1");
        ASSERT_TRUE(settlesAt(0));
        EXPECT_EQ(header->state(), 0);
        EXPECT_EQ(scroll->contentInset().top, 0);
        EXPECT_EQ(pageValue("window.refreshes"), base::Value(pull));
    }

    // The page scrolls to its end; a pull up raises its drawing above the footer.
    xqtest::evaluate(*page, "window.scrollTo(0, document.body.scrollHeight); 1");
    double pageBottom = scroll->contentSize().height - page->bounds().height();
    ASSERT_TRUE(xqtest::waitFor([&] { return std::abs(scroll->contentOffset().y - pageBottom) < 0.5; }));
    EXPECT_EQ(displacement(), 0);
    ASSERT_TRUE(snapshotTaken());
    EXPECT_EQ(drawnColour({ 10, page->bounds().height() - 3 }), "#33cc33");
    drag(mouse, { 187, 500 }, { 187, 150 });
    EXPECT_EQ(footer->state(), 1);
    double raised = scroll->contentOffset().y - pageBottom;
    EXPECT_GT(raised, 50);
    EXPECT_NEAR(displacement(), -raised, 0.01);
    ui::Rect footerInPage = footer->convertRectToView(footer->bounds(), page.get());
    EXPECT_NEAR(footerInPage.origin.y, page->bounds().height() + displacement(), 0.01);
    // The page's end band drawn raised, the footer (white) below it.
    EXPECT_EQ(drawnColour({ 10, footerInPage.origin.y - 3 }), "#33cc33");
    EXPECT_EQ(drawnColour({ 10, footerInPage.origin.y + 3 }), "#ffffff");
    mouse.release(page->convertPointToView({ 187, 150 }, nullptr));
    EXPECT_EQ(footer->state(), 2);
    ASSERT_TRUE(settlesAt(-50));
    ASSERT_TRUE(xqtest::waitFor([&] { return pageValue("window.loads") == base::Value(1); }));
    footerInPage = footer->convertRectToView(footer->bounds(), page.get());
    EXPECT_NEAR(footerInPage.origin.y, page->bounds().height() - 50, 0.5);
    xqtest::evaluate(*page, "kiv.refreshFooterLoadDone(); 1");
    ASSERT_TRUE(settlesAt(0));
    EXPECT_EQ(footer->state(), 0);
    EXPECT_EQ(pageValue("window.loads"), base::Value(1));
    EXPECT_EQ(pageValue("window.refreshes"), base::Value(2));
}

} // namespace
