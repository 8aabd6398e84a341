/*
 * Checks how a widget container builds its root window from attributes, URLs and widgets, and how
 * it then animates, rotates, slides back and runs scripts. The fixture resets the shared
 * application, controller and keyboard state around each test and keeps one window on screen. Most
 * gesture tests put a container there with showContainer and then play drags with slideBackBegins,
 * which looks at the pop while the finger is still down. Time comes from a manual clock, so a test
 * has to advance it before it checks the end of a transition or of the keyboard's movement.
 */
#include "XQEngine/windows/XQWidgetController.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQPushAnimationController.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A text input as the keyboard sees one.
class TestInput : public ui::View {
public:
    using ui::View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override
    {
        bool became = ui::View::becomeFirstResponder();
        // The keyboard hears of the input just when the base view accepted the change, so its idea
        // of the focused input stays in step with the responder state.
        if (became)
            ui::Keyboard::shared().inputDidBecomeFirstResponder(*this);
        return became;
    }
    bool resignFirstResponder() override
    {
        // Mirrors becoming first responder: a refused resignation is not reported, and the base
        // view's answer is passed on unchanged.
        bool resigned = ui::View::resignFirstResponder();
        if (resigned)
            ui::Keyboard::shared().inputDidResignFirstResponder(*this);
        return resigned;
    }
};

// A scroll view whose own pan leaves every drag to the views around it, so that only the slide
// back's rules decide.
class PassingScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override
    {
        // Refuses this view's own pan by identity; every other recognizer still gets the scroll
        // view's usual answer.
        return &recognizer != panGestureRecognizer().get()
            && ui::ScrollView::gestureRecognizerShouldBegin(recognizer);
    }
};

// A controller with rotation answers of its own.
class RotatingController : public ui::ViewController {
public:
    // Both answers are chosen to differ from what the test sets in the widget's rules, so the
    // result shows whose answer the container used.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }
};

// Holds the window, the clock and the second window that the gesture tests act on. The members are
// constructed before the constructor's body, so the sandbox and the manual clock exist by the time
// the window is created.
class WidgetControllerTest : public testing::Test {
protected:
    WidgetControllerTest()
    {
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        window = ui::Window::create();
        window->makeKeyAndVisible();
    }
    ~WidgetControllerTest() override
    {
        // Touch state is cleared first, then the window lets go of its controllers and hides, and
        // the shared objects are reset last, so nothing of this test is left on screen for the
        // next one.
        ui::TouchDispatcher::shared().resetForTesting();
        window->setRootViewController(nullptr);
        window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // Makes a named window with no attributes, widget or page; that is enough for stack and
    // gesture tests, which load nothing.
    std::shared_ptr<XQWebViewController> makeWindow(const std::string& name)
    {
        auto page = XQWebViewController::init();
        page->setCtrlName(name);
        page->setCtrlType(XQWindowKind::Window);
        return page;
    }

    // A container on screen with a root window and, when asked, a second window on top.
    std::shared_ptr<KIVWidgetContainer> showContainer(bool secondWindow)
    {
        auto container = KIVWidgetContainer::widgetContainerWithUrl(base::Value("index.html"));
        window->setRootViewController(container);
        container->view()->layoutIfNeeded();
        if (secondWindow) {
            // Kept in the fixture so that tests can set slide back options on it or add views to
            // it after the push.
            second = makeWindow("second");
            container->pushViewController(second, false);
        }
        // Lets a second pass on the manual clock, so that work timed by it has settled before the
        // first touch.
        clock.advance(1);
        return container;
    }

    double height() const { return window->bounds().height(); }

    // Drags from `from` by `by`; answers whether the slide back began (an interactive pop ran).
    bool slideBackBegins(KIVWidgetContainer& container, ui::Point from, ui::Point by)
    {
        ui::TouchScript script(window);
        script.down(from).moveTo({ from.x + by.x, from.y + by.y }, 0.2, 8);
        // Must be read before the finger lifts, since the pop is interactive just during the drag.
        // From { 180, y } by { 120, 0 } the finger is at x = 300 here.
        bool began = container.isInteractivelyPopping();
        // Going back to the starting point before lifting leaves the pop unfinished, so the stack
        // keeps its windows and the helper can be called again on the same container. The clock
        // then runs out the cancelled transition.
        script.moveTo(from, 0.1, 2).up();
        clock.advance(1);
        return began;
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<XQWebViewController> second;
};

} // namespace

// Building -------------------------------------------------------------------------------------------

TEST_F(WidgetControllerTest, RootWindowAttributesByHowTheContainerIsMade)
{
    // One way to make the container: the attributes given, the attributes the root window must end
    // up with, and whether its root must come from the tab layout factory.
    struct Case {
        const char* what;
        base::Value attributes;
        base::Value expected;
        bool tabLayout;
    };
    // Without a navigationBar dictionary an empty one is filled in, and hideNavigationBar becomes
    // true unless given: { url } gains both keys, while a given false stays false. A real
    // navigationBar is left as it is with nothing added. Either a navigationBar dictionary or a
    // tabBar selects the tab layout; the text "top" as navigationBar does not.
    const std::vector<Case> cases = {
        { "no bars", base::Value({ { "url", "a.html" } }),
            base::Value({ { "url", "a.html" }, { "navigationBar", base::Value::object() },
                { "hideNavigationBar", true } }),
            false },
        { "hideNavigationBar given", base::Value({ { "url", "a.html" }, { "hideNavigationBar", false } }),
            base::Value({ { "url", "a.html" }, { "navigationBar", base::Value::object() },
                { "hideNavigationBar", false } }),
            false },
        { "navigationBar not a dictionary", base::Value({ { "url", "a.html" }, { "navigationBar", "top" } }),
            base::Value({ { "url", "a.html" }, { "navigationBar", base::Value::object() },
                { "hideNavigationBar", true } }),
            false },
        { "navigation bar", base::Value({ { "url", "a.html" }, { "navigationBar", { { "title", "T" } } } }),
            base::Value({ { "url", "a.html" }, { "navigationBar", { { "title", "T" } } } }), true },
        { "tab bar",
            base::Value({ { "name", "main" }, { "url", "a.html" }, { "tabBar", base::Value::object() } }),
            base::Value({ { "name", "main" }, { "url", "a.html" }, { "tabBar", base::Value::object() },
                { "navigationBar", base::Value::object() }, { "hideNavigationBar", true } }),
            true },
        { "not a dictionary", base::Value("nonsense"),
            base::Value({ { "navigationBar", base::Value::object() }, { "hideNavigationBar", true } }),
            false },
    };

    std::vector<std::shared_ptr<XQWebViewController>> tabWindows;
    {
        // The hook records each window the factory hands out. Its block ends before the last
        // container below is made, so that one is built without this factory.
        xqtest::HookScope factory(KIVWidgetContainer::tabLayoutWindowFactory(), [&] {
            tabWindows.push_back(XQWebViewController::init());
            return tabWindows.back();
        });
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Cleared for each row, so front() can be nothing but a window made for this row.
            tabWindows.clear();
            auto container = KIVWidgetContainer::widgetContainerWithAttribute(c.attributes, nullptr);
            auto root = container->rootWindow();
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->attributeDict(), c.expected);
            EXPECT_EQ(root->ctrlType(), XQWindowKind::WidgetRoot);
            // The name comes from the attributes and falls back to "root": the tab bar row gives
            // "main", the first row gives "root".
            EXPECT_EQ(root->ctrlName(), c.expected.value("name", std::string("root")));
            EXPECT_EQ(root->wgtCtrl(), container);
            EXPECT_TRUE(container->isNavigationBarHidden());
            EXPECT_TRUE(container->isWidgetContainer());
            EXPECT_EQ(container->viewControllers().size(), 1u);
            // Compares identity as well as the call: the factory's window must be the container's
            // root when the tab layout is expected, and must not be otherwise.
            EXPECT_EQ(!tabWindows.empty() && tabWindows.front() == root, c.tabLayout);
            if (!c.tabLayout) {
                EXPECT_NE(std::dynamic_pointer_cast<KIVWindowContainer>(root), nullptr);
            }
            EXPECT_FALSE(container->wgtParam().has_value());
        }
    }

    // Without the tab layout a bar still gives a window.
    auto plain = KIVWidgetContainer::widgetContainerWithAttribute(
        base::Value({ { "tabBar", base::Value::object() } }));
    EXPECT_NE(plain->rootWindow(), nullptr);
}

TEST_F(WidgetControllerTest, PageParametersFromUrlsAndWidgets)
{
    xqtest::TemporaryDirectory folder;
    base::FileUtils::writeAtomically(folder.file("config.xml"),
        std::string_view(
            "<?xml version=\"1.0\"?><widget id=\"W1\" version=\"1\"><content src=\"start.html\"/>"
            "<preference name=\"interfaceStyle\" value=\"DARK\"/></widget>"));
    // The query after the config path becomes the widget's query object, { from: link }, which the
    // containers below take as their default page parameter.
    auto widget
        = XQWidget::initWithConfigPath("file://" + folder.file("config.xml") + "?from=link", false, false);
    ASSERT_NE(widget, nullptr);

    base::Value list = base::Value::array({ 1, 2 });
    base::Value dict = { { "k", "v" } };

    auto fromUrl = KIVWidgetContainer::widgetContainerWithUrl(base::Value("page.html"), list);
    EXPECT_EQ(fromUrl->rootWindow()->attributeDict()["pageParam"], list);
    EXPECT_EQ(fromUrl->wgtParam(), list);
    // A URL that is not text becomes an empty one, and a parameter that is plain text is dropped,
    // so the pageParam key is absent and not merely null.
    auto nonText = KIVWidgetContainer::initWithUrl(base::Value(12), base::Value("text"));
    EXPECT_EQ(nonText->rootWindow()->attributeDict()["url"], "");
    EXPECT_FALSE(nonText->rootWindow()->attributeDict().contains("pageParam"));

    // From a widget: its start page, its query as page parameter unless one is given as a
    // dictionary; an array is not taken.
    auto withArray = KIVWidgetContainer::widgetContainerWithWidget(widget, list);
    ASSERT_NE(withArray, nullptr);
    EXPECT_EQ(withArray->widget(), widget);
    EXPECT_EQ(withArray->rootWindow()->widget(), widget);
    // The "?" stands in for a missing start page, so a widget whose src was not read makes the
    // comparison fail instead of throwing.
    EXPECT_EQ(withArray->rootWindow()->attributeDict()["url"], widget->src().value_or("?"));
    EXPECT_EQ(withArray->rootWindow()->attributeDict()["pageParam"], base::Value({ { "from", "link" } }));
    EXPECT_EQ(withArray->wgtParam(), base::Value({ { "from", "link" } }));
    auto withDict = KIVWidgetContainer::widgetContainerWithWidget(widget, dict);
    EXPECT_EQ(withDict->wgtParam(), dict);
    // No widget means no container, even with a valid parameter, so callers have to check the
    // result.
    EXPECT_EQ(KIVWidgetContainer::widgetContainerWithWidget(nullptr, dict), nullptr);

    // Attributes without a URL take the widget's start page.
    auto noUrl = KIVWidgetContainer::widgetContainerWithAttribute(base::Value({ { "url", 5 } }), widget);
    // The number 5 counts as no URL at all here, because a widget is there to supply its start
    // page; without a widget the number 12 above became an empty url.
    EXPECT_EQ(noUrl->rootWindow()->attributeDict()["url"], widget->src().value_or("?"));
}

TEST_F(WidgetControllerTest, InterfaceStylePreferenceIgnoresCase)
{
    struct Case {
        const char* value;
        std::optional<ui::InterfaceStyle> style;
    };
    // Case is ignored for the known names, so "DARK" and "Light" both match, while an unknown or
    // empty value sets no override.
    const std::vector<Case> cases = {
        { "DARK", ui::InterfaceStyle::Dark },
        { "Light", ui::InterfaceStyle::Light },
        { "blue", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        xqtest::TemporaryDirectory folder;
        base::FileUtils::writeAtomically(folder.file("config.xml"),
            "<?xml version=\"1.0\"?><widget id=\"W2\" version=\"1\"><content src=\"a.html\"/>"
            "<preference name=\"interfaceStyle\" value=\""
                + std::string(c.value) + "\"/></widget>");
        auto widget = XQWidget::initWithConfigPath(folder.file("config.xml"), false, false);
        ASSERT_NE(widget, nullptr);
        auto container = KIVWidgetContainer::widgetContainerWithWidget(widget);
        EXPECT_EQ(container->overrideInterfaceStyle(), c.style);
        // The style has to reach the view as well as the controller.
        EXPECT_EQ(container->view()->overrideInterfaceStyle(), c.style);
    }
}

TEST_F(WidgetControllerTest, RootCallsNeedAWindow)
{
    auto container = KIVWidgetContainer::widgetContainerWithAttribute(base::Value::object(), nullptr);
    // An unknown window that is not cached either.
    EXPECT_EQ(container->execScript(base::Value("1"), base::Value("nowhere"), base::Value()), std::nullopt);
    // Nothing has been loaded, so the current page is empty text.
    EXPECT_EQ(container->getCurrentPage(), "");

    // A root that is no window: the calls do nothing.
    auto plain = std::make_shared<ui::ViewController>();
    // Swaps the root for a plain controller. rootWindow then answers null, and the calls below
    // must cope with that without a window to act on.
    container->setViewControllers({ plain });
    EXPECT_EQ(container->rootWindow(), nullptr);
    container->setAttribute(base::Value({ { "title", "x" } }));
    container->startLoad();
    EXPECT_EQ(container->execScript(base::Value("1")), std::nullopt);
    EXPECT_EQ(container->getCurrentPage(), "");
}

// Transitions and rotation ---------------------------------------------------------------------------

TEST_F(WidgetControllerTest, WindowsAnimationsPlayTheirTransitions)
{
    auto container = showContainer(false);
    auto root = container->rootWindow();
    auto page = makeWindow("page");
    auto plain = std::make_shared<ui::ViewController>();
    XQAnimation open;
    open.setType(XQAnimation::Type::MoveIn);
    open.setDuration(0.3);
    page->setOpenAnimation(open);
    // Copied from the opening animation and reversed, so the reverse flag alone tells which of the
    // two the container picked.
    XQAnimation close = open;
    close.setReverse(true);
    page->setCloseAnimation(close);

    using Op = ui::NavigationOperation;
    // A push asks the arriving window for its opening animation, and a pop asks the leaving window
    // for its closing one; the last two arguments are the controllers from and to.
    auto animator = std::dynamic_pointer_cast<XQPushAnimationController>(
        container->animationControllerForOperation(*container, Op::Push, *root, *page));
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->animation().type(), XQAnimation::Type::MoveIn);
    EXPECT_FALSE(animator->animation().reverse());
    animator = std::dynamic_pointer_cast<XQPushAnimationController>(
        container->animationControllerForOperation(*container, Op::Pop, *page, *root));
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->animation().reverse());

    // No animation, not a window, or another operation: the platform's own slide.
    EXPECT_EQ(container->animationControllerForOperation(*container, Op::Push, *page, *root), nullptr);
    EXPECT_EQ(container->animationControllerForOperation(*container, Op::Push, *root, *plain), nullptr);
    EXPECT_EQ(container->animationControllerForOperation(*container, Op::None, *root, *page), nullptr);

    // The container is its own navigation delegate: an animated push runs through the animator.
    container->pushViewController(page, true);
    // The slide back is off while the push is running, so a drag cannot start a pop in the middle
    // of it. Advancing the clock by 1 outlasts the 0.3 duration, after which the gesture is on
    // again.
    EXPECT_FALSE(container->slidBackGestureRecognizer()->isEnabled());
    clock.advance(1);
    EXPECT_EQ(container->topViewController(), page);
    EXPECT_TRUE(container->slidBackGestureRecognizer()->isEnabled());

    // A refused push (already on the stack) does not leave the gesture off.
    container->pushViewController(page, true);
    EXPECT_TRUE(container->slidBackGestureRecognizer()->isEnabled());
}

TEST_F(WidgetControllerTest, RotationFromTheTopWindowOrTheWidgetsRules)
{
    auto container = showContainer(false);
    auto rules = container->orientationController();
    ASSERT_NE(rules, nullptr);
    // Asking twice has to give the same object, since rules set through one call must still be
    // there at the next.
    EXPECT_EQ(container->orientationController(), rules);

    auto top = std::make_shared<RotatingController>();
    container->pushViewController(top, false);
    // The rules now say true while the top controller says false, so a true from the container
    // shows that the rules decided.
    rules->setCanAutorotate(true);
    EXPECT_TRUE(container->shouldAutorotate());
    EXPECT_EQ(container->supportedInterfaceOrientations(), rules->supportedInterfaceOrientations());

    // Marking the controller as supporting rotation hands both questions to it, so the answer
    // turns to its false and landscape.
    XQViewControllerExtension::setSupportRotate(*top, true);
    EXPECT_FALSE(container->shouldAutorotate());
    EXPECT_EQ(container->supportedInterfaceOrientations(),
        static_cast<unsigned>(ui::InterfaceOrientationMaskLandscape));

    // A window replaces the rules.
    XQViewControllerExtension::setSupportRotate(*top, false);
    auto replacement = XQOrientationController::init();
    replacement->setCanAutorotate(false);
    container->setOrientationController(replacement);
    EXPECT_FALSE(container->shouldAutorotate());
}

// Slide back -----------------------------------------------------------------------------------------

TEST_F(WidgetControllerTest, SlideBackBeginsOnlyForARightwardDragOverAStack)
{
    auto container = showContainer(true);
    ASSERT_NE(container->slidBackGestureRecognizer(), nullptr);
    // The platform's own pop gesture is switched off, leaving the container's recognizer to start
    // the slide back.
    EXPECT_FALSE(container->interactivePopGestureRecognizer()->isEnabled());
    double y = height() / 2;

    struct Case {
        const char* what;
        ui::Point by;
        bool begins;
    };
    // All drags start at x = 180. { 40, 120 } goes right but further down and is refused; { 120,
    // -30 } drifts up but is mostly sideways and is accepted.
    const std::vector<Case> cases = {
        { "right in the middle", { 120, 0 }, true },
        { "left", { -120, 0 }, false },
        { "mostly down", { 40, 120 }, false },
        { "right and a little up", { 120, -30 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(slideBackBegins(*container, { 180, y }, c.by), c.begins);
        // Holds for the rows that began too, because slideBackBegins returns the finger before
        // lifting it.
        EXPECT_EQ(container->topViewController(), second);
    }

    // A finished slide back pops the window.
    ui::TouchScript(window).drag({ 100, y }, { 340, y }, 0.2);
    clock.advance(1);
    EXPECT_EQ(container->viewControllers().size(), 1u);
    // With the root alone nothing begins.
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
}

TEST_F(WidgetControllerTest, SlideBackEdgeModeAndDisabledWindows)
{
    auto container = showContainer(true);
    double y = height() / 2;
    XQViewControllerExtension::setSlidBackType(*second, XQViewControllerExtension::SlidBackType::Edge);
    // Pins the edge's limit from both sides: a touch at x = 40 still counts as the edge, and one
    // at 41 does not.
    EXPECT_FALSE(slideBackBegins(*container, { 41, y }, { 120, 0 }));
    EXPECT_TRUE(slideBackBegins(*container, { 40, y }, { 120, 0 }));
    EXPECT_TRUE(slideBackBegins(*container, { 2, y }, { 120, 0 }));

    // Back to Anywhere first, since edge mode would refuse a drag from x = 180 by itself; the
    // refusal now comes from the disabled flag alone.
    XQViewControllerExtension::setSlidBackType(*second, XQViewControllerExtension::SlidBackType::Anywhere);
    XQViewControllerExtension::setSlidBackDisabled(*second, true);
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
}

TEST_F(WidgetControllerTest, SlideBackLeavesSidewaysContentAlone)
{
    auto container = showContainer(true);
    double y = height() / 2;
    auto host = second->view();

    // A horizontal scroll view: refused when scrolled off its left edge or bouncing sideways.
    auto scroll = std::make_shared<PassingScrollView>(host->bounds());
    // Content three times as wide as the view makes it scroll sideways. At offset 0 a rightward
    // drag has nothing further left to show, so the slide back may begin; at offset 50 it has, and
    // the slide back gives way.
    scroll->setContentSize({ host->bounds().width() * 3, host->bounds().height() });
    host->addSubview(scroll);
    EXPECT_TRUE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    scroll->setContentOffset({ 50, 0 });
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    // Back at the left edge, where the drag was accepted before, so the bounce setting is the one
    // thing left that can refuse it.
    scroll->setContentOffset({ 0, 0 });
    scroll->setAlwaysBounceHorizontal(true);
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    scroll->removeFromSuperview();

    // A view with a pan of its own, or a right swipe: refused; a left swipe is no reason.
    auto panned = ui::View::create(host->bounds());
    host->addSubview(panned);
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    swipe->setDirection(ui::SwipeDirectionLeft);
    panned->addGestureRecognizer(swipe);
    EXPECT_TRUE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    // The same recognizer on the same view, with just its direction turned, so the changed answer
    // is due to the direction.
    swipe->setDirection(ui::SwipeDirectionRight);
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    // The right swipe is removed before the pan is added, otherwise it could account for the
    // refusal on its own.
    panned->removeGestureRecognizer(swipe.get());
    panned->addGestureRecognizer(ui::PanGestureRecognizer::create());
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    panned->removeFromSuperview();

    // A view marked against the slide back, and every view inside it.
    auto marked = ui::View::create(host->bounds());
    // Covers the marked view completely, so the touch lands on this child and the mark has to be
    // found on its parent.
    auto inner = ui::View::create(marked->bounds());
    marked->addSubview(inner);
    host->addSubview(marked);
    XQViewLayout::setDisableSlidBackTransition(*marked, true);
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    // With both views still in place, clearing the mark lets the slide back begin, so it was the
    // mark and not the views that refused it.
    XQViewLayout::setDisableSlidBackTransition(*marked, false);
    EXPECT_TRUE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
}

TEST_F(WidgetControllerTest, WithTheKeyboardUpTheFirstSlideOnlyClosesIt)
{
    auto container = showContainer(true);
    double y = height() / 2;
    // Sits in the top left corner, away from the drags at half the height, so they do not start on
    // the input.
    auto input = std::make_shared<TestInput>(ui::Rect(0, 0, 100, 30));
    second->view()->addSubview(input);
    ASSERT_TRUE(input->becomeFirstResponder());
    // Gives the keyboard time to come up; the test stops here if it has not, as the rest would
    // then prove nothing.
    clock.advance(0.5);
    ASSERT_TRUE(container->isKeyboardVisible());

    // The refused drag takes the focus from the input. The helper advances the clock by 1 before
    // returning, so the keyboard has gone by the time it is checked, and the same drag is accepted
    // next.
    EXPECT_FALSE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
    EXPECT_FALSE(input->isFirstResponder());
    EXPECT_FALSE(container->isKeyboardVisible());
    EXPECT_TRUE(slideBackBegins(*container, { 180, y }, { 120, 0 }));
}

// A real page ----------------------------------------------------------------------------------------

TEST_F(WidgetControllerTest, TheRootWindowLoadsTheStartPageAndScriptsReachItByName)
{
    // The check is made here and not in the fixture, so the tests that load no page are not
    // skipped along with this one.
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "the root page is a web page and needs a display (run under xvfb-run)";
    xqtest::TemporaryDirectory folder;
    base::FileUtils::writeAtomically(folder.file("config.xml"),
        std::string_view(
            "<?xml version=\"1.0\"?><widget id=\"W3\" version=\"1\"><content src=\"index.html\"/></widget>"));
    base::FileUtils::writeAtomically(folder.file("index.html"),
        std::string_view("<!DOCTYPE html><html><head><title>start</title></head><body>start</body></html>"));
    auto widget = XQWidget::initWithConfigPath(folder.file("config.xml"), false, false);
    ASSERT_NE(widget, nullptr);

    auto container = KIVWidgetContainer::widgetContainerWithWidget(widget);
    window->setRootViewController(container);
    container->view()->layoutIfNeeded();
    std::optional<bool> loaded;
    container->startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { loaded = success; });
    // Stops the test if the load does not report in time, because the next line reads the
    // optional's value.
    ASSERT_TRUE(xqtest::waitFor([&] { return loaded.has_value(); }));
    EXPECT_TRUE(*loaded);
    auto page = container->rootWindow()->webView();
    ASSERT_NE(page, nullptr);
    // The title is polled, not read once, as it may reach the web view after the load has been
    // reported.
    EXPECT_TRUE(xqtest::waitFor([&] { return page->title() == "start"; }));
    // The current page is given relative to the widget's folder with a leading slash, not as the
    // file's full path.
    EXPECT_EQ(container->getCurrentPage(), "/index.html");

    // By the root's name, and without one.
    container->execScript(base::Value("document.title = 'named'"), base::Value("root"), base::Value());
    EXPECT_TRUE(xqtest::waitFor([&] { return page->title() == "named"; }));
    container->execScript(base::Value("document.title = 'root'"));
    EXPECT_TRUE(xqtest::waitFor([&] { return page->title() == "root"; }));
    // The web view is disposed while the container and window still exist; the fixture's
    // destructor takes those down afterwards.
    page->dispose();
}
