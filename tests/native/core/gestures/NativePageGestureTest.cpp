// A real native page (".qnt") in a page container in a shown window, touched through the window
// and typed into through the keyboard model, on the manual clock: which touches the container's
// recognisers other than its page tap take (the page decides), the page's long press next to
// components that handle long presses themselves, a page tap while an input holds the keyboard,
// and the keyboard notices reaching the page's root scroll view.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/components/lists/QNTScrollView.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageKeyboard.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/KeyboardInput.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A text input as the page's inputs behave towards their page: a text field as its view, and,
// when the keyboard shows for that field, the page's current input; "hold-keyboard" keeps the
// keyboard up on a page tap.
class HoldInputComponent : public QNTComponent, public QNTPageInput {
public:
    ~HoldInputComponent() override { base::NotificationCenter::defaultCenter().removeObservers(this); }

    void loadView() override
    {
        setView(std::make_shared<ui::AlertTextField>());
        base::NotificationCenter::defaultCenter().addObserver(
            this, ui::KeyboardWillShowNotification, [this](const base::Notification&) {
                auto page = pageContext() ? pageContext()->page() : nullptr;
                if (page && isFirstResponder())
                    page->setCurrentInput(std::shared_ptr<QNTPageInput>(sharedComponent(), this));
            });
    }
    bool isFirstResponder() const override
    {
        auto* self = const_cast<HoldInputComponent*>(this);
        return self->isViewLoaded() && self->view()->isFirstResponder();
    }
    bool holdKeyboard() const override
    {
        return QNTString::htmlBoolValue(stringValueForKey(attributes(), "hold-keyboard", "false"));
    }
};

XQ_REGISTER_CLASS(HoldInputComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("hold-input", HoldInputComponent);

// A body taller than the page: five 80-point rows (a plain one, one listening to "click" with a
// plain child, one listening to "longpress" with a plain child, one listening to "touchstart",
// one that gets a native switch), then, at content y 500, a field that holds the keyboard.
constexpr const char* nativePage = R"JS(
var log = [];
function listenForLongPresses() {
    kiv.addEventListener({ name: 'longpress' }, function () { log.push('page'); });
}
page.onStart(function () {
    var body = document.createElement('body', { style: 'height: 1400px; background-color: #ffffff' });
    function row(id, event) {
        var view = document.createElement('view', { id: id, style: 'height: 80px' });
        if (event)
            view.addEventListener(event, function () { log.push(id + ' ' + event); });
        body.appendChild(view);
        return view;
    }
    row('plain');
    row('clicks', 'click').appendChild(document.createElement('view', { id: 'clickInner', style: 'height: 20px' }));
    row('presses', 'longpress').appendChild(document.createElement('view', { id: 'pressInner', style: 'height: 20px' }));
    row('starts', 'touchstart');
    row('holder');
    window.field = document.createElement('hold-input', { id: 'field', 'hold-keyboard': 'true',
        style: 'height: 40px; margin-top: 100px' });
    body.appendChild(field);
    document.contentLoaded();
});
)JS";

class NativePageGestureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        xqtest::installEngineScripts(sandbox);
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        std::string folder = directory.file("widget");
        xqtest::writeFiles(folder,
            { { "config.xml",
                  xqtest::widgetConfigXML("A6000000000081", "Gestures", "<access origin=\"*\"/>\n") },
                { "index.qnt", nativePage } });
        widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
        ASSERT_TRUE(widget);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        pages = std::make_shared<xqtest::TestPageWindow>(window->bounds());
        window->addSubview(pages->root);
        page = pages->openMainPage(widget, "widget:///index.qnt");
        ASSERT_TRUE(page && page->useNativeView());
        native = std::dynamic_pointer_cast<QNTPageView>(page->nativeView());
        ASSERT_TRUE(native);
        root = std::dynamic_pointer_cast<QNTScrollView>(native->scrollView());
        ASSERT_TRUE(root) << "the root scroll view is keyboard-avoiding";
        clock.advance(0.1); // a display frame lays the page out
        ASSERT_TRUE(component("field") && component("holder"));
        control = ui::Switch::create();
        control->setFrame(ui::Rect(10, 10, 51, 31));
        ASSERT_TRUE(native->insertView(control, "holder"));
    }
    void TearDown() override
    {
        if (page)
            page->dispose();
        if (window)
            window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        QNTDisplayLinkManager::sharedManager().resetForTesting();
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    std::shared_ptr<QNTComponent> component(const std::string& id)
    {
        return native->componentManager()->_componentForId(id);
    }
    ui::View* viewOf(const std::string& id)
    {
        auto found = component(id);
        return found ? found->view().get() : nullptr;
    }
    ui::Point centreOf(const std::string& id) { return ui::TouchScript::centerOf(*component(id)->view()); }
    // A point of the page's content (the root scroll view) in the window.
    ui::Point contentPoint(double x, double y) { return root->convertPointToView(ui::Point(x, y), nullptr); }
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> names;
        for (const auto& name : xqtest::evaluate(*page, "log.splice(0)"))
            names.push_back(name.get<std::string>());
        return names;
    }
    // The root scroll view's bottom edge in the window.
    double rootBottomInWindow()
    {
        ui::Rect frame = root->superview()->convertRectToView(root->frame(), nullptr);
        return frame.origin.y + frame.size.height;
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    xqtest::TemporaryDirectory directory;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<xqtest::TestPageWindow> pages;
    std::shared_ptr<KIVWebView> page;
    std::shared_ptr<QNTPageView> native;
    std::shared_ptr<QNTScrollView> root;
    std::shared_ptr<ui::Switch> control;
};

// The container's own page-tap recogniser follows its keyboard and "tap" rule; every other
// recogniser of the container is the page's to decide.
TEST_F(NativePageGestureTest, ThePageDecidesWhichTouchesTheContainersOtherRecognisersTake)
{
    auto tap = ui::TapGestureRecognizer::create();
    auto press = ui::LongPressGestureRecognizer::create();
    auto pan = ui::PanGestureRecognizer::create();
    struct Case {
        const char* what;
        ui::View* touched;
        bool tap, press, pan;
    };
    const Case cases[] = {
        { "a component without listeners", viewOf("plain"), true, true, true },
        { "a component listening to click", viewOf("clicks"), false, true, true },
        { "inside a component listening to click", viewOf("clickInner"), false, true, true },
        { "a component listening to longpress", viewOf("presses"), true, false, true },
        { "inside a component listening to longpress", viewOf("pressInner"), true, false, true },
        { "a component listening to touchstart", viewOf("starts"), false, true, true },
        { "a control in a component", control.get(), false, false, true },
        { "the body", viewOf("plain")->superview().get(), true, true, true },
        { "the page view", native->pageView().get(), true, true, true },
        { "the root scroll view", root.get(), true, true, true },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.touched) << c.what;
        EXPECT_EQ(page->shouldReceiveTouch(*tap, c.touched), c.tap) << "tap: " << c.what;
        EXPECT_EQ(page->shouldReceiveTouch(*press, c.touched), c.press) << "long press: " << c.what;
        EXPECT_EQ(page->shouldReceiveTouch(*pan, c.touched), c.pan) << "pan: " << c.what;
    }
    // Its own page tap: no keyboard and no registered "tap", whatever the component.
    EXPECT_FALSE(page->shouldReceiveTouch(*page->tapGestureRecognizer(), viewOf("plain")));
}

// The page registers "longpress": the container's long-press recogniser delivers presses on the
// page, except on a component that listens to "longpress" itself, which gets its own event.
TEST_F(NativePageGestureTest, AComponentListeningToLongPressKeepsThePressFromThePage)
{
    xqtest::evaluate(*page, "listenForLongPresses(); 1");
    auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener());
    ASSERT_TRUE(listener);
    ASSERT_TRUE(xqtest::waitFor([&] { return listener->haveAddLongpressEvent(); }));
    ASSERT_TRUE(page->longGestureRecognizer());
    ui::TouchScript touches(window);

    touches.longPress(centreOf("plain"), 1.0);
    ASSERT_TRUE(xqtest::waitFor([&] { return xqtest::evaluate(*page, "log.length").get<double>() >= 1; }));
    EXPECT_EQ(takeLog(), std::vector<std::string> { "page" });

    // A component listening to "click" only does not stop a long press.
    touches.longPress(centreOf("clicks"), 1.0);
    ASSERT_TRUE(xqtest::waitFor(
        [&] { return xqtest::evaluate(*page, "log.indexOf('page') >= 0") == base::Value(true); }));
    auto log = takeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "page"), log.end());

    // The page's press on "presses" would arrive before the one on "plain" that follows it.
    touches.longPress(centreOf("presses"), 1.0);
    touches.longPress(centreOf("plain"), 1.0);
    ASSERT_TRUE(xqtest::waitFor(
        [&] { return xqtest::evaluate(*page, "log.indexOf('page') >= 0") == base::Value(true); }));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "presses longpress", "page" }));
}

// The keyboard shows for the field: the container hands the notice to the root scroll view,
// which raises its bottom inset by what the keyboard covers and centres the field above it. A
// page tap leaves the keyboard up while the field is edited and holds it; once it no longer
// holds, a tap takes the keyboard down and the inset from before comes back.
TEST_F(NativePageGestureTest, AFocusedFieldIsMovedAboveTheKeyboardAndAHoldingFieldKeepsItOnATap)
{
    ASSERT_EQ(root->contentInset().bottom, 0);
    ASSERT_EQ(root->contentOffset().y, 0);
    ui::TouchScript touches(window);
    touches.tap(centreOf("field"));
    clock.advance(0.5);
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(page->isKeyboardShow());
    EXPECT_TRUE(root->keyboardVisible());
    auto field = component("field");
    EXPECT_EQ(native->currentInput().get(), dynamic_cast<QNTPageInput*>(field.get()));

    double keyboardTop = ui::Keyboard::shared().frame().origin.y;
    double rootTop = rootBottomInWindow() - root->bounds().size.height;
    EXPECT_DOUBLE_EQ(root->contentInset().bottom, rootBottomInWindow() - keyboardTop);
    ui::Rect fieldInWindow = field->view()->convertRectToView(field->view()->bounds(), nullptr);
    EXPECT_GT(root->contentOffset().y, 0) << "the field lay under the keyboard";
    EXPECT_GE(fieldInWindow.origin.y, rootTop);
    EXPECT_LE(fieldInWindow.origin.y + fieldInWindow.size.height, keyboardTop);
    EXPECT_NEAR(fieldInWindow.origin.y + fieldInWindow.size.height / 2, (rootTop + keyboardTop) / 2, 1)
        << "centred in the space above the keyboard";
    double scrolled = root->contentOffset().y;

    // A tap on the body, between the rows and the field.
    touches.tap(contentPoint(300, 450));
    clock.advance(0.5);
    EXPECT_TRUE(ui::Keyboard::shared().isVisible()) << "the field holds the keyboard";
    EXPECT_TRUE(field->view()->isFirstResponder());
    EXPECT_TRUE(root->keyboardVisible());

    xqtest::evaluate(*page, "field.setAttribute('hold-keyboard', 'false'); 1");
    touches.tap(contentPoint(300, 450));
    clock.advance(0.5);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible()) << "the tap ended editing";
    EXPECT_FALSE(page->isKeyboardShow());
    EXPECT_FALSE(field->view()->isFirstResponder());
    EXPECT_FALSE(root->keyboardVisible());
    EXPECT_EQ(root->contentInset().bottom, 0);
    EXPECT_EQ(root->contentOffset().y, scrolled) << "the hide leaves the offset";
}

// "adjust-position" false: the keyboard still gets its room at the bottom, but the field is not
// scrolled to.
TEST_F(NativePageGestureTest, AFieldThatDoesNotAdjustItsPositionGetsTheInsetButNoScroll)
{
    xqtest::evaluate(*page, "field.setAttribute('adjust-position', 'false'); 1");
    ui::TouchScript(window).tap(centreOf("field"));
    clock.advance(0.5);
    ASSERT_TRUE(root->keyboardVisible());
    EXPECT_DOUBLE_EQ(
        root->contentInset().bottom, rootBottomInWindow() - ui::Keyboard::shared().frame().origin.y);
    EXPECT_EQ(root->contentOffset().y, 0);
}

// The field holds the keyboard but is not what is being edited: a keyboard for an input outside
// the page moves nothing in the page, and a page tap takes it down.
TEST_F(NativePageGestureTest, AHoldingFieldThatIsNotEditedDoesNotKeepTheKeyboard)
{
    ui::TouchScript touches(window);
    touches.tap(centreOf("field"));
    clock.advance(0.5);
    ASSERT_TRUE(native->currentInput());
    ui::Keyboard::shared().dismiss();
    clock.advance(0.5);
    ASSERT_FALSE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(native->currentInput()) << "the page keeps its last input";
    double offset = root->contentOffset().y;

    auto outside = std::make_shared<xqtest::KeyboardInput>();
    ui::Keyboard::shared().inputDidBecomeFirstResponder(*outside);
    clock.advance(0.5);
    ASSERT_TRUE(page->isKeyboardShow());
    EXPECT_FALSE(root->keyboardVisible()) << "no focused view in the page";
    EXPECT_EQ(root->contentInset().bottom, 0);
    EXPECT_EQ(root->contentOffset().y, offset);

    touches.tap(contentPoint(300, 450));
    clock.advance(0.5);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(page->isKeyboardShow());
}

} // namespace
