/*
 * Checks the basic elements of a native page by building them from script and reading the result
 * in C++. A test loads a body, finds components by id and compares their classes, views, layout
 * and events; later changes go through eval, with frame() to lay the page out before sizes are
 * read again. Two probe classes, registered under tags of their own, show the order of the
 * engine's calls and how a module becomes an element. The hook list, the clipboard and the screen
 * profile outlive a test, so the tests that use them clear or restore them.
 */
#include "native/components/basic/QNTBodyComponent.h"
#include "native/components/basic/QNTSafeAreaComponent.h"
#include "native/components/basic/QNTTextComponent.h"
#include "native/components/basic/QNTUIModuleComponent.h"
#include "native/components/basic/QNTViewComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTLayout.h"
#include "native/core/text/QNTCopyMenu.h"
#include "tests/native/components/ComponentPageTest.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Font.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace {

// Global because the engine creates the probe itself, so the test has no moment to hand it a list.
// Cleared before each step, so that an expectation covers that step alone.
std::vector<std::string> g_hooks;

// A view component that writes down each hook the engine calls.
class HookProbeComponent : public QNTViewComponent {
public:
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override
    {
        QNTViewComponent::setupWithAttributes(attributes, context);
        g_hooks.push_back("setup");
    }
    void loadView() override
    {
        // Noted before the base call, so a hook run from inside the base's loadView would stand
        // after it in the list; the other hooks that call the base note themselves afterwards.
        g_hooks.push_back("loadView");
        QNTViewComponent::loadView();
    }
    void loadContentView() override { g_hooks.push_back("loadContentView"); }
    void viewDidLoad() override
    {
        QNTViewComponent::viewDidLoad();
        g_hooks.push_back("viewDidLoad");
    }
    void setStyle(const QNTStyleDictionary& style) override
    {
        QNTViewComponent::setStyle(style);
        g_hooks.push_back("setStyle");
    }
    void addEvent(const std::string& name) override { g_hooks.push_back("addEvent " + name); }
    void setAttribute(const base::Value& changed) override
    {
        QNTViewComponent::setAttribute(changed);
        // Joins the changed keys with commas, in the order the value iterates them. The script
        // gives id, title, style, and the expected text is id,style,title: the order is the
        // value's own, by name, not the script's.
        std::string keys;
        for (const auto& [key, value] : changed.items())
            keys += (keys.empty() ? "" : ",") + key;
        g_hooks.push_back("setAttribute " + keys);
    }
    void viewDidLayoutSubviews() override
    {
        QNTViewComponent::viewDidLayoutSubviews();
        g_hooks.push_back("viewDidLayoutSubviews");
    }
    void dispose() override { g_hooks.push_back("dispose"); }
};

XQ_REGISTER_CLASS(HookProbeComponent, QNTViewComponent)
{
}

QNT_REGISTER_COMPONENT("hook-probe", HookProbeComponent);

// A native module that offers itself as a tag.
class TagProbeModule : public XQModule { };

XQ_REGISTER_CLASS(TagProbeModule, XQModule)
{
}

// The same macro with a module class: the tag then makes a QNTUIModuleComponent that knows this
// class, not a component of the class itself.
QNT_REGISTER_COMPONENT("mo-tag-probe", TagProbeModule);

} // namespace

using BasicComponentsTest = xqtest::ComponentPageTest;

TEST_F(BasicComponentsTest, HooksRunInTheOrderOfAComponentsLife)
{
    g_hooks.clear();
    loadBody(R"(
        var probe = document.createElement('hook-probe', { id: 'p', title: 'a', style: 'height: 40px' });
        probe.setAttribute('title', 'b');
        probe.addEventListener('click', function () {});
        body.appendChild(probe);
        els.probe = probe;)");
    // The script sets the title twice, a and then b, yet setAttribute comes once, with all the
    // keys and the last value. Style is handed over before the event, the event before the
    // attributes, and the layout hook comes last.
    std::vector<std::string> expected = { "setup", "loadView", "loadContentView", "viewDidLoad", "setStyle",
        "addEvent click", "setAttribute id,style,title", "viewDidLayoutSubviews" };
    EXPECT_EQ(g_hooks, expected);
    EXPECT_EQ(component("p")->attributes()["title"], "b");

    g_hooks.clear();
    // On a live element a change carries just the changed key, and a new title brings no setStyle
    // or layout call here.
    eval("els.probe.setAttribute('title', 'c')");
    EXPECT_EQ(g_hooks, std::vector<std::string> { "setAttribute title" });

    g_hooks.clear();
    eval("els.probe.destroy()");
    EXPECT_EQ(g_hooks, std::vector<std::string> { "dispose" });
}

TEST_F(BasicComponentsTest, TagsAndTheClassesTheyMake)
{
    loadBody(R"(
        ['view', 'div', 'text', 'span', 'safe-area', 'section'].forEach(function (tag) {
            body.appendChild(document.createElement(tag, { id: tag }));
        });)");
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTBodyComponent>(m_page->componentManager()->rootComponent()));
    for (const char* tag : { "view", "div", "section" })
        EXPECT_TRUE(std::dynamic_pointer_cast<QNTViewComponent>(component(tag))) << tag;
    for (const char* tag : { "text", "span" })
        EXPECT_TRUE(std::dynamic_pointer_cast<QNTTextComponent>(component(tag))) << tag;
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTSafeAreaComponent>(component("safe-area")));
}

// The tag of a module makes the module host component, which knows the module's class and
// lays out like any element.
TEST_F(BasicComponentsTest, AModuleTagMakesItsHostComponent)
{
    loadBody(R"(
        els.host = document.createElement('mo-tag-probe', { id: 'host', style: 'width: 120px; height: 40px' });
        body.appendChild(els.host);)");
    auto host = std::dynamic_pointer_cast<QNTUIModuleComponent>(component("host"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->moduleClass());
    EXPECT_EQ(host->moduleClass()->name(), "TagProbeModule");
    EXPECT_EQ(host->calculatedFrame().size, ui::Size(120, 40));
    EXPECT_EQ(host->view()->superview(), body()->view());
    EXPECT_EQ(eval("els.host.destroy(); 'gone'"), "gone");
    EXPECT_FALSE(component("host"));
}

TEST_F(BasicComponentsTest, BlurStyleMakesOneEffectViewBelowTheChildren)
{
    loadBody(R"(
        var box = document.createElement('view', { id: 'box', style: 'width: 100px; height: 80px' });
        box.appendChild(document.createElement('view', { style: 'height: 10px' }));
        body.appendChild(box);
        els.box = box;)");
    auto box = std::dynamic_pointer_cast<QNTViewComponent>(component("box"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->effectView());
    eval("els.box.setAttribute('blur-style', 'Dark')"); // case-sensitive: ignored
    EXPECT_FALSE(box->effectView());
    eval("els.box.setAttribute('blur-style', 'dark')");
    ASSERT_TRUE(box->effectView());
    // Kept to compare with the view after the next change: a new style has to alter the effect of
    // the existing view, not stack a second one.
    auto effect = box->effectView();
    eval("els.box.setAttribute('blur-style', 'prominent')");
    EXPECT_EQ(box->effectView(), effect);
    EXPECT_EQ(effect->effect(), ui::BlurEffectStyle::Prominent);
    // The first subview is the one drawn lowest, so the blur lies behind the child.
    EXPECT_EQ(box->view()->subviews().front(), effect);
    EXPECT_EQ(effect->frame(), ui::Rect(0, 0, 100, 80));
}

TEST_F(BasicComponentsTest, TextMeasuresUnlessBothDimensionsAreFixed)
{
    // flex-start keeps the row from stretching the free text to the height of its 30-point
    // neighbour, so its height is its own measure.
    loadBody(R"(
        var row = document.createElement('view', { style: 'flex-direction: row; align-items: flex-start' });
        var free = document.createElement('text', { id: 'free', text: 'Hi', style: 'font-size: 20px' });
        var fixed = document.createElement('text', { id: 'fixed', text: 'Hi', style: 'width: 50px; height: 30px' });
        row.appendChild(free);
        row.appendChild(fixed);
        body.appendChild(row);
        els.free = free; els.fixed = fixed;)");
    auto free = std::dynamic_pointer_cast<QNTTextComponent>(component("free"));
    ASSERT_TRUE(free);
    double shortWidth = free->calculatedFrame().size.width;
    EXPECT_GT(shortWidth, 0);
    EXPECT_GT(free->calculatedFrame().size.height, 0);
    EXPECT_EQ(free->label()->text(), "Hi");
    EXPECT_EQ(free->contentView(), free->label());

    eval("els.free.setAttribute('text', 'Hello there, a longer line')");
    // The same longer text goes into both elements in turn: the free one grows past shortWidth,
    // the one with width and height set stays at 50 x 30.
    frame();
    EXPECT_GT(free->calculatedFrame().size.width, shortWidth);
    EXPECT_EQ(free->label()->frame().size, free->calculatedFrame().size);

    eval("els.fixed.setAttribute('text', 'Hello there, a longer line')");
    frame();
    EXPECT_EQ(component("fixed")->calculatedFrame().size, ui::Size(50, 30));
    EXPECT_NEAR(*free->baseline(), free->label()->textAttribute().font()->ascender(), 1e-9);
}

TEST_F(BasicComponentsTest, UserSelectTextListensForLongPresses)
{
    loadBody(R"(
        body.appendChild(document.createElement('text', { id: 't', text: 'copy me', style: 'user-select: text' }));
        body.appendChild(document.createElement('text', { id: 'u', text: 'not me' }));)");
    auto selectable = std::dynamic_pointer_cast<QNTTextComponent>(component("t"));
    auto plain = std::dynamic_pointer_cast<QNTTextComponent>(component("u"));
    EXPECT_TRUE(selectable->userSelectEnabled());
    EXPECT_TRUE(selectable->label()->isUserInteractionEnabled());
    const auto& events = selectable->events();
    // The script adds no listener; user-select alone puts longpress among the events, as the empty
    // list of the plain text confirms.
    EXPECT_NE(std::find(events.begin(), events.end(), "longpress"), events.end());
    EXPECT_FALSE(plain->userSelectEnabled());
    EXPECT_TRUE(plain->events().empty());
}

// The engine's label takes the text properties of the style, so they reach the drawn text.
TEST_F(BasicComponentsTest, TextStylesReachTheEnginesLabel)
{
    loadBody(R"(
        body.appendChild(document.createElement('text', { id: 'plain', text: 'Hi' }));
        body.appendChild(document.createElement('text', { id: 'styled', text: 'Hi',
            style: 'line-height: 40px; text-align: center; font-size: 24px; text-decoration: underline; '
                + 'text-shadow: 1px 2px red; color: #00ff00' }));)");
    auto plain = std::dynamic_pointer_cast<QNTTextComponent>(component("plain"));
    auto styled = std::dynamic_pointer_cast<QNTTextComponent>(component("styled"));
    ASSERT_TRUE(plain && styled);
    const QNTTextAttribute& attribute = styled->label()->textAttribute();
    const ui::Font& font = *attribute.font();
    // The label keeps the extra space rather than the line height: a font whose own lines are 28
    // high would give a spacing of 12 for the 40 asked for.
    EXPECT_NEAR(attribute.lineSpacing(), 40 - font.lineHeight(), 1e-9);
    EXPECT_EQ(attribute.textAlignment(), ui::TextAlignment::center);
    EXPECT_TRUE(attribute.underline());
    ASSERT_TRUE(attribute.shadow());
    EXPECT_EQ(attribute.shadow()->offset, ui::Size(1, 2));
    EXPECT_EQ(attribute.shadow()->color, ui::Color(1, 0, 0));
    EXPECT_EQ(styled->label()->textColor(), ui::Color(0, 1, 0));
    // One line with a 40-point line height is laid out 40 high, the plain one at its font's height.
    EXPECT_EQ(styled->calculatedFrame().size.height, 40);
    EXPECT_LT(plain->calculatedFrame().size.height, 40);
    EXPECT_GT(plain->calculatedFrame().size.height, 0);

    std::string path = std::string(XQ_BINARY_DIR) + "/native-text-styles.png";
    EXPECT_TRUE(ui::Renderer::writePNG(*m_page->pageView(), path, 2)) << path;
}

// A long press on a selectable text shows the copy menu over it, drawn in the window; its Copy
// puts the whole text on the pasteboard. A second long press while the menu shows adds none;
// "none" set later offers nothing although the long press still reaches the script.
TEST_F(BasicComponentsTest, ALongPressOnSelectableTextShowsTheCopyMenu)
{
    auto& clipboard = device::SimulatedDevice::shared().clipboard();
    // Works on the simulated device's own clipboard instead of the system's, and empties it, so
    // that the later check for no text means nothing was copied here.
    clipboard.setUsesSystemClipboard(false);
    clipboard.reset();
    loadBody(R"(
        els.t = watch(document.createElement('text', { id: 't', text: 'copy me',
            style: 'user-select: text; width: 200px; height: 40px; margin-top: 120px; font-size: 20px' }),
            ['longpress']);
        els.u = document.createElement('text', { id: 'u', text: 'not me', style: 'width: 200px; height: 40px' });
        body.appendChild(els.t);
        body.appendChild(els.u);)");
    // Touches are sent to the window and the menu is drawn in it, so the page has to hang in a
    // visible window and be laid out before the centres are taken.
    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->setBackgroundColor(ui::Color::white());
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    frame();
    ui::TouchScript touches(window);
    ui::Point onSelectable = ui::TouchScript::centerOf(*component("t")->view());
    ui::Point onPlain = ui::TouchScript::centerOf(*component("u")->view());

    touches.down(onPlain).wait(0.6).up();
    EXPECT_FALSE(QNTCopyMenu::isVisible());
    // The two waits lie on either side of the long-press time: 0.3 seconds is too short and 0.6 is
    // enough.
    touches.down(onSelectable).wait(0.3).up();
    EXPECT_FALSE(QNTCopyMenu::isVisible()) << "a tap is no long press";
    touches.down(onSelectable).wait(0.6).up();
    auto menu = QNTCopyMenu::shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titles(), std::vector<std::string> { "Copy" });
    EXPECT_EQ(menu->superview().get(), window.get()) << "drawn in the window";
    EXPECT_FALSE(clipboard.text()) << "nothing is copied before Copy is chosen";
    // One event out of three presses, since the short one and the one on the plain text add none.
    // The point is the text's centre in the page: x is 200 / 2, y is the 120 margin plus 40 / 2.
    EXPECT_EQ(events(), R"([["t","longpress",{"x":100,"y":140}]])");
    // Over the text: above it, centred on it.
    ui::Rect textFrame
        = component("t")->view()->convertRectToView(component("t")->view()->bounds(), window.get());
    // Both rectangles are in window coordinates after the conversion above; y grows downwards, so
    // a bottom edge at or above the text's top means no overlap.
    EXPECT_LE(menu->frame().maxY(), textFrame.y());
    EXPECT_NEAR(menu->frame().midX(), textFrame.midX(), 1);
    auto picture = ui::Renderer::render(*window, 2);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(ui::Renderer::writePNG(picture, "/tmp/files68_copymenu.png"));
    // The bar is drawn dark over the white page.
    ui::PixelRGBA inBar = picture->pixel(
        static_cast<int>(menu->frame().x() * 2 + 4), static_cast<int>(menu->frame().midY() * 2));
    // White would sum to 765, so a sum below 360, under 120 a channel on average, shows the dark
    // bar. The sample is taken at twice the point position because the picture has two pixels to
    // the point.
    EXPECT_LT(inBar.r + inBar.g + inBar.b, 3 * 120);

    touches.down(onSelectable).wait(0.6).up();
    EXPECT_EQ(QNTCopyMenu::shownMenu(), menu) << "one menu at a time";
    touches.tap(ui::Point { menu->frame().midX(), menu->frame().midY() });
    EXPECT_EQ(clipboard.text(), "copy me");
    EXPECT_FALSE(QNTCopyMenu::isVisible());
    EXPECT_FALSE(menu->superview());

    clearEvents();
    clipboard.reset();
    eval("els.t.setAttribute('style', 'user-select: none; width: 200px; height: 40px')");
    frame();
    // The new style has no margin-top, so the text may have moved and its centre is taken again
    // after the layout.
    onSelectable = ui::TouchScript::centerOf(*component("t")->view());
    touches.down(onSelectable).wait(0.6).up();
    EXPECT_FALSE(QNTCopyMenu::isVisible());
    EXPECT_FALSE(clipboard.text());
    EXPECT_NE(events().find("longpress"), std::string::npos);
    // The simulated device is shared, so the text is dropped and the system clipboard put back for
    // the tests after this one.
    clipboard.reset();
    clipboard.setUsesSystemClipboard(true);
}

TEST_F(BasicComponentsTest, ABodyTallerThanThePageScrolls)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 1500px' });
        body.appendChild(document.createElement('view', { style: 'height: 100px' }));
        document.contentLoaded();
    });)");
    EXPECT_EQ(m_page->scrollView()->contentSize(), ui::Size(375, 1500));
}

TEST_F(BasicComponentsTest, AShortBodyLeavesTheContentThePageSize)
{
    // The body gets no height and holds a 100-point child, yet the content is 600 high: a short
    // body does not shrink it below the page's own height.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px' });
        body.appendChild(document.createElement('view', { style: 'height: 100px' }));
        document.contentLoaded();
    });)");
    EXPECT_EQ(m_page->scrollView()->contentSize(), ui::Size(375, 600));
}

// Swaps the profile of the shared main screen, so that it is in place before the test makes its
// window and page. On the way out the window goes first, while its profile still stands, and then
// the screen is reset.
class SafeAreaTest : public BasicComponentsTest {
protected:
    SafeAreaTest() { ui::Screen::main().setProfile(*ui::DeviceProfile::named("phone-notch")); }
    ~SafeAreaTest() override
    {
        m_window.reset();
        ui::Screen::main().resetProfile();
    }
    std::shared_ptr<ui::Window> m_window;
};

TEST_F(SafeAreaTest, PaddingFollowsTheNotch)
{
    m_window = std::make_shared<ui::Window>();
    m_window->makeKeyAndVisible();
    makePage();
    m_page->pageView()->setFrame(m_window->bounds());
    m_window->addSubview(m_page->pageView());
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 812px' });
        var safe = document.createElement('safe-area', { id: 'safe', style: 'flex: 1' });
        safe.appendChild(document.createElement('view', { id: 'inside', style: 'height: 20px' }));
        body.appendChild(safe);
        document.contentLoaded();
    });)");
    frame();
    auto safe = component("safe");
    ASSERT_TRUE(safe);
    EXPECT_EQ(safe->flexLayout().padding(YGEdgeTop).value, 44);
    EXPECT_EQ(safe->flexLayout().padding(YGEdgeBottom).value, 34);
    EXPECT_EQ(component("inside")->calculatedFrame(), ui::Rect(0, 44, 375, 20));
    // The insets are padding inside the element: its height stays 812, of which 812 - 44 - 34 =
    // 734 is left for children, and the first child starts at 44.
    EXPECT_EQ(safe->calculatedFrame().size.height, 812);

    // The same insets again mark nothing dirty.
    std::static_pointer_cast<QNTSafeAreaComponent>(safe)->viewDidLayoutSubviews();
    // This hook runs after a layout, so if unchanged insets asked for another one, layout would go
    // on without end.
    EXPECT_FALSE(safe->needsLayout());
}
