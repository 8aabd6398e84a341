/*
 * Runs native page views through the page fixture and checks what page scripts, the delegate and
 * the framework read counter record. Loading only queues the evaluation: the page script runs when
 * the manual clock is drained, so calls made between a load and the drain show what is deferred,
 * dropped or superseded. The load helper has the script evaluated by the time it returns; tests
 * that need the gap call the page and drain the clock themselves. Values are read back through
 * eval in the page's current context, which a new load replaces.
 */
#include "native/core/QNTPageView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTFileManager.h"
#include "tests/native/core/page/NativePageFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/WidgetFiles.h"

#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

using xqtest::NativePageTest;

TEST_F(NativePageTest, TheContainerFindsThePageViewByName)
{
    EXPECT_TRUE(XQNativePageEngine::isAvailable());
    auto made = XQNativePageEngine::create(ui::Rect(0, 0, 100, 100), nullptr);
    ASSERT_TRUE(made);
    // The downcast shows that the engine's factory, found without naming the class, built a
    // QNTPageView.
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTPageView>(made));
    EXPECT_TRUE(made->pageView());
    EXPECT_TRUE(made->jsContext());
}

TEST_F(NativePageTest, LoadEvaluatesOnALaterTurnThenStarts)
{
    makePage();
    m_page->loadHTMLString("var order = ['script']; page.onStart(function () { order.push('start'); });"
                           "page.on('onShow', function () { order.push('show'); });",
        "file://" + widgetFile("index.qnt"));
    // Scripts the container evaluates right after the load call run before the page script.
    EXPECT_EQ(eval("typeof order"), "undefined");
    m_page->onShow();
    m_page->onShow();
    m_page->onHide(); // not deferred: the page script is not there yet
    m_clock.drain();
    // "script" comes from the array literal and "show" appears once for the two early onShow
    // calls. "start" is last although its handler was registered before the show handler.
    EXPECT_EQ(eval("order.join(',')"), "script,show,start");
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "start", "finish" }));
    ASSERT_FALSE(m_delegate->progress_.empty());
    // Only the ends of the progress are fixed, 0 first and 1 last; the steps between are free to
    // change.
    EXPECT_EQ(m_delegate->progress_.front(), 0);
    EXPECT_EQ(m_delegate->progress_.back(), 1);
    EXPECT_TRUE(m_delegate->exceptions.empty());

    // A page loaded from text has no request: reload does nothing.
    m_page->reload();
    // Draining gives a queued reload the chance to run before the unchanged list is compared.
    m_clock.drain();
    EXPECT_EQ(eval("order.join(',')"), "script,show,start");
}

TEST_F(NativePageTest, TabItemTapsAreDeferredAndLifecycleEventsReachThePage)
{
    makePage();
    base::Value item = { { "index", 1 }, { "text", "Two" }, { "pagePath", "b.qnt" } };
    m_page->loadHTMLString(
        "var seen = []; ['onTabItemTap', 'ontabitemtap', 'onResize', 'onHide'].forEach("
        "function (n) { page.on(n, function (p) { seen.push(n + ':' + JSON.stringify(p)); }); });",
        "file://" + widgetFile("index.qnt"));
    // Called before the drain, when the script has not yet registered its listeners, so the tap
    // has to be kept until they exist.
    m_page->onTabItemTap(item);
    m_clock.drain();
    // The lower-case event is delivered first, although the script registered the other name
    // first.
    EXPECT_EQ(eval("seen.join('|')"), "ontabitemtap:" + item.dump() + "|onTabItemTap:" + item.dump());

    // The handlers refer to the global by name, so assigning a new array redirects their later
    // pushes to it.
    eval("seen = []");
    m_page->onHide();
    // The first size laid out fires nothing; a later size fires onresize and onResize.
    m_page->pageView()->setFrame(ui::Rect(0, 0, 320, 480));
    // The size change is noticed during layout, so the layout is forced here instead of waiting
    // for a frame.
    m_page->pageView()->layoutIfNeeded();
    EXPECT_EQ(
        eval("seen.join('|')"), "onHide:{}|onResize:{\"size\":{\"windowHeight\":480,\"windowWidth\":320}}");
}

TEST_F(NativePageTest, ScriptExceptionsReachTheDelegate)
{
    load("page.onStart(function () { throw new Error('in start'); });");
    ASSERT_EQ(m_delegate->exceptions.size(), 1u);
    EXPECT_EQ(m_delegate->exceptions[0], "Error: in start");
}

// A handler that throws neither silences the page's other handlers of the same event nor hides
// its exception: the start handlers and the page's listeners after it run, and the engine hears
// the first exception once.
TEST_F(NativePageTest, AThrowingHandlerLeavesTheOthersRunning)
{
    load("window.seen = [];"
         "page.onStart(function () { seen.push('first'); throw new Error('in start'); });"
         "page.onStart(function () { seen.push('second'); throw new Error('again'); });"
         "page.onStart(function () { seen.push('third'); });"
         "page.on('onHide', function () { seen.push('hide 1'); throw new Error('in hide'); });"
         "page.on('onHide', function () { seen.push('hide 2'); });");
    EXPECT_EQ(eval("seen.join('|')"), "first|second|third");
    // Two start handlers threw, but one dispatch reports only its first exception; "again" is
    // dropped.
    ASSERT_EQ(m_delegate->exceptions.size(), 1u);
    EXPECT_EQ(m_delegate->exceptions[0], "Error: in start");

    m_page->onHide();
    m_clock.drain();
    EXPECT_EQ(eval("seen.join('|')"), "first|second|third|hide 1|hide 2");
    // The limit of one report holds per dispatch: a later event adds its own exception to the
    // earlier one.
    ASSERT_EQ(m_delegate->exceptions.size(), 2u);
    EXPECT_EQ(m_delegate->exceptions[1], "Error: in hide");
}

TEST_F(NativePageTest, TheBuiltInFrameworkIsReadOncePerProcess)
{
    load("var one = 1;");
    EXPECT_EQ(QNTFileManager::defaultManager()->frameworkReads(), 1);
    auto second = QNTPageView::create(ui::Rect(0, 0, 100, 100), nullptr);
    // Nothing has been loaded into the second view, so the framework is in its context from
    // creation, taken from the text already read.
    EXPECT_EQ(second->stringByEvaluatingJavaScriptFromString("typeof kiv$__vm.$_start"), "function");
    EXPECT_EQ(
        second->stringByEvaluatingJavaScriptFromString("typeof kiv$__vm.$_getTemplateData"), "function");
    EXPECT_EQ(QNTFileManager::defaultManager()->frameworkReads(), 1);
}

TEST_F(NativePageTest, AWidgetFrameworkReplacesTheBuiltInOne)
{
    std::string folder = m_directory.file("W1");
    xqtest::writeFiles(
        folder, { { "fw.js", "var kiv$__vm = { $_start: function () { started = 'own'; } };" } });
    makePage("<preference name=\"ovzjs-ios\" value=\"widget://fw.js\"/>");
    // The page script sets "no" and the replacement's $_start sets "own", so the final value also
    // shows that $_start runs after the page script.
    load("var started = 'no';");
    EXPECT_EQ(eval("started"), "own");
    EXPECT_EQ(QNTFileManager::defaultManager()->frameworkReads(), 0);
}

TEST_F(NativePageTest, AMissingFrameworkMakesTheStartScriptFail)
{
    std::filesystem::remove(m_sandbox.bundlePath() + "/Engine.bundle/native");
    load("var loaded = 1;");
    // The load still finishes: a start script that throws is reported as an exception and not as a
    // failed load.
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "start", "finish" }));
    ASSERT_EQ(m_delegate->exceptions.size(), 1u);
    EXPECT_NE(m_delegate->exceptions[0].find("kiv$__vm"), std::string::npos);
}

TEST_F(NativePageTest, LoadHooksReadOnlyInsideTheWidget)
{
    makePage();
    std::string folder = m_widget->folderPath();
    xqtest::writeFiles(folder, { { "data.txt", "inside" }, { "lib.js", "var libValue = prefixValue + 1;" } });
    // This file exists, so an empty result for ../outside.txt means the read was refused, not that
    // nothing was there.
    xqtest::writeFiles(m_directory.path(), { { "outside.txt", "secret" } });
    load("");
    EXPECT_EQ(eval("document.load('data.txt')"), "inside");
    EXPECT_EQ(eval("document.load('widget://data.txt')"), "inside");
    // Outside the widget's folders nothing is read.
    for (const char* path : { "../outside.txt", "widget://../outside.txt", "/etc/hostname",
             "file:///etc/hostname", "%2e%2e/outside.txt" })
        EXPECT_EQ(eval(std::string("document.load('") + path + "')"), "") << path;

    // The return value is the text that ran: prefix, newline, file, newline, then the empty third
    // argument.
    EXPECT_EQ(eval("document.loadAndExecute('lib.js', 'var prefixValue = 41;', '')"),
        "var prefixValue = 41;\nvar libValue = prefixValue + 1;\n");
    EXPECT_EQ(eval("libValue"), 42);
    // The sum equals "undefined" only if the call returned an empty string and the prefix was not
    // evaluated either.
    EXPECT_EQ(eval("document.loadAndExecute('missing.js', 'var evaluated = 1;', '') + typeof evaluated"),
        "undefined");
    EXPECT_EQ(eval("document.loadAndExecute('../outside.txt', 'var evaluated = 1;', '') + typeof evaluated"),
        "undefined");
}

TEST_F(NativePageTest, ARemotePageRunsOnlyWhereTheAccessListAllowsIt)
{
    xqtest::HttpTestServer server;
    server.serve("/page.qnt",
        xqtest::HttpTestServer::Response::text(200, "page.onStart(function () { remoteStarted = true; });"));

    makePage("<access origin=\"example.com\"/>"); // another origin only
    m_page->loadRequest(web::URLRequest(server.url("/page.qnt")));
    m_clock.drain();
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "start", "fail" }));
    // Refusal comes before any connection, which is also why draining the clock was enough to see
    // the failure.
    EXPECT_EQ(server.requestCount("/page.qnt"), 0u);

    // A new recorder keeps the refused load's "start" and "fail" out of the events awaited below.
    m_delegate = std::make_shared<xqtest::RecordingNativeDelegate>();
    makePage("<access origin=\"127.0.0.1\"/>");
    m_page->loadRequest(web::URLRequest(server.url("/page.qnt")));
    // The reply comes over a real socket, so the main run loop has to turn; draining the manual
    // clock would not wait for it.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            return std::find(m_delegate->events.begin(), m_delegate->events.end(), "finish")
                != m_delegate->events.end();
        },
        30));
    EXPECT_EQ(eval("remoteStarted"), true);
    EXPECT_EQ(server.requestCount("/page.qnt"), 1u);
}

TEST_F(NativePageTest, ANewerLoadSupersedesAPendingOne)
{
    makePage();
    m_page->loadHTMLString("var first = true;", "file://" + widgetFile("a.qnt"));
    m_page->loadHTMLString("var second = true;", "file://" + widgetFile("b.qnt"));
    m_clock.drain();
    EXPECT_EQ(eval("typeof first"), "undefined");
    EXPECT_EQ(eval("second"), true);
    // The superseded load reported its start but gets neither a finish nor a fail.
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> { "start", "start", "finish" }));

    // After a finished load, a new load starts from a fresh context.
    m_page->loadHTMLString("var third = true;", "file://" + widgetFile("c.qnt"));
    m_clock.drain();
    EXPECT_EQ(eval("typeof second"), "undefined");
    // The fresh context has the framework installed again, not just the old globals removed.
    EXPECT_EQ(eval("typeof kiv$__vm.$_start"), "function");
}

TEST_F(NativePageTest, LocalAddressesLoadTheWidgetsFile)
{
    makePage();
    xqtest::writeFiles(m_widget->folderPath(), { { "p.qnt", "var fromFile = 'p';" } });
    std::vector<std::string> addresses { "widget://p.qnt", "widget:///p.qnt", "file://" + widgetFile("p.qnt"),
        widgetFile("p.qnt") };
    // One page serves all the addresses. Since a new load gets a fresh context, a failed one
    // yields "none" and not the previous round's value.
    for (const std::string& address : addresses) {
        m_page->loadRequest(web::URLRequest(address));
        m_clock.drain();
        EXPECT_EQ(eval("typeof fromFile === 'string' ? fromFile : 'none'"), "p") << address;
        // Unlike a page loaded from text, one loaded by address keeps its request.
        EXPECT_TRUE(m_page->request());
    }
}
