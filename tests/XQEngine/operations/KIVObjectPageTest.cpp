// The kiv object from real pages of a started engine: its properties, the data methods in both
// modes, the window lists and window serialisation, other widgets opened and closed, and the
// popover window on a tablet.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVTabLayoutContainer.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace kivtest {
namespace {

    // The pages hand their objects back as JSON text. A result that is not a string, as when a
    // script yields nothing, becomes a default value, so the caller's comparison fails and reports
    // it instead of the parser being given something it can't read.
    base::Value parsed(const base::Value& text)
    {
        return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value();
    }

    std::shared_ptr<XQKIV> kivOf(XQWebView& page)
    {
        // The object comes from the page's own module table, so a test that calls its methods
        // works on the instance the page holds. The cast gives null when the entry is missing or
        // of another type. For a page other than the root page the later tests make an object with
        // kivFor instead.
        return std::dynamic_pointer_cast<XQKIV>(page.modules().instance("XQKIV"));
    }

    // Every property read by a page, in one table: what the engine's own sources say.
    TEST_F(KIVPageTest, EveryPropertyReadFromAPage)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto widget = XQWidget::mainWidget();
        ASSERT_TRUE(widget);
        // JSON.stringify leaves out object members whose value is undefined, so a property that
        // kiv lacks would vanish from the result and could pass for null. The '<undefined>' marker
        // keeps the two apart: a null property stays null, a missing one shows up as text in the
        // failure message.
        base::Value read = parsed(evaluate(*page,
            "JSON.stringify(Object.fromEntries(['appId', 'appName', 'appVersion', 'systemType', "
            "'systemVersion',"
            " 'version', 'deviceId', 'deviceToken', 'deviceModel', 'deviceName', 'uiMode', 'language', "
            "'operator',"
            " 'connectionType', 'screenWidth', 'screenHeight', 'winName', 'frameName', 'wgtParam', "
            "'appParam',"
            " 'statusBarAppearance', 'iOS7StatusBarAppearance', 'wgtRootDir', 'fsDir', 'cacheDir', 'boxDir',"
            " 'storeDir', 'wgtLoaderDir', 'debug', 'channel', 'jailbreak'].map(function (name) {"
            "  var value = kiv[name]; return [name, value === undefined ? '<undefined>' : value]; })))"));
        ASSERT_TRUE(read.is_object()) << read.dump();
        // An application without a name or version gives an empty optional, which the page must
        // see as null and not as an empty string.
        auto text = [](const std::optional<std::string>& value) {
            return value ? base::Value(*value) : base::Value();
        };
        // Values that depend on the machine or the installation are asked from the engine here,
        // and fixed ones are written out. "language" is read with the others but stands outside
        // the table, because either a string or null is right for it.
        const std::pair<const char*, base::Value> expected[] = {
            { "appId", widget->widgetId() },
            { "appName", text(XQAppUtils::getAppName()) },
            { "appVersion", text(XQAppUtils::getAppVersion()) },
            { "systemType", "ios" },
            { "systemVersion", XQAppUtils::getSystemVersion() },
            { "version", XQAppUtils::getEngineVersion() },
            { "deviceId", XQAppUtils::getUUID() },
            { "deviceToken", "" },
            { "deviceModel", XQAppUtils::getModel() },
            { "deviceName", XQAppUtils::getDeviceName() },
            { "uiMode", "phone" },
            { "operator", XQAppUtils::getOperator() },
            { "connectionType", XQAppUtils::getConnectedType() },
            { "screenWidth", 750 },
            { "screenHeight", 1334 },
            { "winName", "root" },
            { "frameName", "" },
            { "wgtParam", base::Value::object() },
            { "appParam", "" },
            { "statusBarAppearance", true },
            { "iOS7StatusBarAppearance", true },
            { "wgtRootDir", widget->folderPath() },
            { "fsDir", XQPathResolver::filePathInXQFS(widget->widgetId()) },
            { "cacheDir", XQPathResolver::appLibraryCachesPath() + "/Tessaryn/Cache" },
            { "boxDir", XQPathResolver::filePathInXQFS("box") },
            { "storeDir", XQPathResolver::filePathInDocument("xqfs/appStore") },
            { "wgtLoaderDir", XQPathResolver::filePathInDocument("xqfs/wgt") },
            { "debug", true },
            { "channel", "Apple App Store" },
            { "jailbreak", false },
        };
        // The name is added to the message because the loop compares the properties at one place
        // in the code, and the line number alone would not tell which one differed.
        for (const auto& [name, value] : expected)
            EXPECT_EQ(read[name], value) << name;
        // The language start-up chose, or null when it chose none.
        EXPECT_TRUE(read["language"].is_string() || read["language"].is_null()) << read["language"].dump();
    }

    // The data methods whose mode the page chooses: the callback without "sync", the value with
    // it; a file written twice with "append" and read back.
    TEST_F(KIVPageTest, DataMethodsAnswerOrReturnAsThePageChooses)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        // Two entries are pushed while this script still runs, 'sync' and 'facade', since those
        // calls return their value. The other four come from callbacks, which run after the script
        // has ended. That fixes the places of the first entries below, although the getPrefs call
        // with a callback stands before the one with "sync". The loose comparison with null
        // accepts undefined as well.
        runCalls(*page,
            "window.answers = [];"
            "kiv.setPrefs({ key: 'p', value: 'v', sync: true });"
            "kiv.getPrefs({ key: 'p' }, function (ret, err) { answers.push(['async', ret, err === "
            "undefined]); });"
            "answers.push(['sync', kiv.getPrefs({ key: 'p', sync: true })]);"
            "kiv.writeFile({ path: 'fs://a/b/c.txt', data: 'one;', sync: true });"
            "kiv.writeFile({ path: 'fs://a/b/c.txt', data: 'two;', append: true }, function (ret) {"
            "  answers.push(['written', ret]); });"
            "kiv.readFile({ path: 'fs://a/b/c.txt' }, function (ret, err) { answers.push(['read', ret]); });"
            "kiv.readFile({ path: 'fs://../../secret.txt' }, function (ret, err) { answers.push(['refused', "
            "ret, err]); });"
            "answers.push(['facade', kiv.invokeKivSync({ kivMethodName: 'noSuch' }) == null])");
        // Six is the full count: two returned values, the getPrefs and writeFile callbacks, and
        // two file reads. Waiting for it is needed because the reads answer late, and the dump
        // shows which answer is absent if the wait runs out.
        ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "answers.length") == base::Value(6); }))
            << evaluate(*page, "JSON.stringify(answers)").dump();
        base::Value answers = parsed(evaluate(*page, "JSON.stringify(answers)"));
        // With "sync" the bare value "v" comes back, while the callback form below wraps the same
        // value as {"value": "v"}.
        EXPECT_EQ(answers[0], base::Value::parse(R"(["sync", "v"])"));
        EXPECT_EQ(answers[1], base::Value::parse(R"(["facade", true])"));
        EXPECT_EQ(answers[2], base::Value::parse(R"(["async", {"value": "v"}, true])"));
        // The write callback comes before both reads, so its place in the list is fixed.
        EXPECT_EQ(answers[3], base::Value::parse(R"(["written", {"status": true}])"));
        // The reads answer from a background thread: in either order.
        base::Value reads = base::Value::array({ answers[4], answers[5] });
        // The tag at the front of an answer tells which read it belongs to. If the refused one
        // came first, the two change places, so that the checks below can use fixed positions.
        if (reads[0][0] != "read")
            std::swap(reads[0], reads[1]);
        // The text "one;two;" shows two things: the second write was added to the first and did
        // not replace it, and the read that was asked for after the write saw its result.
        EXPECT_EQ(reads[0], base::Value::parse(R"(["read", {"status": true, "data": "one;two;"}])"));
        EXPECT_EQ(reads[1],
            base::Value::parse(
                R"(["refused", {"status": false}, {"code": 1, "msg": "file does not exist"}])"));
    }

    // windows and frames list the stack and the page's frames; closeWin "root" is refused while
    // other windows are open; closeToWin goes back to the named window.
    TEST_F(KIVPageTest, WindowListsAndClosingBackToAWindow)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        // With the animation "none" the push is complete when runCalls returns, so the size can be
        // checked at once without moving the clock. Both windows are opened by the root page,
        // which stays usable below them.
        runCalls(*page, "kiv.openWin({ name: 'second', url: 'second.html', animation: { type: 'none' } })");
        runCalls(*page, "kiv.openWin({ name: 'third', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        // The list runs from the bottom of the stack to its top. The root page asks although two
        // windows lie over it, so the answer describes the whole stack and not the asking page.
        EXPECT_EQ(parsed(evaluate(*page, "JSON.stringify(kiv.windows())")),
            base::Value::parse(R"([{"name": "root"}, {"name": "second"}, {"name": "third"}])"));
        EXPECT_EQ(parsed(evaluate(*page, "JSON.stringify(kiv.frames())")), base::Value::array());
        EXPECT_EQ(parsed(evaluate(*page, "JSON.stringify(kiv.getNavBarAttr())")),
            base::Value::parse(R"({"hidden": true, "height": 0})"));

        // Taking the bottom window out from under two others would leave the stack without its
        // root, so the count has to stay at three.
        runCalls(*page, "kiv.closeWin({ name: 'root' })");
        EXPECT_EQ(container->viewControllers().size(), 3u);
        // The same name is accepted here: "second" and "third" are taken off and the root stays.
        runCalls(*page, "kiv.closeToWin({ name: 'root', animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 1u);
        // A lock left over from the closing would make the next window operation wait, so it has
        // to be released by now.
        EXPECT_FALSE(XQWindowOperationManager::defaultManager()->locked());
    }

    // A window operation made while another's transition runs waits for the unlock; "delay" 300
    // pushes 0.3 s later on the clock.
    TEST_F(KIVPageTest, OpenWinWhileLockedIsReplayedAndDelayWaits)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        const auto& manager = XQWindowOperationManager::defaultManager();
        // The test takes the lock itself to stand in for a running transition. The openWin below
        // is then kept back, and the stack still has one window.
        manager->lock();
        runCalls(*page, "kiv.openWin({ name: 'second', url: 'second.html', animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 1u);
        // The waiting operation runs from within the unlock: the second window is on the stack as
        // soon as this call returns, without a step of the clock.
        manager->unlock();
        EXPECT_EQ(container->viewControllers().size(), 2u);

        // The lock is taken when the delayed call is made and not when its window is pushed.
        // During the wait the stack still has two windows but the manager is already locked, so
        // other window operations can't slip in before it.
        runCalls(*page,
            "kiv.openWin({ name: 'later', url: 'second.html', delay: 300, animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 2u);
        EXPECT_TRUE(manager->locked());
        // The two steps enclose the delay of 300 ms: at 0.29 s nothing has been pushed, and at
        // 0.31 s the window is there and the lock is released.
        m_clock.advance(0.29);
        EXPECT_EQ(container->viewControllers().size(), 2u);
        m_clock.advance(0.02);
        EXPECT_EQ(container->viewControllers().size(), 3u);
        EXPECT_FALSE(manager->locked());
    }

    // A page's transition of any length (1e12 ms here) holds the window operations back for the
    // longest lock at most: the next openWin, queued meanwhile, then runs.
    TEST_F(KIVPageTest, AnEndlessTransitionHoldsTheNextWindowForAMinuteAtMost)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        const auto& manager = XQWindowOperationManager::defaultManager();
        // A duration of 1e12 ms is 1e9 s, more than thirty years. The window is on the stack from
        // the start of its transition, so the size is two at once, while the lock stays as long as
        // the transition is taken to run.
        runCalls(*page,
            "kiv.openWin({ name: 'slow', url: 'second.html', animation: { type: 'fade', duration: 1e12 } })");
        EXPECT_EQ(container->viewControllers().size(), 2u);
        EXPECT_TRUE(manager->locked());
        runCalls(*page, "kiv.openWin({ name: 'next', url: 'second.html', animation: { type: 'none' } })");
        // The first step ends 0.1 s before the longest lock is over and the second 0.1 s after it.
        // In between the lock gives way, the waiting openWin runs, and because its own animation
        // is "none" it leaves no new lock behind.
        m_clock.advance(XQWindowOperationManager::longestLock - 0.1);
        EXPECT_EQ(container->viewControllers().size(), 2u);
        m_clock.advance(0.2);
        EXPECT_EQ(container->viewControllers().size(), 3u);
        EXPECT_FALSE(manager->locked());
    }

    // Widgets A, B, C opened and A again leave [C, B, A] with A on screen; closing A with
    // "retData" answers the call that opened it, and the next widget shows.
    TEST_F(KIVPageTest, OpenWidgetReordersAndCloseWidgetAnswersTheOpener)
    {
        // A widget in the bundle needs a config.xml that names its id and its first page, and that
        // page itself. The id A1999999999999, asked for below, gets no such folder, which is what
        // makes it the unknown widget.
        for (const char* id : { "A1000000000001", "A1000000000002", "A1000000000003" }) {
            writeBundleFile(std::string("widget/wgt/") + id + "/config.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"") + id
                    + "\" version=\"1.0.0\">\n<content src=\"index.html\"/>\n</widget>\n");
            writeBundleFile(std::string("widget/wgt/") + id + "/index.html", "<html><body>sub</body></html>");
        }
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto window = m_delegate->keyWindow();
        ASSERT_TRUE(window);
        // The first four calls open widgets, and their callbacks are kept until the widget closes.
        // The three that follow are refused: the main widget, an id without a folder, and a call
        // without an id. Those are answered at once, so "opened" holds exactly the three refusals
        // when it is first read.
        runCalls(*page,
            "window.opened = [];"
            "['A1000000000001', 'A1000000000002', 'A1000000000003', 'A1000000000001'].forEach(function (id) {"
            "  kiv.openWidget({ id: id }, function (ret, err) { opened.push([id, ret, err]); }); });"
            "kiv.openWidget({ id: '"
                + XQWidget::mainWidget()->widgetId()
                + "' }, function (ret, err) {"
                  "  opened.push(['main', ret, err]); });"
                  "kiv.openWidget({ id: 'A1999999999999' }, function (ret, err) { opened.push(['none', ret, "
                  "err]); });"
                  "kiv.openWidget({}, function (ret, err) { opened.push(['empty', ret, err]); })");
        // This is a reference to the delegate's own list, so the checks after the closings see its
        // current state. Four openings leave three entries because A, already open, is used again
        // and not made a second time.
        auto& controllers = m_delegate->widgetControllers();
        ASSERT_EQ(controllers.size(), 3u);
        std::vector<std::string> order;
        for (const auto& controller : controllers)
            order.push_back(controller->widget()->widgetId());
        // The order is what results when A changes places with the last entry: [A, B, C] becomes
        // [C, B, A]. Moving A to the end would have given [B, C, A], so code that walks this list
        // can't take it for the order of opening.
        EXPECT_EQ(order, (std::vector<std::string> { "A1000000000003", "A1000000000002", "A1000000000001" }));
        // The last entry of the list is the one on screen. The closing below relies on the same
        // rule.
        EXPECT_EQ(window->rootViewController(), controllers.back());
        EXPECT_EQ(parsed(evaluate(*page, "JSON.stringify(opened)")),
            base::Value::parse(std::string(R"([["main", null, {"msg": "Can't open widget ')")
                + XQWidget::mainWidget()->widgetId() + R"('"}],
                ["none", null, {"msg": "widget not exist"}], ["empty", null, {"msg": "param error"}]])"));

        // Without an "id" the widget in front is closed, here A. Its "retData" becomes the first
        // argument of the opener's callback, with null as the error. As the refusals took the
        // places 0 to 2, this answer is found at 3.
        XQKIVWindowOperation::closeWidget(base::Value { { "retData", { { "x", 1 } } } });
        ASSERT_TRUE(xqtest::waitFor([&] { return evaluate(*page, "opened.length") == base::Value(4); }));
        EXPECT_EQ(parsed(evaluate(*page, "JSON.stringify(opened[3])")),
            base::Value::parse(R"(["A1000000000001", {"x": 1}, null])"));
        // [C, B] is left, so B is now the last entry and the window's root.
        ASSERT_EQ(controllers.size(), 2u);
        EXPECT_EQ(window->rootViewController(), controllers.back());
        // Closed without "retData": no answer; the last one brings the main widget's root back.
        XQKIVWindowOperation::closeWidget(base::Value { { "id", "A1000000000003" } });
        // The call before this one closed C by its id while B lay in front of it. This one,
        // without an id, closes B, and the list is empty.
        XQKIVWindowOperation::closeWidget(base::Value::object());
        EXPECT_TRUE(controllers.empty());
        EXPECT_EQ(window->rootViewController(), rootContainer());
        runCalls(*page, "");
        // The count stays at four. The two closings without "retData" sent nothing, and although A
        // was opened by two calls, its closing answered once.
        EXPECT_EQ(evaluate(*page, "opened.length"), base::Value(4));
    }

    // A long press in a sub-widget's page offers the exit sheet; "取消" keeps the widget, "退出"
    // closes it with the flip and brings the main widget back.
    TEST_F(KIVPageTest, ALongPressInASubWidgetOffersToLeaveIt)
    {
        const char* id = "A1000000000001";
        writeBundleFile(std::string("widget/wgt/") + id + "/config.xml",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"") + id
                + "\" version=\"1.0.0\">\n<content src=\"index.html\"/>\n</widget>\n");
        writeBundleFile(std::string("widget/wgt/") + id + "/index.html", "<html><body>sub</body></html>");
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto window = m_delegate->keyWindow();
        ASSERT_TRUE(window);
        // Without a transition the widget's controller is in the list and on screen when the call
        // returns, so the checks can follow directly.
        runCalls(*page, std::string("kiv.openWidget({ id: '") + id + "', animation: { type: 'none' } })");
        auto& controllers = m_delegate->widgetControllers();
        ASSERT_EQ(controllers.size(), 1u);
        auto widget = controllers.back();
        ASSERT_FALSE(widget->viewControllers().empty());
        auto subPage
            = std::dynamic_pointer_cast<XQWebViewController>(widget->viewControllers().front())->webView();
        ASSERT_TRUE(subPage);
        // The press is handled by the page's own gesture recogniser, and the flag read below lives
        // in the page's bridge script. Both must exist before the first press, or it would find
        // nothing to act on.
        ASSERT_TRUE(
            xqtest::waitFor([&] { return subPage->didLoadScript() && subPage->longGestureRecognizer(); }));
        m_clock.advance(1);
        // The point (100, 100) is given in the page's coordinates and converted to those of the
        // window, where the touch is made and held for 0.8 s. The result is null when nothing, or
        // something other than an alert, is presented, so one helper serves for both presses.
        auto press = [&] {
            ui::TouchScript(window).longPress(subPage->convertPointToView(ui::Point(100, 100), nullptr), 0.8);
            return std::dynamic_pointer_cast<ui::AlertController>(
                window->rootViewController()->presentedViewController());
        };

        auto sheet = press();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title(), "是否退出应用?");
        // The page's bridge notes that the sheet is showing. The flag must go back to false after
        // "取消", which is checked below, so that it mirrors what is on screen.
        EXPECT_EQ(evaluate(*subPage, "kiv$bridge.didShowExitAction"), base::Value(true));
        // The action is found by its title. The step of the clock after it gives the sheet time to
        // go away, so that the second press meets the page again.
        ASSERT_TRUE(sheet->triggerAction("取消"));
        m_clock.advance(1);
        EXPECT_EQ(evaluate(*subPage, "kiv$bridge.didShowExitAction"), base::Value(false));
        EXPECT_EQ(controllers.size(), 1u);

        // A second press has to bring a new sheet: cancelling the first must not use up the offer.
        sheet = press();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->triggerAction("退出"));
        // The widget leaves with a flip, and its controller is gone from the list once that
        // transition has run, so the clock moves further here than after the cancelling.
        m_clock.advance(2);
        EXPECT_TRUE(controllers.empty());
        EXPECT_EQ(window->rootViewController(), rootContainer());

        // The main widget's own page offers nothing.
        ui::TouchScript(window).longPress(page->convertPointToView(ui::Point(100, 100), nullptr), 0.8);
        // The press is the same as the one in the sub-widget, at the same point of the page and
        // just as long, so the difference lies in the widget and not in the touch.
        EXPECT_FALSE(window->rootViewController()->presentedViewController());
    }

    // navigateBack with "delta" 2 on a stack of five windows leaves three; 9 leaves the root.
    TEST_F(KIVPageTest, NavigateBackPopsByDelta)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        // Together with the root these make five windows. The animation "none" keeps one opening
        // from holding back the next.
        for (const char* name : { "w1", "w2", "w3", "w4" })
            runCalls(*page,
                std::string("kiv.openWin({ name: '") + name
                    + "', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 5u);
        auto kiv = kivOf(*page);
        ASSERT_TRUE(kiv);
        auto operation = kiv->windowOperation();
        // The method is called directly with a context made by the test, on the operation object
        // that belongs to the root page. Five windows less a "delta" of 2 leave three.
        operation->navigateBack(
            XQModuleMethodContext::initWithModule(kiv, "navigateBack", { { "delta", 2 } }, 0));
        m_clock.advance(1);
        EXPECT_EQ(container->viewControllers().size(), 3u);
        // A "delta" of 9 is more than the two windows that can still be taken off. It is cut down
        // to what the stack allows, so the call is neither refused nor able to remove the root.
        operation->navigateBack(
            XQModuleMethodContext::initWithModule(kiv, "navigateBack", { { "delta", 9 } }, 0));
        m_clock.advance(1);
        EXPECT_EQ(container->viewControllers().size(), 1u);
    }

    // The mini-program navigation: navigateTo pushes a new window, redirectTo puts it in the
    // calling window's place, reLaunch leaves it alone on the stack; every such window is a tab
    // layout container. switchTab without a tab layout leaves the stack as it is.
    TEST_F(KIVPageTest, NavigateRedirectRelaunchAndSwitchTab)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        runCalls(*page, "kiv.openWin({ name: 'w1', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto kiv = kivOf(*page);
        ASSERT_TRUE(kiv);
        auto operation = kiv->windowOperation();
        // The helper takes a pointer to a member function, so the four navigation methods run
        // through the same steps. The raw pointer is needed because std::shared_ptr has no "->*"
        // operator. The second on the clock lets a transition finish and release the lock, without
        // which the next call would be queued.
        auto call = [&](const char* method,
                        void (XQKIVWindowOperation::*run)(const std::shared_ptr<XQModuleMethodContext>&),
                        base::Value param) {
            (operation.get()->*run)(XQModuleMethodContext::initWithModule(kiv, method, std::move(param), 0));
            m_clock.advance(1);
        };
        // The operation belongs to the root page, so the bottom window is the caller and not the
        // one on top. It is kept here to be looked for after redirectTo.
        auto caller = container->viewControllers().front();
        call("navigateTo", &XQKIVWindowOperation::navigateTo,
            { { "url", "second.html" }, { "name", "pushed" } });
        ASSERT_EQ(container->viewControllers().size(), 3u);
        EXPECT_TRUE(std::dynamic_pointer_cast<KIVTabLayoutContainer>(container->viewControllers().back()));

        // One window comes and one goes, so the size stays at three: [root, w1, pushed] loses its
        // root and gains "instead".
        call("redirectTo", &XQKIVWindowOperation::redirectTo,
            { { "url", "second.html" }, { "name", "instead" } });
        ASSERT_EQ(container->viewControllers().size(), 3u);
        // The controllers are compared as pointers. This shows that the calling window itself has
        // gone, which the unchanged size alone would not.
        EXPECT_TRUE(
            std::find(container->viewControllers().begin(), container->viewControllers().end(), caller)
            == container->viewControllers().end());
        // The new window is the last on the stack, although its caller lay at the bottom. It takes
        // over from the caller as the visible window and not at the caller's index.
        auto redirected = std::dynamic_pointer_cast<XQWebViewController>(container->viewControllers().back());
        ASSERT_TRUE(redirected);
        EXPECT_EQ(redirected->ctrlName(), "instead");

        call("switchTab", &XQKIVWindowOperation::switchTab, { { "url", "second.html" } });
        EXPECT_EQ(container->viewControllers().size(), 3u);

        // The stack of three shrinks to the new window, which makes it both the root and the top.
        call("reLaunch", &XQKIVWindowOperation::reLaunch, { { "url", "second.html" }, { "name", "alone" } });
        ASSERT_EQ(container->viewControllers().size(), 1u);
        auto alone = std::dynamic_pointer_cast<KIVTabLayoutContainer>(container->viewControllers().front());
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone->ctrlName(), "alone");
    }

    // A page's resize closure runs once per new size, after layout; onWindowResize replaces it
    // and offWindowResize clears it.
    TEST_F(KIVPageTest, WindowResizeClosure)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        // Reading a property makes the page use its kiv object before kivOf looks for the
        // instance.
        runCalls(*page, "kiv.winName");
        auto kiv = kivOf(*page);
        ASSERT_TRUE(kiv);
        std::vector<ui::Size> sizes;
        // The closure holds the local list by reference, so it must not stay on the page after the
        // test. The call of onWindowResize below puts another one in its place.
        page->setResizeBlock([&](const ui::Size& size) { sizes.push_back(size); });
        ui::Rect frame = page->frame();
        page->setFrame(ui::Rect(frame.x(), frame.y(), 300, 400));
        page->layoutIfNeeded();
        // The same frame is set a second time on purpose. The layout runs again, but the size is
        // still 300 by 400, so the list keeps its single entry.
        page->setFrame(ui::Rect(frame.x(), frame.y(), 300, 400));
        page->layoutIfNeeded();
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0], (ui::Size { 300, 400 }));

        auto operation = kiv->windowOperation();
        // The two calls are made one after the other: the first replaces the test's closure, the
        // second clears the new one. When the page then becomes 320 by 480, nothing is added to
        // the list.
        operation->onWindowResize(XQModuleMethodContext::initWithModule(kiv, "onWindowResize", {}, 0));
        operation->offWindowResize(XQModuleMethodContext::initWithModule(kiv, "offWindowResize", {}, 0));
        page->setFrame(ui::Rect(frame.x(), frame.y(), 320, 480));
        page->layoutIfNeeded();
        EXPECT_EQ(sizes.size(), 1u);
    }

    // openPopoverWin on a tablet presents the window in a presented widget controller, as a form
    // sheet of 540 by 620 in the middle of the window when "width" is 0; on a phone it does nothing.
    TEST_F(KIVPageTest, OpenPopoverWinOnATabletOnly)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        auto root = std::dynamic_pointer_cast<XQWebViewController>(container->viewControllers().front());
        ASSERT_TRUE(root);
        // The engine starts with the phone profile, so the call is ignored and the root window
        // presents nothing.
        runCalls(*page, "kiv.openPopoverWin({ name: 'pop', url: 'second.html', width: 0 })");
        EXPECT_FALSE(root->presentedViewController());

        // The tablet of `xqshell --profile tablet`.
        auto tablet = ui::DeviceProfile::named("tablet");
        ASSERT_TRUE(tablet);
        // The screen is shared by the whole process. The profile is put back at the end of the
        // test, since the tests after it expect a phone.
        ui::Screen::main().setProfile(*tablet);
        runCalls(*page, "kiv.openPopoverWin({ name: 'pop', url: 'second.html', width: 0, style: 'sheet' })");
        // The new window isn't pushed on the stack. It gets a widget container of its own, which
        // the root page's controller presents, and lies in it as the first window.
        auto presented = std::dynamic_pointer_cast<KIVWidgetContainer>(root->presentedViewController());
        ASSERT_TRUE(presented);
        EXPECT_TRUE(presented->isPresented());
        // A "width" of 0 counts as not given, so the size falls back to 540 by 620.
        EXPECT_EQ(presented->preferredContentSize().width, 540);
        EXPECT_EQ(presented->preferredContentSize().height, 620);
        auto pop = std::dynamic_pointer_cast<XQWebViewController>(presented->viewControllers().front());
        ASSERT_TRUE(pop);
        EXPECT_EQ(pop->ctrlName(), "pop");
        // The form sheet lies in the middle of the window at the asked size, over the root page.
        m_clock.advance(1);
        auto window = root->view()->windowRef();
        ASSERT_TRUE(window);
        ui::Rect bounds = window->bounds();
        // The sheet is centred in both directions. In a window of 1000 by 1000, for example, it
        // would start at x = (1000 - 540) / 2 = 230 and y = (1000 - 620) / 2 = 190.
        EXPECT_EQ(presented->view()->frame(),
            ui::Rect((bounds.width() - 540) / 2, (bounds.height() - 620) / 2, 540, 620));
        // A form sheet covers just the middle, so the view under it must stay in the window and
        // may not be taken out as under a full screen.
        EXPECT_TRUE(root->view()->window());
        // The popover's page loads on its own. Its bridge must be ready before a kiv call can be
        // made from it.
        ASSERT_TRUE(waitForBridge(*pop->webView()));
        runCalls(*pop->webView(), "kiv.closePopoverWin()");
        m_clock.advance(1);
        EXPECT_FALSE(root->presentedViewController());
        ui::Screen::main().resetProfile();
    }

    // openPopoverWin with the "popover" style shows the window in a popover of the asked size and
    // colour whose arrow points at the page's rectangle; closePopoverWin from its page closes it.
    TEST_F(KIVPageTest, APopoverOfTheAskedSizeAndArrow)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto root = std::dynamic_pointer_cast<XQWebViewController>(rootContainer()->viewControllers().front());
        ASSERT_TRUE(root);
        // The tablet of `xqshell --profile tablet`.
        auto tablet = ui::DeviceProfile::named("tablet");
        ASSERT_TRUE(tablet);
        ui::Screen::main().setProfile(*tablet);
        auto window = root->view()->windowRef();
        ASSERT_TRUE(window);
        // The popover is made of views laid directly into the window, so the number of subviews is
        // what shows its coming and going.
        size_t before = window->subviews().size();
        // The rectangle for the arrow is given in the page's coordinates: 40 wide and 20 high at
        // (100, 40). With the direction 'UP' the arrow points upwards, so the box lies below that
        // rectangle.
        runCalls(*page,
            "kiv.openPopoverWin({ name: 'pop', url: 'second.html', style: 'popover', width: 300, height: 200,"
            " bgColor: '#ff0000', arrowRect: { x: 100, y: 40, w: 40, h: 20 }, arrowDirection: 'UP' })");
        // Unlike the sheet, this style doesn't make the container a presented controller of the
        // root window, so it has to be found through the views.
        EXPECT_FALSE(root->presentedViewController());
        // Two views are added, and the box is the upper one, hence the last in the list.
        ASSERT_EQ(window->subviews().size(), before + 2);
        auto box = window->subviews().back();
        m_clock.advance(1);
        auto webView = std::dynamic_pointer_cast<ui::View>(page);
        // The page need not begin at the window's origin, so the rectangle is converted before it
        // is compared with the box, which lies in the window.
        ui::Rect anchor = webView->convertRectToView(ui::Rect(100, 40, 40, 20), window.get());
        EXPECT_EQ(box->frame().size, (ui::Size { 300, 200 }));
        // The 13 points between the rectangle and the box are the room for the arrow. If the page
        // began at the window's top, the rectangle would end at 40 + 20 = 60 and the box would
        // start at 73.
        EXPECT_EQ(box->frame().y(), anchor.maxY() + 13);

        // The arrow is drawn and has no frame to ask for, so the window is rendered to a picture
        // and its pixels are read. The file stays in the test output, where it can be looked at
        // after a failure.
        std::string path = std::string(XQ_BINARY_DIR) + "/test-output/operations/popover-window.png";
        ASSERT_TRUE(static_cast<bool>(ui::Renderer::writePNG(*window, path)));
        auto image = ui::Image::fromFile(path, ui::Screen::main().scale());
        ASSERT_NE(image, nullptr);
        double scale = ui::Screen::main().scale();
        // Positions are given in points and the picture is in pixels, so both coordinates are
        // multiplied by the screen's scale. At a scale of 2 the point (10, 20) is read at pixel
        // (20, 40).
        auto probe = [&](double x, double y) {
            return image->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        const ui::PixelRGBA red { 255, 0, 0, 255 };
        // The arrow, in the popover's colour, rises from the box's top edge under the anchor's middle.
        EXPECT_EQ(probe(anchor.midX(), box->frame().y() - 3), red);
        // This point is inside the rectangle the arrow points at, which the popover must leave
        // uncovered.
        EXPECT_NE(probe(anchor.midX(), anchor.maxY() - 3), red);
        // At the same height but 20 points to the side there is no red: the arrow is narrower than
        // 40 points there, and the gap isn't filled across the box's width.
        EXPECT_NE(probe(anchor.midX() - 20, box->frame().y() - 3), red);
        // The box ends at the asked width.
        EXPECT_EQ(probe(box->frame().maxX() - 1, box->frame().midY()), red);
        EXPECT_NE(probe(box->frame().maxX() + 2, box->frame().midY()), red);

        // The box holds the presented widget's view (in a clip); its window's page closes it.
        ASSERT_FALSE(box->subviews().empty());
        // Both levels are checked before front() is used, because calling front() on an empty
        // vector is undefined.
        ASSERT_FALSE(box->subviews().front()->subviews().empty());
        // A view's next responder is the controller that owns it. That leads from the view inside
        // the clip to the widget container, which nothing else here gives access to.
        auto container = std::dynamic_pointer_cast<KIVWidgetContainer>(
            box->subviews().front()->subviews().front()->nextResponder());
        ASSERT_TRUE(container);
        EXPECT_TRUE(container->isPresented());
        auto pop = std::dynamic_pointer_cast<XQWebViewController>(container->viewControllers().front());
        ASSERT_TRUE(pop);
        ASSERT_TRUE(waitForBridge(*pop->webView()));
        runCalls(*pop->webView(), "kiv.closePopoverWin()");
        // Both views are gone when the call returns, and the clock isn't moved for it.
        EXPECT_EQ(window->subviews().size(), before);
        ui::Screen::main().resetProfile();
    }

    // The status bar follows setStatusBarStyle and setFullScreen, for the application and the
    // page's window.
    TEST_F(KIVPageTest, StatusBarStyleAndFullScreen)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto root
            = std::dynamic_pointer_cast<XQWebViewController>(rootContainer()->viewControllers().front());
        ASSERT_TRUE(root);
        // The style goes to two places, the application and the controller of the page's window.
        // Both are checked, because the window's own value is what it brings along when it is
        // shown again.
        runCalls(*page, "kiv.setStatusBarStyle({ style: 'dark' })");
        EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::DarkContent);
        EXPECT_EQ(root->statusBarStyle(), ui::StatusBarStyle::DarkContent);
        // A call without "style" isn't ignored: it sets the light content, so the dark style from
        // before doesn't last.
        runCalls(*page, "kiv.setStatusBarStyle({})");
        EXPECT_EQ(root->statusBarStyle(), ui::StatusBarStyle::LightContent);

        // The method returns true to the page directly. 'zoom' is no known animation and falls
        // back to the fade.
        EXPECT_EQ(
            evaluate(*page, "kiv.setFullScreen({ fullScreen: true, animation: 'zoom' })"), base::Value(true));
        EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
        EXPECT_TRUE(root->statusBarHidden());
        EXPECT_EQ(root->statusBarAnimation(), ui::StatusBarAnimation::Fade);
        // The bar is already hidden. The call still returns true, but the window keeps the fade of
        // the first call and doesn't take over the slide.
        EXPECT_EQ(evaluate(*page, "kiv.setFullScreen({ fullScreen: true, animation: 'slide' })"),
            base::Value(true));
        EXPECT_EQ(root->statusBarAnimation(), ui::StatusBarAnimation::Fade);
        evaluate(*page, "kiv.setFullScreen({ fullScreen: false, animation: 'none' })");
        EXPECT_FALSE(root->statusBarHidden());

        EXPECT_EQ(evaluate(*page, "kiv.getInterfaceStyle({ target: 'app' })"), base::Value("light"));
        // The dark style is set for the window alone. The two reads after it show that the targets
        // are kept apart: the window answers "dark" and the application still "light".
        evaluate(*page, "kiv.setInterfaceStyle({ style: 'dark', target: 'window' })");
        EXPECT_EQ(evaluate(*page, "kiv.getInterfaceStyle({ target: 'window' })"), base::Value("dark"));
        EXPECT_EQ(evaluate(*page, "kiv.getInterfaceStyle({ target: 'app' })"), base::Value("light"));
    }

} // namespace
} // namespace kivtest

namespace kivtest {
namespace {

    // The kiv object of a page that is not the root page: made for it as the bridge would.
    std::shared_ptr<XQKIV> kivFor(const std::shared_ptr<XQWebView>& page)
    {
        // Construction and binding are two steps. Until initWithXQWebView has run, the object has
        // no page, and methods that start from the calling page, such as those for the panes,
        // would have nothing to go by.
        auto kiv = std::make_shared<XQKIV>();
        kiv->initWithXQWebView(page);
        return kiv;
    }

    std::shared_ptr<XQModuleMethodContext> call(const std::shared_ptr<XQKIV>& kiv, base::Value param)
    {
        // The tests call the method themselves, so the name "call" selects nothing here. What
        // counts is the parameter and the kiv object that the context carries.
        return XQModuleMethodContext::initWithModule(kiv, "call", std::move(param), 0);
    }

    // A drawer layout "drawer" with a left pane "left", opened without a transition.
    constexpr const char* openDrawer
        = "kiv.openDrawerLayout({ name: 'drawer', url: 'second.html', animation: { type: 'none' },"
          "  leftPane: { name: 'left', url: 'second.html' } })";

    // openDrawerLayout opens a drawer window by name; openDrawerPane works from its own page,
    // closeDrawerPane also from a pane's page.
    TEST_F(KIVPageTest, DrawerLayoutOpensAndItsPanesFollowThePages)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        // The layout takes one place on the stack. Its left pane is a window with a name and a
        // page of its own, but it belongs to the layout and doesn't add to the count.
        runCalls(*page, openDrawer);
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto drawer
            = std::dynamic_pointer_cast<XQDrawerLayoutController>(container->viewControllers().back());
        ASSERT_TRUE(drawer);
        EXPECT_EQ(drawer->ctrlName(), "drawer");
        ASSERT_TRUE(drawer->leftPane());

        // From the root page nothing opens; from the layout's page the left pane opens.
        kivOf(*page)->jsmethod_openDrawerPane(call(kivOf(*page), { { "type", "left" } }));
        // The clock moves here too, although nothing is expected: a pane that opened with a
        // transition would have had its time to appear.
        m_clock.advance(1);
        EXPECT_FALSE(drawer->leftPaneVisible());
        // The layout is found from the page that makes the call and not by a name. The same
        // request that did nothing from the root page therefore works with the kiv object of the
        // layout's own page.
        auto layoutKiv = kivFor(drawer->webView());
        layoutKiv->jsmethod_openDrawerPane(call(layoutKiv, { { "type", "left" } }));
        m_clock.advance(1);
        EXPECT_TRUE(drawer->leftPaneVisible());
        // From the pane's page the search has to go up to the layout that holds it. No "type" is
        // given, so the call closes the pane that is open.
        auto paneKiv = kivFor(drawer->leftPane()->webView());
        paneKiv->jsmethod_closeDrawerPane(call(paneKiv, base::Value::object()));
        m_clock.advance(1);
        EXPECT_FALSE(drawer->leftPaneVisible());
    }

    // A pane's name is no window of the stack for closeWin; closeToWin with it goes back to the
    // layout that holds the pane. closeToWin ends the typing in the page's window first, whether
    // or not the name finds a window.
    TEST_F(KIVPageTest, PaneNamesInClosingCalls)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        // The stack becomes [root, drawer, third]. The std::string is needed because two plain
        // character arrays can't be joined with "+".
        runCalls(*page,
            std::string(openDrawer)
                + "; kiv.openWin({ name: 'third', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        auto drawer = std::dynamic_pointer_cast<XQDrawerLayoutController>(container->viewControllers()[1]);
        ASSERT_TRUE(drawer);
        auto third = std::dynamic_pointer_cast<XQWebViewController>(container->viewControllers()[2]);
        ASSERT_TRUE(third);

        // "left" is the name of an open pane, yet closeWin compares it with the windows of the
        // stack and finds none. Neither the layout nor the window over it may go.
        runCalls(*page, "kiv.closeWin({ name: 'left', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        EXPECT_EQ(container->viewControllers()[1], drawer);

        auto thirdPage = third->webView();
        ASSERT_TRUE(waitForBridge(*thirdPage));
        // The field is put into the page by script and focused. The closing "true" gives evaluate
        // a plain value to return.
        evaluate(*thirdPage,
            "document.body.insertAdjacentHTML('beforeend', '<input id=\"field\">');"
            "document.getElementById('field').focus(); true");
        // The focus reaches the keyboard from the web page with a delay. Without this wait the
        // check for an ended input could pass before the typing had begun.
        ASSERT_TRUE(xqtest::waitFor([] { return ui::Keyboard::shared().activeInput() != nullptr; }));
        // No window is called "nowhere", so the stack keeps its three entries, but the input has
        // ended. It is ended before the name is looked up.
        runCalls(*thirdPage, "kiv.closeToWin({ name: 'nowhere' })");
        EXPECT_EQ(ui::Keyboard::shared().activeInput(), nullptr);
        EXPECT_EQ(container->viewControllers().size(), 3u);

        // Here the pane's name does count: it leads to the drawer layout, and "third" above it is
        // taken off, which leaves [root, drawer].
        runCalls(*thirdPage, "kiv.closeToWin({ name: 'left', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        EXPECT_EQ(container->topViewController(), drawer);
    }

    // openSlidLayout pushes a slide layout (answered through its call), a second call brings it
    // back to the top; the pane methods find it by name and do nothing without "type".
    TEST_F(KIVPageTest, SlideLayoutOpensOnceAndItsPaneMethodsFindIt)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        runCalls(*page, "");
        auto kiv = kivOf(*page);
        ASSERT_TRUE(kiv);
        // The description gives names to both panes and none to the layout, which then gets
        // "slidLayout". The checks and the pane methods below rely on that default.
        base::Value description { { "fixedPane", { { "name", "fixed" }, { "url", "second.html" } } },
            { "slidPane", { { "name", "slid" }, { "url", "second.html" } } } };
        kiv->jsmethod_openSlidLayout(call(kiv, description));
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto layout = std::dynamic_pointer_cast<XQSlidLayoutController>(container->viewControllers().back());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->ctrlName(), "slidLayout");
        // Without a name the lookup uses the same default as the opening, so the two meet. With a
        // name that no layout has, it gives null.
        EXPECT_EQ(kiv->slidLayoutFor(*call(kiv, base::Value::object())), layout);
        EXPECT_FALSE(kiv->slidLayoutFor(*call(kiv, { { "name", "other" } })));

        // The lock is set without a name and taken off with it. Both calls must reach the same
        // layout, otherwise the second check would fail.
        kiv->jsmethod_lockSlidPane(call(kiv, base::Value::object()));
        EXPECT_TRUE(layout->slidPaneLocked());
        kiv->jsmethod_unlockSlidPane(call(kiv, { { "name", "slidLayout" } }));
        EXPECT_FALSE(layout->slidPaneLocked());

        runCalls(*page, "kiv.openWin({ name: 'above', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        // The stack is [root, layout, above]. The same description again creates nothing: the size
        // stays at three and the last entry is the very controller opened before, with its panes
        // and their state.
        kiv->jsmethod_openSlidLayout(call(kiv, description));
        ASSERT_EQ(container->viewControllers().size(), 3u);
        EXPECT_EQ(container->viewControllers().back(), layout);
    }

} // namespace
} // namespace kivtest

namespace kivtest {
namespace {

    // openTabLayout opens a tab layout window; its page reads its bars, any other page the
    // hidden answer.
    TEST_F(KIVPageTest, TabLayoutOpensAndAnswersItsBars)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        // The navigation bar is described in the call, so the layout has one to show, and its page
        // is expected to read "hidden" as false.
        runCalls(*page,
            "kiv.openTabLayout({ name: 'tabs', url: 'second.html', animation: { type: 'none' },"
            "  navigationBar: { background: '#123456', color: '#fff' } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto layout = std::dynamic_pointer_cast<XQTabLayoutController>(container->viewControllers().back());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->ctrlName(), "tabs");
        // The bars are looked up from the page that asks, so the question needs a kiv object bound
        // to the layout's own page.
        auto layoutKiv = kivFor(layout->webView());
        base::Value bar = layoutKiv->tabLayoutBarAttributes(true, call(layoutKiv, base::Value::object()));
        EXPECT_EQ(bar["hidden"], false) << bar.dump();
        auto rootKiv = kivOf(*page);
        ASSERT_TRUE(rootKiv);
        // The question is the same as before and the tab layout is still open, but the root page
        // isn't its page. The caller gets the fixed hidden answer and no null, so it can read the
        // members without a check.
        EXPECT_EQ(rootKiv->tabLayoutBarAttributes(true, call(rootKiv, base::Value::object())),
            XQKIV::hiddenBarAttributes());
    }

} // namespace
} // namespace kivtest
