// The page container's keyboard, taps, long presses, scrolling flags and page metrics.

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewProtocol.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQLayerLayoutHook.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns touches, keyboard changes and scrolling into actions on the page container and mirrors
// some of that state into the page's script. setupInteraction creates the XQPageInteraction that
// recognisers and scroll view report to, and observes the keyboard and status bar notifications.
// m_keyboardDidShow, set and cleared by the keyboard handlers, steers taps, long presses and touch
// filtering; m_keyboardPlacement records where the content was last put for the keyboard, so that
// keepKeyboardPlacement can restore it. Taps and long presses go to the event listener first, and
// only then to keyboard dismissal or the exit sheet. Native pages branch off to m_nativeView.
constexpr double longPressDuration = 0.49;
// Compared with the truncated height: 44.6 becomes 44 and moves nothing, 45 does. The keyboard
// still counts as shown in both cases.
constexpr double ignoredKeyboardHeight = 44;

// Gives the fallback for a value that is no object, a missing key and an entry that is not a
// number, so callers can pass notification data and page answers without checking them first.
double numberOr(const base::Value& value, const char* key, double fallback)
{
    if (!value.is_object())
        return fallback;
    auto found = value.find(key);
    return found != value.end() && found->is_number() ? found->get<double>() : fallback;
}

} // namespace

// What the container hears of its recognisers and of its page's scroll view.
class XQPageInteraction final : public ui::GestureRecognizerDelegate, public ui::ScrollViewDelegate {
public:
    explicit XQPageInteraction(const std::shared_ptr<XQWebView>& page)
        : m_page(page)
    {
    }

    // Two taps go together; otherwise only g counts. A long press as g is accepted whatever o is,
    // while a tap as g with a long press as o is refused.
    bool gestureRecognizerShouldRecognizeSimultaneously(
        ui::GestureRecognizer& g, ui::GestureRecognizer& o) override
    {
        bool gTap = dynamic_cast<ui::TapGestureRecognizer*>(&g);
        bool oTap = dynamic_cast<ui::TapGestureRecognizer*>(&o);
        if (gTap && oTap)
            return true;
        // A long press on the WebKit engine recognises with everything.
        return dynamic_cast<ui::LongPressGestureRecognizer*>(&g) != nullptr;
    }

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override
    {
        auto page = m_page.lock();
        // With the container gone nothing is left to filter, so the touch is let through.
        return !page || page->shouldReceiveTouch(recognizer, touch.view().get());
    }

    void scrollViewWillBeginDragging(ui::ScrollView&) override
    {
        auto page = m_page.lock();
        // "drag" takes the keyboard down as soon as the page is dragged.
        if (page && page->isKeyboardShow() && page->keyboardDismissMode() == XQKeyboardDismissMode::OnDrag)
            ui::Keyboard::shared().dismiss();
    }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override
    {
        auto page = m_page.lock();
        // Comes before the tests below because they return early for the other dismiss modes, in
        // which the placement has to be kept too.
        if (page)
            page->keepKeyboardPlacement(scrollView);
        // "interactive": the keyboard follows a drag that moves the content down into it; here it
        // goes down once the drag has pulled the content down past the keyboard's top edge.
        if (!page || !page->isKeyboardShow() || !scrollView.isDragging()
            || page->keyboardDismissMode() != XQKeyboardDismissMode::Interactive)
            return;
        auto* window = page->window();
        if (!window)
            return;
        // Taken in the window's coordinates for comparison with the keyboard's frame: with the
        // keyboard's top at 500, a finger at 499 leaves it up and one at 500 takes it down.
        ui::Point finger = scrollView.panGestureRecognizer()->locationInView(window);
        if (finger.y >= ui::Keyboard::shared().frame().origin.y)
            ui::Keyboard::shared().dismiss();
    }
    // The scrolling flag is raised when a drag ends with momentum, not while the finger drags, and
    // is lowered when the movement ends. Testing the flag first spares the page a script when
    // nothing has changed.
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override
    {
        auto page = m_page.lock();
        if (!page)
            return;
        if (willDecelerate && !page->isScrolling()) {
            page->setIsScrolling(true);
            page->evalJs("kiv$bridge.isScrolling = true;");
        } else if (!willDecelerate && page->isScrolling()) {
            // Reached when a finger catches a page still moving from an earlier drag and then lets
            // go without momentum.
            page->setIsScrolling(false);
            page->evalJs("kiv$bridge.isScrolling = false;");
        }
    }
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override
    {
        auto page = m_page.lock();
        // With a finger down again the flag stays up, and the end of that drag can settle it.
        if (page && page->isScrolling() && !scrollView.isTracking()) {
            page->setIsScrolling(false);
            page->evalJs("kiv$bridge.isScrolling = false;");
        }
    }
    // The new scale is what tapGesture divides by. Clearing the keyboard flag stops
    // keyboardWillShow from moving a page the user has zoomed; the bootstrap of a new WebKit
    // document decides it afresh.
    void scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double scale) override
    {
        if (auto page = m_page.lock()) {
            page->setZoomScale(scale);
            page->setShouldHandleKeyboardEvent(false);
        }
    }

private:
    // Weak because the container owns this object through m_interaction; a shared pointer back
    // would keep both alive for ever.
    std::weak_ptr<XQWebView> m_page;
};

base::HookPoint<void(XQWebView&)>& XQWebView::exitActionSheetPresenter()
{
    // Constructed on first use, so a presenter can be installed from another static initialiser
    // whatever the order in which they run.
    static base::HookPoint<void(XQWebView&)> hook("XQWebView.exitActionSheetPresenter");
    return hook;
}

void XQWebView::setupInteraction()
{
    XQLayerLayoutHook::install();
    auto self = sharedAs<XQWebView>();
    // Has to exist before any recogniser is made, since the tap below and the long press in
    // addLongpressGesture take it as their delegate.
    m_interaction = std::make_shared<XQPageInteraction>(self);
    std::weak_ptr<XQWebView> weakSelf = self;
    if (auto scroll = scrollView()) {
        auto tap = ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer& recognizer) {
            if (auto strong = weakSelf.lock())
                strong->tapGesture(recognizer);
        });
        // Lets the page keep receiving the touches of a recognised tap, so its own links and click
        // handlers go on working.
        tap->setCancelsTouchesInView(false);
        tap->setDelegate(m_interaction);
        scroll->addGestureRecognizer(tap);
        m_tapGesture = tap;
        // Joins the proxy's delegates instead of replacing the scroll view's own delegate.
        if (m_scrollViewDelegateProxy) {
            m_scrollViewDelegateProxy->addDelegate(m_interaction);
            m_scrollViewDelegateProxy->setSupportHandler(self);
        }
    }
    auto& center = base::NotificationCenter::defaultCenter();
    // Here this only names the observer; the handlers reach the container through the weak pointer
    // and do nothing once it is gone.
    center.addObserver(this, ui::KeyboardWillShowNotification, [weakSelf](const base::Notification& note) {
        if (auto strong = weakSelf.lock())
            strong->keyboardWillShow(note.userInfo());
    });
    center.addObserver(this, ui::KeyboardWillHideNotification, [weakSelf](const base::Notification& note) {
        if (auto strong = weakSelf.lock())
            strong->keyboardWillHide(note.userInfo());
    });
    center.addObserver(this, XQStatusBarHiddenDidChangeNotification, [weakSelf](const base::Notification&) {
        if (auto strong = weakSelf.lock())
            strong->fullScreenDidChange(ui::Application::shared().isStatusBarHidden());
    });
    // The preference defaults to true, so pages of a widget other than the main one get the long
    // press unless it is switched off. Pages without a widget get none.
    auto pageWidget = widget();
    if (pageWidget && !pageWidget->isMainWidget()
        && boolValueForKey(pageWidget->preference(), "longPressToExit", true))
        addLongpressGesture();
}

void XQWebView::addLongpressGesture()
{
    // One recogniser at most: a second call changes nothing.
    if (m_longGesture || !m_webView)
        return;
    auto view = m_webView->pageView();
    if (!view)
        return;
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    auto press
        = ui::LongPressGestureRecognizer::create([weakSelf](ui::LongPressGestureRecognizer& recognizer) {
              if (auto strong = weakSelf.lock())
                  strong->longGesture(recognizer);
          });
    press->setMinimumPressDuration(longPressDuration);
    press->setDelegate(m_interaction);
    // Added while the keyboard is up, it starts disabled, and keyboardWillHide enables it.
    press->setEnabled(!m_keyboardDidShow);
    view->addGestureRecognizer(press);
    m_longGesture = press;
}

// Finds the scroll offset that centres the element between the container's top and the keyboard.
// Take a window 800 high, a keyboard of 300, a container at 100, offset 0, y 600 and h 40. The
// element's bottom is at 740 in the window and centring is 180, so the target is 740 + 300 - 800 +
// 180 = 420. That puts the element at 280 to 320, the middle of the visible 100 to 500.
double XQWebView::keyboardOffsetForElement(double y, double h, double keyboardHeight) const
{
    auto scroll = scrollView();
    auto* win = window();
    if (!scroll || !win)
        return 0;
    double offset = scroll->contentOffset().y;
    double bottom = convertPointToView(ui::Point { 0, y + h - offset }, nullptr).y;
    double top = frame().origin.y;
    if (auto parent = superview())
        top = parent->convertPointToView(ui::Point { 0, top }, nullptr).y;
    double height = std::trunc(win->bounds().size.height);
    double centring = std::trunc((height - top - keyboardHeight - h) * 0.5);
    double target = offset + bottom + keyboardHeight - height + centring;
    // An element near the top would need the content pulled below its start: in the same layout, y
    // 20 gives -160, which becomes 0.
    if (target < 0)
        return 0;
    // The furthest scroll position, extended by the keyboard's height so that the end of the page
    // can rise above it.
    double limit = scroll->contentSize().height - scroll->bounds().size.height + keyboardHeight;
    // Within the limit, y caps the target so that a tall element keeps its top in view: with h 500
    // in the same layout the target is 650, but 600 is returned.
    return target > limit ? limit : std::min(target, y);
}

void XQWebView::keyboardWillShow(const base::Value& userInfo)
{
    // The notification goes to each observing container; one that is not in a window leaves its
    // state alone.
    if (!window())
        return;
    // Set before the early returns below, because taps and touch filtering rely on it even when
    // the content is not moved.
    m_keyboardDidShow = true;
    if (m_longGesture)
        m_longGesture->setEnabled(false);
    // Needs a name of its own: end is a reference that may bind to it, so it has to live as long.
    // The height then reads as 0.
    const base::Value empty = base::Value::object();
    const base::Value& end = userInfo.is_object() && userInfo.contains(ui::KeyboardFrameEndUserInfoKey)
        ? userInfo[ui::KeyboardFrameEndUserInfoKey]
        : empty;
    double keyboard = std::trunc(numberOr(end, "height", 0));
    if (keyboard == ignoredKeyboardHeight || !m_autoMoveContentWhenKeyboardShow
        || !m_shouldHandleKeyboardEvent)
        return;
    // A native page's root scroll view moves the focused input itself.
    if (m_useNativeView && m_nativeView && m_nativeView->scrollViewKeyboardWillShow(userInfo))
        return;
    double duration = numberOr(userInfo, ui::KeyboardAnimationDurationUserInfoKey, 0.25);
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    // The page answers later with JSON text holding the focused element's y and h, so height and
    // duration are captured by value. An empty or unusable answer leaves the content where it is.
    evaluateJavaScript("kiv$bridge.getActiveElementFrame();",
        [weakSelf, keyboard, duration](const base::Value& answer, const std::optional<web::WebError>&) {
            auto strong = weakSelf.lock();
            if (!strong || !answer.is_string() || answer.get<std::string>().empty())
                return;
            base::Value frame = base::parseJSON(answer.get<std::string>());
            if (!frame.is_object() || !frame.contains("y") || !frame.contains("h"))
                return;
            auto scroll = strong->scrollView();
            if (!scroll)
                return;
            double target = strong->keyboardOffsetForElement(
                numberOr(frame, "y", 0), numberOr(frame, "h", 0), keyboard);
            double x = scroll->contentOffset().x;
            // Cleared before the move and set after it, so that scroll reports raised by the move
            // itself are not taken for a foreign scroll in keepKeyboardPlacement.
            strong->m_keyboardPlacement.reset();
            ui::View::animate(duration, [&] { scroll->setContentOffset(ui::Point { x, target }); });
            strong->m_keyboardPlacement = std::make_pair(target, base::RunLoop::main().now());
        });
}

void XQWebView::keepKeyboardPlacement(ui::ScrollView& scrollView)
{
    // How long after the placing a scroll of the page's own is taken for WebKit's late reveal.
    constexpr double placementHold = 1.0;
    // Scrolling by finger or momentum is the user's and is not corrected; the placement stays on
    // record meanwhile.
    if (!m_keyboardPlacement || scrollView.isTracking() || scrollView.isDragging() || scrollView.isDecelerating())
        return;
    auto [y, placedAt] = *m_keyboardPlacement;
    if (!m_keyboardDidShow || base::RunLoop::main().now() - placedAt > placementHold) {
        m_keyboardPlacement.reset();
        return;
    }
    // A point of tolerance: placed at 420, an offset of 420.8 passes and the placement stays on
    // record, while 422 is put back.
    if (std::fabs(scrollView.contentOffset().y - y) <= 1)
        return;
    // Dropped before the correction is posted, so a placement is restored once and the restoring
    // scroll cannot set off another.
    m_keyboardPlacement.reset();
    // Not from inside the page's report: the page follows the model only outside it.
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    base::post([weakSelf, placed = y] {
        auto self = weakSelf.lock();
        auto scroll = self ? self->scrollView() : nullptr;
        // Checked anew because this runs later: the keyboard may have gone or a finger may be
        // down. The horizontal offset is the one current at that moment.
        if (scroll && self->m_keyboardDidShow && !scroll->isTracking())
            scroll->setContentOffset(ui::Point { scroll->contentOffset().x, placed });
    });
}

void XQWebView::keyboardWillHide(const base::Value& userInfo)
{
    if (!window())
        return;
    m_keyboardDidShow = false;
    m_keyboardPlacement.reset();
    if (m_longGesture)
        m_longGesture->setEnabled(true);
    // A native page undoes its own keyboard adjustment, so the inset below is left to web pages.
    if (m_useNativeView) {
        if (m_nativeView)
            m_nativeView->scrollViewKeyboardWillHide(userInfo);
        return;
    }
    auto scroll = scrollView();
    if (scroll && scroll->contentInset().bottom != 0) {
        ui::EdgeInsets inset = scroll->contentInset();
        // Only the bottom is reset; the other three sides keep their values.
        inset.bottom = 0;
        scroll->setContentInset(inset);
    }
}

void XQWebView::tapGesture(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Ended)
        return;
    auto listener = std::dynamic_pointer_cast<XQEventListener>(m_eventListener);
    // The listener has first claim: a tap it handles does not also dismiss the keyboard.
    if (listener && listener->handleTapIfNeed(recognizer))
        return;
    if (!m_keyboardDidShow || !m_softInputDismissMode.tap || !m_webView)
        return;
    // A native page's tap ends editing there unless its focused input holds the keyboard; the
    // web page's scripts below are not its own.
    if (m_useNativeView) {
        if (m_nativeView)
            m_nativeView->didPageTaped(recognizer);
        return;
    }
    auto view = m_webView->pageView();
    ui::Point point = recognizer.locationInView(view.get());
    // The script gets unzoomed page coordinates: a tap at 200 with a zoom of 2 is sent as 100. A
    // scale of zero or less counts as 1, which keeps the division valid.
    double scale = m_zoomScale > 0 ? m_zoomScale : 1;
    // The fixed text takes 41 characters and the terminator one, leaving 54 for the two numbers;
    // snprintf cuts off longer output instead of overrunning the array.
    char script[96];
    std::snprintf(script, sizeof script, "kiv$bridge.shouldDismissKeyboardOnTap(%f, %f)", point.x / scale,
        point.y / scale);
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    evaluateJavaScript(script, [weakSelf](const base::Value& answer, const std::optional<web::WebError>&) {
        auto strong = weakSelf.lock();
        // Only a plain true dismisses; a failed script or any other answer leaves the keyboard up.
        if (!strong || !answer.is_boolean() || !answer.get<bool>())
            return;
        strong->evaluateJavaScript("kiv$bridge.blur();");
        ui::Keyboard::shared().dismiss();
    });
}

void XQWebView::longGesture(ui::GestureRecognizer& recognizer)
{
    // Acts once the hold time is reached, not when the finger lifts; the later states of the same
    // press are ignored, so it is handled once.
    if (recognizer.state() != ui::GestureRecognizerState::Began)
        return;
    auto listener = std::dynamic_pointer_cast<XQEventListener>(m_eventListener);
    if (listener && listener->handleLongPressIfNeed(recognizer))
        return;
    showExitActionSheet();
}

void XQWebView::showExitActionSheet()
{
    auto pageWidget = widget();
    // Tests the widget again although setupInteraction did, since this can be called without the
    // gesture. Without an installed presenter nothing is shown.
    if (!pageWidget || pageWidget->isMainWidget() || !exitActionSheetPresenter().isSet())
        return;
    exitActionSheetPresenter()(*this);
}

void XQWebView::setDidShowExitAction(bool shown)
{
    evalJs(shown ? "kiv$bridge.didShowExitAction=true;" : "kiv$bridge.didShowExitAction=false;");
}

// Sizes are written as quoted whole numbers with the fraction cut off, so 375.5 becomes "375".
// Without a window or main page the container's own size stands in for the window's.
std::string XQWebView::pageMetricsScript() const
{
    ui::Size own = bounds().size;
    ui::Size main = own;
    if (auto controller = viewController())
        if (auto mainPage = controller->webView())
            main = mainPage->bounds().size;
    auto text = [](double value) { return "\"" + std::to_string(static_cast<int64_t>(value)) + "\""; };
    return "kiv.winWidth = " + text(main.width) + ";\nkiv.winHeight = " + text(main.height)
        + ";\nkiv.frameWidth = " + text(own.width) + ";\nkiv.frameHeight = " + text(own.height) + ";\n";
}

// Decides in stages: a touch on an input is refused, a web page then accepts only touches inside
// its page view, and a native page treats the tap recogniser apart from the others.
bool XQWebView::shouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::View* touched) const
{
    // Text inputs keep their touches (they take the first responder). The recogniser's own view
    // is not one of them: the page's web view takes the first responder for its focused field.
    auto owner = recognizer.view();
    for (ui::View* view = touched; view && view != owner.get(); view = view->superview().get()) {
        if (view->canBecomeFirstResponder())
            return false;
    }
    if (!m_useNativeView) {
        auto content = m_webView ? m_webView->pageView() : nullptr;
        // Climbs from the touched view, so nested views count as inside the page. A view outside
        // the page's subtree, or no view at all, is refused.
        for (ui::View* view = touched; view && content; view = view->superview().get()) {
            if (view == content.get())
                return true;
        }
        return false;
    }
    if (&recognizer == m_tapGesture.get()) {
        auto listener = std::dynamic_pointer_cast<XQEventListener>(m_eventListener);
        bool pageListens = listener && listener->haveAddTapEvent();
        // While the keyboard is up the page is asked too: a component that keeps its touch (a
        // label with a target, a click listener) keeps the typing, so the tap does not end it.
        if (m_keyboardDidShow && m_nativeView
            && !m_nativeView->gestureShouldReceiveTouch(recognizer, touched))
            return pageListens;
        // The tap is wanted only when there is a keyboard to dismiss or a listener to tell.
        return m_keyboardDidShow || pageListens;
    }
    // The native page decides for its other recognisers (its components keep their own touches).
    return !m_nativeView || m_nativeView->gestureShouldReceiveTouch(recognizer, touched);
}

void XQWebView::statusBarHiddenDidChange()
{
    // Carries no value: each observing container reads the status bar's state from the application
    // when it hears this.
    base::NotificationCenter::defaultCenter().post(
        base::Notification(XQStatusBarHiddenDidChangeNotification));
}

void XQWebView::fullScreenDidChange(bool statusBarHidden)
{
    // A page not yet bootstrapped is skipped; pageMetrics reads the status bar when its bootstrap
    // is built with metrics.
    if (!m_didLoadScript || m_haveDispose)
        return;
    evalJs(statusBarHidden ? "kiv.fullScreen = true;" : "kiv.fullScreen = false;");
}
