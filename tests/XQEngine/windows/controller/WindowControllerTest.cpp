/*
 * Checks the life of a window: its opening and closing transitions, its attributes, the frame it
 * starts with, its appearances, status bar, rotation, pages and destruction. The animation,
 * rotation delegate and shake tests build a bare window, while the others use the WindowTest
 * fixture with its widget, widget controller and hand-moved clock. There makeWindow stores the
 * attributes, loading creates the main page and applies them, and showRoot makes the window
 * appear, so a test goes through these steps in that order as far as it needs. Application, screen
 * and notification center are shared by the whole process, so changes to them can outlast a test.
 */
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/runtime/XQHandler.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWebViewControllerRotationDelegate.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"

#include <gtest/gtest.h>

using windowtest::WindowTest;

namespace {

// Ignores the result because the main page object already exists when the call returns, though its
// document may still be loading. Tests that need the document wait with loaded() afterwards.
void load(const std::shared_ptr<XQWebViewController>& window)
{
    window->startLoadWithCompletion([](bool, const auto&) {});
}

} // namespace

// The close transition a closing call gets, with and without an open animation and a dictionary.
TEST(XQWebViewControllerAnimation, CloseAnimationRules)
{
    // When none is true the later fields are not compared, so the values in such a row carry no
    // meaning.
    struct Case {
        const char* name;
        const char* open; // the window's "animation" attribute, or null
        const char* close; // the closing call's dictionary, or null
        bool none;
        XQAnimation::Type type;
        XQAnimation::SubType subtype;
        double duration;
        bool reverse;
    };
    // The open animation is played backwards as long as the closing dictionary names neither a
    // type nor a side; naming either one, even an unknown type, makes it play forwards. Whatever
    // the dictionary leaves out comes from the open animation, then from the defaults push, from
    // the right, 0.5 s. Durations are given in milliseconds, as number or text: with "800" the
    // push from the bottom keeps type and side, lasts 0.8 s and is reversed.
    const std::vector<Case> cases = {
        { "neither", nullptr, nullptr, true, XQAnimation::Type::Push, XQAnimation::SubType::FromRight, 0,
            false },
        { "only a duration", nullptr, R"({"duration": 300})", false, XQAnimation::Type::Push,
            XQAnimation::SubType::FromRight, 0.3, true },
        { "an empty dictionary", nullptr, "{}", false, XQAnimation::Type::Push,
            XQAnimation::SubType::FromRight, 0.5, true },
        { "the open one reversed", R"({"type": "movein", "subType": "from_top", "duration": 300})", nullptr,
            false, XQAnimation::Type::MoveIn, XQAnimation::SubType::FromTop, 0.3, true },
        { "a type of its own", R"({"type": "movein", "subType": "from_top", "duration": 300})",
            R"({"type": "fade"})", false, XQAnimation::Type::Fade, XQAnimation::SubType::FromTop, 0.3,
            false },
        { "a side of its own", R"({"type": "movein", "subType": "from_top", "duration": 300})",
            R"({"subType": "from_left"})", false, XQAnimation::Type::MoveIn, XQAnimation::SubType::FromLeft,
            0.3, false },
        { "an unknown type keeps the type but plays forwards", R"({"type": "movein"})",
            R"({"type": "slide"})", false, XQAnimation::Type::MoveIn, XQAnimation::SubType::FromRight, 0.5,
            false },
        { "a longer duration", R"({"type": "push", "subType": "from_bottom"})", R"({"duration": "800"})",
            false, XQAnimation::Type::Push, XQAnimation::SubType::FromBottom, 0.8, true },
        { "defaults of the open animation", "{}", nullptr, false, XQAnimation::Type::Push,
            XQAnimation::SubType::FromRight, 0.5, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = XQWebViewController::init();
        // A null open leaves the window without any animation attribute. That differs from "{}",
        // which counts as an open animation made of defaults and so can be reversed on closing.
        if (c.open)
            window->setupControllerAttribute({ { "animation", base::Value::parse(c.open) } }, std::nullopt);
        std::optional<base::Value> close;
        if (c.close)
            close = base::Value::parse(c.close);
        auto animation = window->closeAnimationForAnimation(close);
        // A mismatch ends the test here, before a missing animation could be dereferenced. Where
        // none was expected, the row is finished and the loop moves on.
        ASSERT_EQ(!animation, c.none);
        if (!animation)
            continue;
        EXPECT_EQ(animation->type(), c.type);
        EXPECT_EQ(animation->subtype(), c.subtype);
        EXPECT_NEAR(animation->duration(), c.duration, 1e-6);
        EXPECT_EQ(animation->reverse(), c.reverse);
    }
}

TEST(XQWebViewControllerAnimation, OpenAnimationFromTheAttribute)
{
    auto window = XQWebViewController::init();
    EXPECT_FALSE(window->openAnimation());
    // The type is spelled "MoveIn" here and "movein" in the table above; both give the same type,
    // so case does not matter.
    window->setupControllerAttribute(
        base::Value::parse(R"({"animation": {"type": "MoveIn", "subType": "from_top", "duration": 300}})"),
        std::nullopt);
    ASSERT_TRUE(window->openAnimation());
    EXPECT_EQ(window->openAnimation()->type(), XQAnimation::Type::MoveIn);
    EXPECT_EQ(window->openAnimation()->subtype(), XQAnimation::SubType::FromTop);
    EXPECT_DOUBLE_EQ(window->openAnimation()->duration(), 0.3);
    EXPECT_FALSE(window->openAnimation()->reverse());
}

TEST_F(WindowTest, FirstLoadMakesTheMainPageLaterLoadsKeepIt)
{
    // Set before the window is made, since the style is expected on the new window before anything
    // has loaded.
    sandbox.setInfo({ { "UIStatusBarStyle", "UIStatusBarStyleLightContent" } });
    auto root = makeWindow("root",
        { { "url", pageURL("index.html") }, { "appBackground", "#ff0000" }, { "title", "Start" },
            { "hideBottomBar", "true" } },
        0);
    EXPECT_EQ(root->statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_TRUE(XQViewControllerExtension::slidBackEnabled(*root));
    EXPECT_FALSE(XQViewControllerExtension::slidBackDisabled(*root));
    EXPECT_EQ(root->description(), "root");
    // makeWindow has only stored the dictionary. The title, bottom bar and background checked
    // further down are in place after the first load.
    EXPECT_FALSE(root->haveSetupAttribute());

    load(root);
    auto page = root->webView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->viewType(), XQPageKind::WindowPage);
    EXPECT_EQ(page->superview(), root->view());
    EXPECT_EQ(page->pageContext(), root->pageContext());
    EXPECT_TRUE(root->haveSetupAttribute());
    EXPECT_EQ(root->navigationItem()->title(), "Start");
    EXPECT_TRUE(root->hidesBottomBarWhenPushed());
    EXPECT_EQ(root->view()->backgroundColor(), ui::Color(1, 0, 0));
    // Both the number and the order of the constraints are fixed here: index 1 holds the right
    // edge and index 3 the left one. Code that picks a constraint by index relies on this order.
    ASSERT_EQ(root->constraints().size(), 4u);
    EXPECT_EQ(root->constraints()[1]->firstAttribute(), ui::LayoutAttribute::Right);
    EXPECT_EQ(root->constraints()[3]->firstAttribute(), ui::LayoutAttribute::Left);

    // Opened again by name: the same page, the new attributes, the first background kept.
    root->setAttributeDict(
        { { "url", pageURL("index.html") }, { "appBackground", "#00ff00" }, { "title", "Again" } });
    load(root);
    // Compares pointers: a second load must reuse the page object, not put an equal one in its
    // place.
    EXPECT_EQ(root->webView(), page);
    EXPECT_EQ(root->navigationItem()->title(), "Again");
    EXPECT_EQ(root->view()->backgroundColor(), ui::Color(1, 0, 0));
}

TEST_F(WindowTest, InitialFrameAndTopUnderTheStatusBar)
{
    // Each row gives the attributes of the window, the widget's preferences and the state around
    // it, then the expected top in points and whether the page reaches under the status bar.
    struct Case {
        const char* name;
        base::Value attributes;
        std::string preferences;
        bool statusBarHidden;
        bool presented;
        double top;
        bool appearance;
    };
    // The second row alone has a top other than 0: the preference is off, the status bar is
    // visible and the widget is not presented. Changing either of the last two brings the top back
    // to 0. In the final row the attribute switches the appearance off, yet the top stays at 0.
    const std::vector<Case> cases = {
        { "under the status bar by default", base::Value::object(), "", false, false, 0, true },
        { "below it without the preference", base::Value::object(),
            R"(<preference name="iOS7StatusBarAppearance" value="false"/>)", false, false, 20, false },
        { "a hidden status bar takes no room", base::Value::object(),
            R"(<preference name="iOS7StatusBarAppearance" value="false"/>)", true, false, 0, false },
        { "presented widgets take no room", base::Value::object(),
            R"(<preference name="iOS7StatusBarAppearance" value="false"/>)", false, true, 0, false },
        { "a shown top bar", { { "hideTopBar", false } }, "", false, false, 0, false },
        { "the attribute wins over the preference", { { "statusBarAppearance", "false" } }, "", false, false,
            0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences are read from the widget's config.xml, so each row needs a widget of its
        // own. It must exist before makeWindow, which hands the current widget to the window.
        widget = makeWidget(c.preferences);
        ui::Application::shared().setStatusBarHidden(c.statusBarHidden);
        widgetController->presented = c.presented;
        auto created = makeWindow("w", c.attributes);
        // The size has fractions on purpose: the initial frame is expected in whole points. With a
        // top of 20, 375.5 x 667.7 becomes 375 wide and 667 - 20 = 647 high.
        created->view()->setFrame(ui::Rect(0, 0, 375.5, 667.7));
        EXPECT_EQ(created->initialWindowTop(), c.top);
        EXPECT_EQ(created->statusBarAppearance(), c.appearance);
        EXPECT_EQ(created->initialWindowFrame(), ui::Rect(0, c.top, 375, 667 - c.top));
        // The application and the widget controller live on into the next row, so their state is
        // put back before it starts.
        ui::Application::shared().setStatusBarHidden(false);
        widgetController->presented = false;
    }

    // The 40-point bar of a call in progress counts as the usual 20.
    widget = makeWidget(R"(<preference name="iOS7StatusBarAppearance" value="false"/>)");
    ui::DeviceProfile profile = ui::Screen::main().profile();
    profile.statusBarHeight = 40;
    ui::Screen::main().setProfile(profile);
    auto inCall = makeWindow("w", base::Value::object());
    EXPECT_EQ(ui::Application::shared().statusBarFrame().height(), 40);
    EXPECT_EQ(inCall->initialWindowTop(), 20);
    // The main screen is shared by the process; with the taller bar left in place, later tests
    // would measure against 40 points.
    ui::Screen::main().resetProfile();
}

// Follows one window from the widget's preferences to attributes set later, which override them.
// The steps build on each other, because each setAttribute call is merged into what the window
// already has.
TEST_F(WindowTest, ControllerAttributes)
{
    widget = makeWidget(R"(<preference name="slidBackEnabled" value="false"/>)");
    auto created = makeWindow("w", base::Value::object());
    created->setControllerAttribute(base::Value::object(), std::nullopt);
    EXPECT_FALSE(XQViewControllerExtension::slidBackEnabled(*created)); // from the preference
    EXPECT_TRUE(XQViewControllerExtension::slidBackDisabled(*created));

    struct Case {
        const char* attributes;
        int slidBackType;
        int64_t statusBarStyle;
    };
    // The rows run on the same window, one after another. "EDGE" and "Edge" both select slide-back
    // type 1, so case is ignored there. The status bar style is stricter: "dark" gives 3, but
    // "Dark" ends at 1, which is also the style the row before it left behind.
    const std::vector<Case> cases = {
        { R"({"slidBackType": "EDGE", "statusBarStyle": "dark"})", 1, 3 },
        { R"({"slidBackType": "full", "statusBarStyle": "light"})", 0, 1 },
        { R"({"slidBackType": "Edge", "statusBarStyle": "Dark"})", 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        created->setAttribute(base::Value::parse(c.attributes));
        EXPECT_EQ(static_cast<int>(XQViewControllerExtension::slidBackType(*created)), c.slidBackType);
        EXPECT_EQ(created->statusBarStyle(), static_cast<ui::StatusBarStyle>(c.statusBarStyle));
        EXPECT_EQ(created->preferredStatusBarStyle(), static_cast<ui::StatusBarStyle>(c.statusBarStyle));
    }
    // The text "1" counts as true, and the attribute wins over the widget preference that had
    // switched sliding back off.
    created->setAttribute({ { "slidBackEnabled", "1" }, { "hideHomeIndicator", true } });
    EXPECT_TRUE(XQViewControllerExtension::slidBackEnabled(*created));
    EXPECT_TRUE(created->prefersHomeIndicatorAutoHidden());
    // Merged into the attributes; anything but a dictionary is ignored.
    created->setAttribute(base::Value("title"));
    // The dictionary keeps the last value as it was written, capitals included, and the text
    // passed just before has not replaced it.
    EXPECT_EQ(created->attributeDict()["slidBackType"], "Edge");
    EXPECT_EQ(created->attributeDict()["slidBackEnabled"], "1");
}

// An appearance can be reported at once for two reasons: the window's first-appearance flag has
// not been taken yet, or the window appeared less than about 2 s ago. The test moves the clock by
// hand to tell the two apart.
TEST_F(WindowTest, ViewAppearAtOnceOnlyNearTheFirstAppearance)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    // Before the window is shown neither reason holds, and asking this early must not use up the
    // flag: the late answers below depend on it.
    EXPECT_FALSE(root->firstTriggerViewAppearEvent()); // not shown yet
    load(root);
    bool opened = false;
    root->setOpenHandler([&] { opened = true; });
    showRoot(root);
    EXPECT_TRUE(opened);
    // The open handler is dropped once it has run, so a later appearance cannot call it again.
    EXPECT_FALSE(root->openHandler());
    EXPECT_TRUE(root->viewDidAppear());

    clock.advance(1);
    EXPECT_TRUE(root->firstTriggerViewAppearEvent()); // takes the first-appearance flag
    EXPECT_TRUE(root->firstTriggerViewAppearEvent()); // still within 2 s
    // About 3 s have now passed since the window appeared and the flag was taken by the first
    // call, so neither reason is left.
    clock.advance(2);
    EXPECT_FALSE(root->firstTriggerViewAppearEvent());

    // A window whose first registration comes late still gets the first one.
    auto late = makeWindow("late", { { "url", pageURL("second.html") } });
    load(late);
    widgetController->pushViewController(late, false);
    clock.advance(3);
    // At 3 s the time limit has run out, so this yes comes from the flag alone. The call takes it,
    // and the same question right after is answered with no.
    EXPECT_TRUE(late->firstTriggerViewAppearEvent());
    EXPECT_FALSE(late->firstTriggerViewAppearEvent());
}

TEST_F(WindowTest, StatusBarFollowsTheVisibleWindow)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    load(root);
    // The window has to be the visible one before its status bar settings are expected to reach
    // the application.
    showRoot(root);
    root->setStatusBarHidden(true, ui::StatusBarAnimation::None);
    EXPECT_TRUE(root->prefersStatusBarHidden());
    EXPECT_EQ(root->preferredStatusBarUpdateAnimation(), ui::StatusBarAnimation::None);
    // The window's own answer changes at once, while the application's status bar is checked after
    // the clock has moved on: 0.1 s without an animation, 0.5 s for the fade. The style further
    // down needs no such step.
    clock.advance(0.1);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    root->setStatusBarHidden(false, ui::StatusBarAnimation::Fade);
    clock.advance(0.5);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    root->setStatusBarStyle(ui::StatusBarStyle::LightContent);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST_F(WindowTest, ScreenOrientationRequests)
{
    // Two lists take part: this one names what the app may ever turn to, portrait and landscape
    // left, while the mask set below starts with portrait alone. A forced turn is judged by the
    // first list.
    sandbox.setInfo({ { "UISupportedInterfaceOrientations",
        base::Value::array({ "UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft" }) } });
    auto& application = ui::Application::shared();
    application.setSupportedInterfaceOrientations(ui::InterfaceOrientationMaskPortrait);
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    load(root);
    showRoot(root);
    // Kept for the comparisons below, since an accepted request puts a new rules object in place
    // of this one and a request without effect leaves the very same object.
    auto initial = root->orientationController();
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial, widgetController->orientationController()); // taken over in viewDidLoad
    EXPECT_EQ(initial->interfaceOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));

    // Nothing changes: portrait already, a position the application does not support, an unknown value.
    for (const char* value : { "auto_portrait", "landscape_left", "sideways", "auto_landscape_x" }) {
        SCOPED_TRACE(value);
        root->setScreenOrientation({ { "orientation", value } });
        EXPECT_EQ(root->orientationController(), initial);
    }

    // Landscape left (4) is in the information list: forced there, the widget's rules replaced too.
    root->setScreenOrientation({ { "orientation", "LANDSCAPE_RIGHT" } });
    auto forced = root->orientationController();
    ASSERT_NE(forced, initial);
    EXPECT_EQ(forced, widgetController->orientationController());
    // Requested and resulting side are mirrored: asking for landscape right turns the interface to
    // landscape left. That is why "landscape_left" had no effect above, its counterpart not being
    // in the information list. The capitals show that case is ignored.
    EXPECT_EQ(forced->interfaceOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(forced->autorotate());
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskLandscapeLeft));

    // A module of the page reaches the same rules through its window and widget controller.
    auto module = std::make_shared<XQModule>();
    // The module is bound to the window's main page first, because its orientation calls find the
    // window through that page.
    ASSERT_TRUE(module->initWithXQWebView(root->webView()));
    module->setScreenOrientation({ { "orientation", "auto" } });
    EXPECT_TRUE(root->orientationController()->autorotate());
    EXPECT_EQ(root->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskAllButUpsideDown));
    EXPECT_TRUE(root->shouldAutorotate());
    // Goes to the rules object held by the widget controller, the one the window uses as well, so
    // the change can be read there.
    module->setShouldAutorotate(false);
    EXPECT_FALSE(widgetController->orientationController()->canAutorotate());
}

namespace {

// Counts the calls it receives, so a delegate told twice about one rotation is noticed.
class RotationListener : public XQObject, public XQWebViewControllerRotationDelegate {
public:
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation, double) override { ++willRotate; }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override { ++didRotate; }
    int willRotate = 0;
    int didRotate = 0;
};

} // namespace

TEST(XQWebViewControllerRotation, DelegatesHeardOnceAndHeldWeakly)
{
    auto window = XQWebViewController::init();
    auto listener = std::make_shared<RotationListener>();
    auto gone = std::make_shared<RotationListener>();
    window->setViewControllerRotationDelegate(listener);
    // Registering the same object again must not add a second entry, or it would be told twice
    // about each turn.
    window->setViewControllerRotationDelegate(listener);
    window->setViewControllerRotationDelegate(gone);
    window->setViewControllerRotationDelegate(std::make_shared<XQObject>()); // hears nothing
    // Three entries: the listener once in spite of two calls, the one about to go away, and the
    // plain object, which is accepted though it implements no rotation methods.
    EXPECT_EQ(window->rotationDelegates().size(), 3u);
    // With its last owner gone, the object is destroyed while its registration remains. The
    // rotation calls that follow have to pass over it and still reach the listener.
    gone.reset();
    window->willRotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight, 0.3);
    window->didRotateFromInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(listener->willRotate, 1);
    EXPECT_EQ(listener->didRotate, 1);
}

TEST(XQWebViewControllerEvents, ShakePostsTheEngineNotification)
{
    int posts = 0;
    // Its address alone serves as the key under which the observer is added and removed; the value
    // is never used.
    int owner = 0;
    base::NotificationCenter::defaultCenter().addObserver(
        &owner, XQWebViewController::shakedNotification, [&](const base::Notification&) { ++posts; });
    auto window = XQWebViewController::init();
    EXPECT_TRUE(window->canBecomeFirstResponder());
    // One shake and one motion of another kind: a count of 1 shows that only the shake is posted.
    window->motionBegan(ui::MotionType::Shake, nullptr);
    window->motionBegan(ui::MotionType::None, nullptr);
    // The observer refers to the local counter and sits in the shared center, so it has to be
    // removed before this test returns.
    base::NotificationCenter::defaultCenter().removeObservers(&owner);
    EXPECT_EQ(posts, 1);
}

TEST_F(WindowTest, PagesOfTheWindow)
{
    auto root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
    // Without a main page there is no current page, and the answer is an empty text, not an error.
    EXPECT_EQ(root->getCurrentPage(), "");
    load(root);
    ASSERT_TRUE(loaded(*root->webView()));
    std::string current = root->getCurrentPage();
    EXPECT_TRUE(current == "/index.html" || current == "index.html") << current;

    root->setWebView(nullptr);
    auto elsewhere = makeWindow("other", { { "url", "https://example.invalid/a/b.html?x=1" } });
    // Not loaded: only the address matters here.
    elsewhere->startLoadWithCompletion([](bool, const auto&) {});
    // An address outside the widget comes back whole, query included, and it is known before the
    // page has loaded.
    EXPECT_EQ(elsewhere->getCurrentPage(), "https://example.invalid/a/b.html?x=1");

    // Scripts and HTML go to text only; an unknown frame gets nothing.
    auto second = makeWindow("second", { { "url", pageURL("second.html") } });
    load(second);
    ASSERT_TRUE(loaded(*second->webView()));
    // The number 42 is not text, so nothing is run. In the next line the script is valid but the
    // frame name is unknown. Both answer with no value, and the call does not fall back to the
    // main page.
    EXPECT_EQ(second->execScript(base::Value(42), base::Value()), std::nullopt);
    EXPECT_EQ(second->execScript(base::Value("1 + 1"), base::Value("nope")), std::nullopt);
    second->loadData(
        base::Value("<html><body><p id='x'>data</p></body></html>"), std::nullopt, base::Value());
    // New content arrives some time after loadData returns, so the test polls for an element that
    // second.html does not have.
    ASSERT_TRUE(windowtest::waitFor([&] {
        return evaluate(*second->webView(), "document.getElementById('x') ? 'yes' : 'no'") == "yes";
    }));
}

TEST_F(WindowTest, DestructionEndsEverythingInOrder)
{
    std::vector<std::string> order;
    // Weak references let the test look at the pages after the window is gone without keeping them
    // alive itself.
    std::weak_ptr<XQWebView> page;
    std::weak_ptr<XQWebView> frame;
    {
        auto created = makeWindow("w", { { "url", pageURL("index.html") } });
        load(created);
        created->openFrame({ { "name", "f" }, { "url", pageURL("frame.html") } }, std::nullopt);
        page = created->webView();
        frame = created->getFrame(base::Value("f"));
        ASSERT_FALSE(frame.expired());
        // The handler runs while the window is being destroyed and must still find the frame
        // working, so it has to be called before the pages are ended. It refers to order and
        // frame, which are declared outside the block and so outlive the window; capturing the
        // window's pointer by value would keep the window alive.
        created->setCloseHandler([&] {
            order.push_back("close");
            EXPECT_FALSE(frame.lock()->haveDispose());
        });
        // The fixture holds a reference to each window it makes. With that one gone, created is
        // the last known owner and the window ends at the closing brace.
        windows.clear();
    }
    EXPECT_EQ(order, std::vector<std::string> { "close" });
    // Pages the engine still refers to are ended.
    if (auto alive = page.lock()) {
        EXPECT_TRUE(alive->haveDispose());
    }
    // Whether the frame still exists depends on who else holds it. If it does, it must be ended
    // and taken out of the view tree.
    if (auto alive = frame.lock()) {
        EXPECT_TRUE(alive->haveDispose());
        EXPECT_EQ(alive->superview(), nullptr);
    }
}

TEST_F(WindowTest, PageContextKeepsTheWidgetControllerOfItsTime)
{
    auto created = makeWindow("w", base::Value::object());
    // Asking for the context here fixes the widget controller it remembers; the later setWgtCtrl
    // has to leave it as it is.
    auto context = created->pageContext();
    EXPECT_EQ(context, created->pageContext());
    // The cast turns the window into the interface type the context hands out, as the two
    // addresses can differ within one object.
    EXPECT_EQ(context->viewController().get(), static_cast<XQPageWindow*>(created.get()));
    EXPECT_EQ(context->widget(), widget);
    auto later = std::make_shared<windowtest::TestWidgetController>();
    created->setWgtCtrl(later);
    EXPECT_EQ(created->pageContext()->wgtCtrl().get(),
        static_cast<XQPageWidgetController*>(widgetController.get()));
}
