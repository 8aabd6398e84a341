/*
 * Drives a dialog element from page script and checks what ends up in the window: where the dialog
 * sits, what lies beneath it, which taps it takes and which events the page hears. The fixture
 * builds a 375 x 600 key window holding a page with a grey view and a dialog not yet shown. Tests
 * then call show, showModal or close, or set "open", and run a frame or advance the test clock
 * before reading the native views. Events are compared as JSON triples of element id, event name
 * and detail. Table tests rebuild page and window per case.
 */
#include "native/components/basic/QNTDialogComponent.h"
#include "native/core/QNTComponentManager.h"
#include "tests/native/components/ComponentPageTest.h"

#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <string>

namespace {

// Dialogs of a native page shown in the application's key window, the page below them.
class DialogComponentTest : public xqtest::ComponentPageTest {
protected:
    ~DialogComponentTest() override
    {
        // The page is released while the window that holds its view still exists, and the window
        // is hidden before its own release. A test that ended a loop with its own resets arrives
        // here with a null window, hence the check.
        m_page.reset();
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
    }
    // A page with a grey "under" view (a click listener, at the page's bottom) and the dialog
    // "d" (listening to "close" and "cancel") holding a 200 x 100 white box; `dialogStyle` and
    // `dialogAttributes` (a script object's members) go to the dialog.
    void loadDialogPage(const std::string& dialogStyle = "", const std::string& dialogAttributes = "")
    {
        // The page must exist before its view can be added to the window below, and the window is
        // key before any script runs, because dialogs are shown in the key window.
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody(R"(
            els.under = watch(document.createElement('view', { id: 'under',
                style: 'position: absolute; left: 0; top: 500px; width: 375px; height: 100px; background-color: #808080' }),
                ['click']);
            body.appendChild(els.under);
            els.d = watch(document.createElement('dialog', { id: 'd', style: ')"
            + dialogStyle + "'" + (dialogAttributes.empty() ? "" : ", " + dialogAttributes) + R"( }),
                ['close', 'cancel']);
            els.box = document.createElement('view', { id: 'box',
                style: 'width: 200px; height: 100px; background-color: #ffffff' });
            els.d.appendChild(els.box);
            body.appendChild(els.d);)",
            "width: 375px; height: 600px; background-color: #0000ff");
        frame();
    }
    std::shared_ptr<QNTDialogComponent> dialog()
    {
        // Yields null if "d" is some other kind of component. The helpers below dereference the
        // result unchecked, so they need a page made by loadDialogPage().
        return std::dynamic_pointer_cast<QNTDialogComponent>(component("d"));
    }
    // Being shown means sitting directly in the window. isViewLoaded() is asked first, so view()
    // is not reached for a dialog that has not loaded one.
    bool shown() { return dialog()->isViewLoaded() && dialog()->view()->superview() == m_window; }
    ui::Rect dialogFrame() { return dialog()->view()->frame(); }
    void tap(const ui::Point& point)
    {
        // The half second after the tap gives gesture handling time to finish, and the frame then
        // lets the page's reaction reach the views.
        ui::TouchScript(m_window).tap(point).wait(0.5);
        frame();
    }

    std::shared_ptr<ui::Window> m_window;
};

TEST_F(DialogComponentTest, ShowModalCentresTheDialogOverAFullWindowBackdrop)
{
    loadDialogPage();
    EXPECT_FALSE(shown()) << "hidden until shown";
    eval("els.d.call('showModal')");
    frame();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(dialog()->isModal());
    // Centred both ways: (375 - 200) / 2 = 87.5 across and (600 - 100) / 2 = 250 down.
    EXPECT_EQ(dialogFrame(), ui::Rect(87.5, 250, 200, 100));

    auto backdrop = dialog()->backdrop();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->view()->superview(), m_window);
    EXPECT_EQ(backdrop->view()->frame(), ui::Rect(0, 0, 375, 600));
    // The back view lies lowest, then the backdrop, then the dialog; the page is below them all.
    const auto& stack = m_window->subviews();
    // The four are the page's view, added by loadDialogPage() and therefore at index 0, followed
    // by the three that a modal show adds.
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack[1], dialog()->backView());
    EXPECT_EQ(stack[2], backdrop->view());
    EXPECT_EQ(stack[3], dialog()->view());
    EXPECT_FALSE(dialog()->backView()->isUserInteractionEnabled());

    // The default sheet's backdrop (black at 0.4) dims the page; the dialog's box is not dimmed.
    auto image = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(image);
    // The point lies outside the dialog, so the blue page shows through black at 0.4: 255 x 0.6 =
    // 153, which is 99 in hex. The second point, (187, 300), falls inside the white box.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 20, 20), "#000099", 2))
        << xqtest::colourAt(*image, 20, 20);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 187, 300), "#ffffff", 2))
        << xqtest::colourAt(*image, 187, 300);

    // Showing again adds nothing.
    eval("els.d.call('showModal')");
    frame();
    EXPECT_EQ(m_window->subviews().size(), 4u);
    EXPECT_EQ(events(), "[]");
}

// The page's rules for the backdrop pseudo-element of the dialog's class win over the default sheet's.
TEST_F(DialogComponentTest, ThePagesBackdropRulesStyleTheBackdrop)
{
    loadDialogPage("", "class: 'sheet'");
    // The rule is added after the page is built but before the first show, so the backdrop has to
    // pick it up when it is shown.
    eval("document.addStyleSheet('.sheet::backdrop { background-color: #ff0000; opacity: 0.5 }')");
    eval("els.d.call('showModal')");
    frame();
    auto image = ui::Renderer::render(*m_window, 1);
    ASSERT_TRUE(image);
    // Red at half opacity over the blue page gives about 127.5 in both channels, hence #800080
    // with a tolerance of 2 for rounding.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 20, 20), "#800080", 2))
        << xqtest::colourAt(*image, 20, 20);
}

TEST_F(DialogComponentTest, ShowCentresHorizontallyAndKeepsTheLaidOutTop)
{
    loadDialogPage("margin-top: 40px");
    eval("els.d.call('show')");
    frame();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(dialog()->isModal());
    // Only the horizontal position is centred here. The top is the 40 of the margin, where a modal
    // show of the same box without a margin gives 250.
    EXPECT_EQ(dialogFrame(), ui::Rect(87.5, 40, 200, 100));
    EXPECT_FALSE(dialog()->backdrop()) << "no backdrop without a modal show";
}

TEST_F(DialogComponentTest, TheStyleWidthSizesTheDialog)
{
    // Percentages count against the window's width of 375: 80% is 300, leaving (375 - 300) / 2 =
    // 37.5 on either side. Without a height the dialog takes the box's 100; with 200 the top
    // becomes (600 - 200) / 2 = 200.
    struct Case {
        const char* style;
        ui::Rect frame;
    } cases[] = {
        { "", ui::Rect(87.5, 250, 200, 100) },
        { "width: 80%", ui::Rect(37.5, 250, 300, 100) },
        { "width: 300px; height: 200px", ui::Rect(37.5, 200, 300, 200) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        loadDialogPage(c.style);
        eval("els.d.call('showModal')");
        frame();
        EXPECT_EQ(dialogFrame(), c.frame);
        // Same order as in the destructor: page first, then window. The next case builds a fresh
        // pair, so no dialog carries over.
        m_page.reset();
        m_window.reset();
    }
}

TEST_F(DialogComponentTest, ATapOnTheBackdropCancelsUnlessCancelableIsOff)
{
    // Both the text 'false' and the number 0 switch cancelling off. A cancelled dialog reports
    // "cancel" alone, without a "close".
    struct Case {
        const char* attributes;
        bool closes;
        const char* events;
    } cases[] = {
        { "", true, R"([["d","cancel",null]])" },
        { "cancelable: 'false'", false, "[]" },
        { "cancelable: 0", false, "[]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        loadDialogPage("", c.attributes);
        eval("els.d.call('showModal')");
        frame();
        ASSERT_TRUE(shown());
        // The dialog starts at x 87.5 and y 250, so this point hits the backdrop.
        tap({ 20, 20 });
        EXPECT_EQ(shown(), !c.closes);
        // The backdrop object outlives the closing and can still be asked for; what changes is
        // whether its view has a superview. Dialog and backdrop must leave together or stay
        // together.
        EXPECT_EQ(dialog()->backdrop()->view()->superview() == nullptr, c.closes);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "");
        m_page.reset();
        m_window.reset();
    }
}

TEST_F(DialogComponentTest, WithoutModalATapOutsideReachesThePageBelow)
{
    loadDialogPage();
    eval("els.d.call('show')");
    frame();
    ASSERT_TRUE(shown());
    // Shown without a margin, the dialog covers y 0 to 100, so y 550 falls on the grey view
    // spanning 500 to 600. The click reports 550, the position on the page, and not 50, the offset
    // within the view.
    tap({ 187, 550 });
    EXPECT_EQ(events(), R"([["under","click",{"x":187,"y":550}]])");
    EXPECT_TRUE(shown());

    // Modal, the backdrop takes the same tap.
    clearEvents();
    // The close ends the non-modal show and fires the first event expected below. The tap then
    // adds "cancel" and no click from the grey view.
    eval("els.d.call('close'); els.d.call('showModal')");
    frame();
    tap({ 187, 550 });
    EXPECT_EQ(events(), R"([["d","close",null],["d","cancel",null]])");
}

TEST_F(DialogComponentTest, CloseStoresTheReturnValueAndAlwaysFiresClose)
{
    loadDialogPage();
    eval("els.d.call('close')");
    EXPECT_EQ(events(), R"([["d","close",null]])") << "also when never shown";
    EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "");

    clearEvents();
    eval("els.d.call('showModal')");
    frame();
    eval("els.d.call('close', 'ok')");
    EXPECT_FALSE(shown());
    // Closing takes all three views out of the window, including the back view that lies under the
    // backdrop.
    EXPECT_EQ(dialog()->backdrop()->view()->superview(), nullptr);
    EXPECT_EQ(dialog()->backView()->superview(), nullptr);
    EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "ok");
    // A close without an argument keeps the stored value, so "ok" survives, and it still fires
    // "close" although the dialog is already hidden.
    eval("els.d.call('close')");
    EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "ok");
    EXPECT_EQ(events(), R"([["d","close",null],["d","close",null]])");

    // The page writes the property; a number reads as its text.
    eval("els.d.setAttribute('returnValue', 'mine')");
    EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "mine");
    eval("els.d.call('close', 7)");
    EXPECT_EQ(eval("els.d.getAttribute('returnValue')").get<std::string>(), "7");
    // This attribute describes what script may use on the element: three methods and one writable
    // property. Adding a method or property to the dialog changes this value.
    EXPECT_EQ(eval("els.d.getAttribute('bridge-object')"),
        base::Value::parse(R"({"methods":[{"name":"show"},{"name":"showModal"},{"name":"close"}],)"
                           R"("attrs":[{"name":"returnValue","writable":true}]})"));
}

TEST_F(DialogComponentTest, OpenShowsHalfASecondLaterAndFalseClosesAtOnce)
{
    loadDialogPage();
    eval("els.d.setAttribute('open', 'true')");
    // The two steps bracket the half-second delay: nothing at 0.4, shown by 0.6. No frame() is
    // run, so advancing the clock alone has to bring the dialog up in its final place.
    m_clock.advance(0.4);
    EXPECT_FALSE(shown());
    m_clock.advance(0.2);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(dialog()->isModal());
    EXPECT_EQ(dialogFrame(), ui::Rect(87.5, 0, 200, 100));

    // Closing does not wait for the clock, unlike opening; the check follows directly.
    eval("els.d.setAttribute('open', 'false')");
    EXPECT_FALSE(shown());
    EXPECT_EQ(events(), R"([["d","close",null]])");
}

// What undoes an "open" cancels its pending show, and the first show's load does not act on the
// same "open" again: in any order of the page's calls the dialog ends as the last call left it,
// with one "close" per close.
TEST_F(DialogComponentTest, AnOpenUndoneBeforeOrAfterItsShowStaysUndone)
{
    // With `after` at 0 the second half runs while the show is still pending; with 0.6 it runs
    // once the half-second delay has passed. An empty `then` means there is no second half.
    struct DialogOrder {
        const char* name;
        const char* calls;
        double after; // seconds run before the second half of the calls
        const char* then;
        bool shown;
        const char* events;
    } orders[] = {
        { "open then not open at once",
            "els.d.setAttribute('open', 'true'); els.d.setAttribute('open', 'false')", 0, "", false,
            R"([["d","close",null]])" },
        { "open then close at once", "els.d.setAttribute('open', 'true')", 0, "els.d.call('close')", false,
            R"([["d","close",null]])" },
        { "close just after the show", "els.d.setAttribute('open', 'true')", 0.6, "els.d.call('close')",
            false, R"([["d","close",null]])" },
        { "not open just after the show", "els.d.setAttribute('open', 'true')", 0.6,
            "els.d.setAttribute('open', 'false')", false, R"([["d","close",null]])" },
        { "open twice", "els.d.setAttribute('open', 'true'); els.d.setAttribute('open', 'true')", 0.6, "",
            true, "[]" },
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        loadDialogPage();
        // The trailing 0 gives the script a plain number as its result, whatever the last call
        // returned.
        eval(std::string(order.calls) + "; 0");
        m_clock.advance(order.after);
        if (*order.then)
            eval(std::string(order.then) + "; 0");
        // Two more seconds outlast the delay, so a show that was left pending by mistake would
        // come up here and fail the check.
        m_clock.advance(2);
        frame();
        EXPECT_EQ(shown(), order.shown);
        EXPECT_EQ(events(), order.events);
        m_page.reset();
        m_window.reset();
    }
}

// The creation attributes act when the first show loads the dialog: an "open" of false closes
// nothing of the show under way.
TEST_F(DialogComponentTest, ACreationOpenOfFalseDoesNotUndoTheFirstShow)
{
    loadDialogPage("", "open: 'false'");
    eval("els.d.call('showModal')");
    frame();
    EXPECT_TRUE(shown());
    EXPECT_EQ(dialog()->backdrop()->view()->superview(), m_window);
    EXPECT_EQ(dialog()->backView()->superview(), m_window);
    // The page's view plus the three of the modal show; a close triggered by the creation
    // attribute would have removed them.
    EXPECT_EQ(m_window->subviews().size(), 4u);
}

TEST_F(DialogComponentTest, ADialogDestroyedBeforeItsDelayedShowStaysHidden)
{
    loadDialogPage();
    eval("els.d.setAttribute('open', '')");
    // This reference keeps the component alive past destroy(), so its view can still be examined
    // once the delay has run out.
    auto kept = dialog();
    eval("els.d.destroy()");
    m_clock.advance(1);
    EXPECT_FALSE(kept->isViewLoaded() && kept->view()->superview());
    // The page's view is the one that remains.
    EXPECT_EQ(m_window->subviews().size(), 1u);
}

TEST_F(DialogComponentTest, TheBackdropAndDialogFollowTheWindowsSize)
{
    loadDialogPage();
    eval("els.d.call('showModal')");
    frame();
    // The window is resized while the dialog is up, with no new show. The centre is worked out
    // afresh: (600 - 200) / 2 = 200 and (375 - 100) / 2 = 137.5.
    m_window->setFrame(ui::Rect(0, 0, 600, 375));
    m_window->layoutIfNeeded();
    frame();
    EXPECT_EQ(dialog()->backView()->frame(), ui::Rect(0, 0, 600, 375));
    EXPECT_EQ(dialog()->backdrop()->view()->frame(), ui::Rect(0, 0, 600, 375));
    EXPECT_EQ(dialogFrame(), ui::Rect(200, 137.5, 200, 100));
}

TEST_F(DialogComponentTest, ADialogIsNeverShownInsideItsParent)
{
    loadDialogPage();
    // Script appended two children to the body, yet the native tree counts one, because the dialog
    // is kept out of its parent's subcomponents.
    EXPECT_TRUE(body()->subcomponents().size() == 1u) << "only the view below";
    EXPECT_FALSE(dialog()->supercomponent());
    eval("els.d.call('show')");
    frame();
    EXPECT_EQ(dialog()->view()->superview(), m_window);
    EXPECT_FALSE(dialog()->view()->isDescendantOf(m_page->pageView().get()));
}

} // namespace
