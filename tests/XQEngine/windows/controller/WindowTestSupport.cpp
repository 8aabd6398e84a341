/*
 * Supplies what the window tests stand on: a widget written to a temporary folder, a widget
 * controller that stands in for the real one, and helpers that make, show and await windows. SetUp
 * creates the widget and the controller, makeWindow ties new windows to both, and showRoot puts
 * one on screen and moves the clock by a frame. When windows are pushed or popped, the controller
 * acts as its own navigation delegate and takes the transition from the window involved. callFrom
 * wraps parameters as if a page had made the call.
 */
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQPushAnimationController.h"
#include "platform/web/WebView.h"
#include "tests/support/WidgetFiles.h"

namespace windowtest {

std::shared_ptr<ui::TransitionAnimator> TestWidgetController::animationControllerForOperation(
    ui::NavigationController&, ui::NavigationOperation operation, ui::ViewController& from,
    ui::ViewController& to)
{
    bool push = operation == ui::NavigationOperation::Push;
    // The window that moves decides: on a push the new one with its open animation, otherwise the
    // one being left with its close animation. A controller of another kind yields null here, and
    // no animator is supplied.
    auto* window = dynamic_cast<XQWebViewController*>(push ? &to : &from);
    if (!window)
        return nullptr;
    const auto& animation = push ? window->openAnimation() : window->closeAnimation();
    if (!animation)
        return nullptr;
    return XQPushAnimationController::pushAnimationWithAnimation(*animation);
}

std::shared_ptr<XQOrientationController> TestWidgetController::orientationController()
{
    // Made on first use and then shared, so a window that takes over the rules and a test that
    // asks for them see the same object.
    if (!m_orientationController)
        m_orientationController = XQOrientationController::init();
    return m_orientationController;
}

std::shared_ptr<XQModuleMethodContext> callFrom(
    const std::shared_ptr<XQWebViewSupportLayer>& page, base::Value param)
{
    // The module lives as long as the context's answers are wanted: the context holds it weakly.
    static std::vector<std::shared_ptr<XQModule>> modules;
    auto module = std::make_shared<XQModule>();
    module->initWithXQWebView(page);
    modules.push_back(module);
    // Counts up across the whole process, so no two calls share a callback id.
    static int64_t nextCallbackId = 1;
    return XQModuleMethodContext::initWithModule(module, "test", std::move(param), nextCallbackId++);
}

void WindowTest::SetUp()
{
    // Leaves the function at once, with widget and widgetController still null. A derived SetUp
    // must check IsSkipped() before it uses them.
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "windows load web pages, which need a display (run under xvfb-run)";
    widget = makeWidget();
    widgetController = std::make_shared<TestWidgetController>();
    widgetController->setDelegate(
        std::static_pointer_cast<ui::NavigationControllerDelegate>(widgetController));
}

void WindowTest::TearDown()
{
    // Taking the controller out of the window first ends its hold on the shown windows, before the
    // fixture drops its own references to them and then to the controller.
    if (window)
        window->setRootViewController(nullptr);
    windows.clear();
    widgetController.reset();
}

// Writes into the same folder on each call, so the files of the previous widget are replaced. A
// test that needs other preferences calls it again and assigns the result to widget before making
// windows.
std::shared_ptr<XQWidget> WindowTest::makeWidget(const std::string& preferences)
{
    const char* page = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title>
<style>body { margin: 0; font: 24px sans-serif; background: %s; color: #222; }</style></head>
<body><h1>%s</h1></body></html>)";
    auto html = [&](const char* title, const char* background) {
        std::string text = page;
        // Each pass replaces the first "%s" still in the text, so the order of the values matters:
        // for "Root" and "#e8f0ff" the title is filled first, then the background, then the
        // heading. A value containing "%s" itself would be hit by the next pass.
        for (const char* value : { title, background, title })
            text.replace(text.find("%s"), 2, value);
        return text;
    };
    EXPECT_TRUE(xqtest::writeFiles(folder.path(),
        { { "config.xml",
              xqtest::widgetConfigXML(
                  "A0000000000077", "Windows", "<access origin=\"*\"/>\n" + preferences) },
            { "index.html", html("Root", "#e8f0ff") }, { "second.html", html("Second", "#fff4e0") },
            { "frame.html", html("Frame", "#ffd0d0") }, { "page0.html", html("Page 0", "#d0ffd8") },
            { "page1.html", html("Page 1", "#d8d0ff") }, { "page2.html", html("Page 2", "#fff0a0") } }));
    return XQWidget::widgetWithPath(folder.path());
}

std::shared_ptr<XQWebViewController> WindowTest::makeWindow(
    const std::string& name, base::Value attributes, int ctrlType)
{
    auto created = XQWebViewController::init();
    // Widget and controller are taken as they are at this moment; assigning another widget to the
    // fixture later does not reach windows already made.
    created->setWidget(widget);
    created->setWgtCtrl(widgetController);
    created->setCtrlName(name);
    created->setCtrlType(static_cast<XQWindowKind>(ctrlType));
    created->setAttributeDict(std::move(attributes));
    // This reference keeps the window alive until TearDown, even if the test drops its own. A test
    // about destruction has to clear the list itself.
    windows.push_back(created);
    return created;
}

std::string WindowTest::pageURL(const std::string& page) const
{
    return "file://" + folder.file(page);
}

void WindowTest::showRoot(const std::shared_ptr<XQWebViewController>& root)
{
    // The stack is filled before the controller becomes the root, so the window is laid out with
    // its content in place. The final step of one frame lets work that waits for the clock run.
    widgetController->setViewControllers({ root });
    window->setRootViewController(widgetController);
    window->layoutIfNeeded();
    clock.advance(1.0 / 60);
}

bool WindowTest::loaded(XQWebView& page, double seconds)
{
    // Gives false when the time runs out, so callers have to check the result.
    return waitFor([&] { return page.loadFinished(); }, seconds);
}

} // namespace windowtest
