/*
 * Slides side panes over a main page and dims the page behind them. viewDidLoad makes the panes,
 * their edge gestures and last the dimming view; after that, calls from pages and gestures both
 * end in movePane, which runs the animation. An edge drag goes through preparePaneForShowing,
 * follows the finger by transform, and is decided on release by releasePane; a pan on the dimming
 * view skips the preparation. The visible flags change only when an animation completes, so during
 * a drag or an opening they still hold the earlier state.
 */
#include "XQEngine/windows/XQDrawerLayoutController.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/windows/XQLayoutPane.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

#include <cmath>

std::shared_ptr<XQDrawerLayoutController> XQDrawerLayoutController::init()
{
    return std::make_shared<XQDrawerLayoutController>();
}

// Set-up -------------------------------------------------------------------------------------------

void XQDrawerLayoutController::viewDidLoad()
{
    KIVWindowContainer::viewDidLoad();
    const base::Value& attributes = attributeDict();
    double width = std::trunc(view()->bounds().width());
    // An edge leaves part of the main page visible; one that would leave none or more than the
    // screen counts as the default.
    auto paneEdge = [width](const base::Value& pane) {
        int64_t edge = integerValueForKey(pane, "edge", base::NumberKind::Coordinate, defaultEdge);
        // On a 375-point view an edge of 100 is kept, while 375 or -1 gives 60.
        return edge >= 0 && edge < width ? static_cast<int32_t>(edge) : defaultEdge;
    };
    bool slidToOpen = boolValueForKey(attributes, "slidToOpenPane", true);
    if (const base::Value* left = objectForKey(attributes, "leftPane"); left && left->is_object()) {
        m_leftEdge = paneEdge(*left);
        m_leftPane = makePane(*left, m_leftEdge);
        if (slidToOpen)
            addEdgeGesture(Side::Left);
    }
    if (const base::Value* right = objectForKey(attributes, "rightPane"); right && right->is_object()) {
        m_rightEdge = paneEdge(*right);
        m_rightPane = makePane(*right, m_rightEdge);
        if (slidToOpen)
            addEdgeGesture(Side::Right);
    }
    if (!m_leftPane && !m_rightPane)
        return;
    // Added after the panes are made. With no pane there is no dimming view, which is why the
    // gesture handlers test for it.
    addMaskLayer();
}

std::shared_ptr<KIVWindowContainer> XQDrawerLayoutController::makePane(
    const base::Value& attributes, int32_t edge)
{
    auto pane = XQLayoutPane::paneWindow(*this, attributes, openBaseUrl());
    ui::Rect bounds = view()->bounds();
    // With a 375-point view and an edge of 60 the pane is 315 wide. Calling view() here also loads
    // the pane's view, which paneSize relies on later.
    pane->view()->setFrame(ui::Rect(0, 0, bounds.width() - edge, bounds.height()));
    // The pane's view joins the drawer's view only while the pane shows.
    addChildViewController(pane);
    pane->startLoad();
    return pane;
}

void XQDrawerLayoutController::addEdgeGesture(Side side)
{
    // The view holds the gesture and the controller holds the view, so a strong capture would keep
    // the controller alive for good.
    std::weak_ptr<XQDrawerLayoutController> weakSelf = sharedAs<XQDrawerLayoutController>();
    auto gesture = ui::ScreenEdgePanGestureRecognizer::create(
        [weakSelf, side](ui::ScreenEdgePanGestureRecognizer& pan) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (side == Side::Left)
                self->handleLeftEdgeGesture(pan);
            else
                self->handleRightEdgeGesture(pan);
        });
    gesture->setEdges(side == Side::Left ? ui::RectEdgeLeft : ui::RectEdgeRight);
    view()->addGestureRecognizer(gesture);
}

void XQDrawerLayoutController::addMaskLayer()
{
    const auto& attributes = attributeDict();
    m_maskLayer = ui::View::create(view()->bounds());
    m_maskLayer->setBackgroundColor(ui::Color(0, 0, 0, maskOpacity));
    m_maskLayer->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Alpha scales the 0.4 of the colour: 0 is clear, 1 gives the full dimming, 0.5 gives black at
    // 0.2.
    m_maskLayer->setAlpha(0);
    view()->addSubview(m_maskLayer);
    std::weak_ptr<XQDrawerLayoutController> weakSelf = sharedAs<XQDrawerLayoutController>();
    if (boolValueForKey(attributes, "slidToClosePane", true)) {
        m_maskLayer->addGestureRecognizer(
            ui::PanGestureRecognizer::create([weakSelf](ui::PanGestureRecognizer& pan) {
                if (auto self = weakSelf.lock())
                    self->handlePanGesture(pan);
            }));
    }
    if (boolValueForKey(attributes, "tapToClosePane", true)) {
        m_maskLayer->addGestureRecognizer(
            ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer& tap) {
                if (auto self = weakSelf.lock())
                    self->handleTapGesture(tap);
            }));
    }
}

// Pages' calls -------------------------------------------------------------------------------------

void XQDrawerLayoutController::openDrawerPane(const base::Value& params)
{
    if (auto type = stringValueForKey(params, "type")) {
        // Naming a side that has no pane does nothing, as showPane returns early.
        std::string side = lowercaseString(*type);
        if (side == "left")
            showLeftPane();
        else if (side == "right")
            showRightPane();
        return;
    }
    if (m_leftPane && !m_rightPane)
        showLeftPane();
    else if (m_rightPane && !m_leftPane)
        showRightPane();
}

void XQDrawerLayoutController::closeDrawerPane(const base::Value&)
{
    if (m_leftPaneVisible)
        hideLeftPane();
    if (m_rightPaneVisible)
        hideRightPane();
}

// Animations ---------------------------------------------------------------------------------------

void XQDrawerLayoutController::showLeftPane()
{
    showPane(Side::Left);
}

void XQDrawerLayoutController::showRightPane()
{
    showPane(Side::Right);
}

void XQDrawerLayoutController::hideLeftPane()
{
    hidePane(Side::Left);
}

void XQDrawerLayoutController::hideRightPane()
{
    hidePane(Side::Right);
}

std::shared_ptr<KIVWindowContainer> XQDrawerLayoutController::paneOf(Side side) const
{
    return side == Side::Left ? m_leftPane : m_rightPane;
}

bool& XQDrawerLayoutController::visibleFlag(Side side)
{
    return side == Side::Left ? m_leftPaneVisible : m_rightPaneVisible;
}

ui::Size XQDrawerLayoutController::paneSize(const KIVWindowContainer& pane)
{
    // Needs the pane's view loaded, as makePane leaves it. A drag only translates the view, so its
    // size stays the same meanwhile.
    ui::Rect frame = pane.viewIfLoaded()->frame();
    return { std::trunc(frame.width()), frame.height() };
}

ui::Rect XQDrawerLayoutController::shownFrame(Side side, const ui::Size& size) const
{
    // The right pane starts after the visible strip: with edge 60 and width 315 it spans 60 to
    // 375.
    double x = side == Side::Left ? 0 : m_rightEdge;
    return { x, 0, size.width, size.height };
}

ui::Rect XQDrawerLayoutController::hiddenFrame(Side side, const ui::Size& size) const
{
    // Just past the edge on its own side: -315 for a left pane 315 wide, 315 + 60 = 375 for a
    // right one.
    double x = side == Side::Left ? -size.width : size.width + m_rightEdge;
    return { x, 0, size.width, size.height };
}

void XQDrawerLayoutController::preparePaneForShowing(Side side)
{
    auto pane = paneOf(side);
    m_maskLayer->setAlpha(0);
    // The order makes the stack: the dimming view rises above the main page, then addSubview puts
    // the pane above both. The pane gets its hidden frame before it is attached, so it does not
    // show at an old position first.
    view()->bringSubviewToFront(m_maskLayer.get());
    const auto& paneView = pane->view();
    paneView->setFrame(hiddenFrame(side, paneSize(*pane)));
    view()->addSubview(paneView);
}

void XQDrawerLayoutController::showPane(Side side)
{
    auto pane = paneOf(side);
    if (!pane || visibleFlag(side))
        return;
    preparePaneForShowing(side);
    movePane(
        side, true, 1, [side](XQDrawerLayoutController& self, ui::View&) { self.visibleFlag(side) = true; });
}

void XQDrawerLayoutController::hidePane(Side side)
{
    // The visible flag is not tested: an edge drag let go too early hides a pane whose flag is
    // still false.
    if (!paneOf(side) || !m_maskLayer)
        return;
    movePane(side, false, 0, [side](XQDrawerLayoutController& self, ui::View& paneView) {
        self.visibleFlag(side) = false;
        // Clears what a drag left behind, so that the next showing starts from a plain frame.
        paneView.setTransform(ui::AffineTransform::identity());
        paneView.removeFromSuperview();
    });
}

void XQDrawerLayoutController::settlePane(Side side, bool dimFully)
{
    // After a pan on an open pane the dimming is already full and the flag already true, so only
    // the pane moves back. After an edge drag both still have to be completed.
    if (!dimFully) {
        movePane(side, true, std::nullopt, nullptr);
        return;
    }
    movePane(
        side, true, 1, [side](XQDrawerLayoutController& self, ui::View&) { self.visibleFlag(side) = true; });
}

void XQDrawerLayoutController::movePane(
    Side side, bool toShown, std::optional<double> maskAlpha, PaneFinish finish)
{
    auto pane = paneOf(side);
    ui::Size size = paneSize(*pane);
    ui::Rect target = toShown ? shownFrame(side, size) : hiddenFrame(side, size);
    std::shared_ptr<ui::View> paneView = pane->view();
    std::shared_ptr<ui::View> mask = m_maskLayer;
    std::weak_ptr<XQDrawerLayoutController> weakSelf = sharedAs<XQDrawerLayoutController>();
    // The first block captures locals by reference and so relies on running before animate
    // returns. The second outlives this call, so it holds its own copies and the controller
    // weakly.
    ui::View::animate(
        animationDuration,
        [&] {
            // A pane dragged by its transform comes back without it.
            if (toShown)
                paneView->setTransform(ui::AffineTransform::identity());
            paneView->setFrame(target);
            if (maskAlpha)
                mask->setAlpha(*maskAlpha);
        },
        [weakSelf, paneView, finish = std::move(finish)](bool finished) {
            auto self = weakSelf.lock();
            // An interrupted animation skips the finish, so the flags stay as they were and a pane
            // being hidden stays attached.
            if (self && finished && finish)
                finish(*self, *paneView);
        });
}

// Gestures -----------------------------------------------------------------------------------------

namespace {

bool isTracking(ui::GestureRecognizerState state)
{
    return state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed;
}

} // namespace

void XQDrawerLayoutController::handleTapGesture(ui::TapGestureRecognizer&)
{
    closeDrawerPane();
}

void XQDrawerLayoutController::handlePanGesture(ui::PanGestureRecognizer& pan)
{
    if (!m_maskLayer)
        return;
    ui::GestureRecognizerState state = pan.state();
    // Nothing to prepare, as the pane is already in place; without this return the start would be
    // treated as a release below.
    if (state == ui::GestureRecognizerState::Began)
        return;
    // Measured in the dimming view, which does not move with the pane. The value counts from the
    // start of the pan, so it replaces the transform and is not added to it.
    double t = pan.translationInView(m_maskLayer.get()).x;
    if (state == ui::GestureRecognizerState::Changed) {
        // The open pane follows only drags towards its own edge.
        if (m_leftPaneVisible && m_leftPane) {
            const auto& paneView = m_leftPane->view();
            if (std::trunc(t + paneView->transform().tx) <= 0)
                paneView->setTransform(ui::AffineTransform::translation(t, 0));
        } else if (m_rightPaneVisible && m_rightPane) {
            const auto& paneView = m_rightPane->view();
            if (std::trunc(t + paneView->transform().tx) >= 0)
                paneView->setTransform(ui::AffineTransform::translation(t, 0));
        }
        return;
    }
    // Released: a pane more than half out of sight closes, otherwise it returns.
    if (m_leftPaneVisible && m_leftPane)
        releasePane(Side::Left, false);
    else if (m_rightPaneVisible && m_rightPane)
        releasePane(Side::Right, false);
}

void XQDrawerLayoutController::handleLeftEdgeGesture(ui::ScreenEdgePanGestureRecognizer& pan)
{
    handleEdgeGesture(Side::Left, pan);
}

void XQDrawerLayoutController::handleRightEdgeGesture(ui::ScreenEdgePanGestureRecognizer& pan)
{
    handleEdgeGesture(Side::Right, pan);
}

void XQDrawerLayoutController::handleEdgeGesture(Side side, ui::ScreenEdgePanGestureRecognizer& pan)
{
    // An edge waits while the other side's pane shows.
    bool otherVisible = side == Side::Left ? m_rightPaneVisible : m_leftPaneVisible;
    auto pane = paneOf(side);
    if (otherVisible || !pane || !m_maskLayer)
        return;
    ui::GestureRecognizerState state = pan.state();
    if (state == ui::GestureRecognizerState::Began) {
        // The pane waits just outside its edge, so from here on the transform alone shows how far
        // it is pulled in.
        preparePaneForShowing(side);
        return;
    }
    if (!isTracking(state)) {
        releasePane(side, true);
        return;
    }
    // The left pane follows rightward drags up to its width, the right pane leftward ones; the
    // main page dims with the share of the pane pulled in. (The left edge measures in the
    // drawer's view, the right one in the dimming view over it: the same coordinates.)
    double w = paneSize(*pane).width;
    double t = pan.translationInView(side == Side::Left ? view().get() : m_maskLayer.get()).x;
    // Moves out of range are dropped, not clamped: at width 315 a drag to 330 leaves the pane
    // where the last accepted move put it.
    bool inRange = side == Side::Left ? t >= 0 && t <= w : t >= -w && t <= 0;
    if (!inRange)
        return;
    pane->view()->setTransform(ui::AffineTransform::translation(t, 0));
    // A third of the way, 105 of 315, gives a third of the dimming. The test for zero width avoids
    // the division.
    m_maskLayer->setAlpha(w > 0 ? std::fabs(t / w) : 1);
}

void XQDrawerLayoutController::releasePane(Side side, bool dimFully)
{
    auto pane = paneOf(side);
    double w = paneSize(*pane).width;
    double x = std::trunc(pane->view()->frame().x());
    // The frame's x includes the drag. A left pane 315 wide closes at x -200 and returns at -100,
    // the limit being -157.5; a right one with edge 60 rests at 60 and closes beyond 157.5 + 60 =
    // 217.5.
    bool mostlyHidden = side == Side::Left ? x < -w / 2 : x > w / 2 + m_rightEdge;
    if (mostlyHidden)
        hidePane(side);
    else
        settlePane(side, dimFully);
}
