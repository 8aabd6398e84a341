/*
 * Lays a slid pane over a fixed pane and moves the upper one aside, by call, tap or drag, to
 * uncover the lower one. openSlidLayout reads the styles and stacks the fixed pane, an optional
 * mask cover and the slid pane. The panes move by transforms alone, and the horizontal part is
 * read back into currentTranslate as the start of the next drag. A drag runs through
 * panInMiddleView, panChanged and panReleased into moveAnimationWithDirection, which calls and
 * taps also use. Its completion settles m_sideBarShowing, the tap cover and the reports, so during
 * an animation the flags still describe the previous state.
 */
#include "XQEngine/windows/XQSlidLayoutController.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/windows/XQLayoutPane.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

#include <cmath>

namespace {

using Direction = XQSlidLayoutController::Direction;

// Close would come out as "left", so callers pass only Left or Right.
const char* sideName(Direction side)
{
    return side == Direction::Right ? "right" : "left";
}

// Scale first, then the horizontal move (the move is not scaled).
ui::AffineTransform scaledThenMoved(double scale, double translation)
{
    // With scale 0.8 and move 300 the resulting tx is 300, not 240. horizontalTranslation relies
    // on this to read the plain distance back from a scaled pane.
    return ui::AffineTransform::scale(scale, scale)
        .concatenated(ui::AffineTransform::translation(translation, 0));
}

// The page container that shows the view, when there is one.
XQWebView* enclosingPage(ui::View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto* page = dynamic_cast<XQWebView*>(ancestor.get()))
            return page;
    }
    return nullptr;
}

// The scroll view that models a web page's own scrolling stands where the page's content is
// touched: its pan belongs to the page's scrolling, not to a view inside the page.
bool isPageScrollPan(ui::View& hit, const ui::GestureRecognizer& recognizer)
{
    auto* scrollView = dynamic_cast<ui::ScrollView*>(&hit);
    if (!scrollView || scrollView->panGestureRecognizer().get() != &recognizer)
        return false;
    // A scroll view nested inside the page fails this comparison, so its pan still counts as the
    // nested view's own and can hold back the slide.
    XQWebView* page = enclosingPage(hit);
    return page && page->scrollView().get() == scrollView;
}

} // namespace

// The gesture and animation callbacks take weak references through sharedAs, so the controller has
// to be owned by a shared_ptr.
std::shared_ptr<XQSlidLayoutController> XQSlidLayoutController::init()
{
    return std::make_shared<XQSlidLayoutController>();
}

void XQSlidLayoutController::startLoadWithCompletion(XQWebView::LoadCompletion)
{
}

// Building -----------------------------------------------------------------------------------------

std::string XQSlidLayoutController::resolvedBackground(
    const base::Value& style, std::string_view key, const std::optional<std::string>& baseUrl) const
{
    // A missing key gives the default mask background. A value that is no colour is treated as a
    // path, resolved against the calling page and the widget, and becomes an empty string when no
    // readable address results.
    std::string background = stringValueForKey(style, key, defaultMaskBackground);
    if (XQAppUtils::isValidColor(background))
        return background;
    return XQPathConfinement::addressForReading(background, baseUrl, widget()).value_or("");
}

void XQSlidLayoutController::openSlidLayout(const base::Value& params)
{
    const base::Value* fixedAttributes = objectForKey(params, "fixedPane");
    const base::Value* slidAttributes = objectForKey(params, "slidPane");
    // Both pane objects are required before any state changes. The names are checked further down,
    // after the styles are stored, so a slid pane without a name leaves new style values but
    // builds no views.
    if (!fixedAttributes || !fixedAttributes->is_object() || !slidAttributes || !slidAttributes->is_object())
        return;
    // Relative pane and background paths resolve against the page that made the open call, which
    // is why m_openMethodContext has to be set before this runs.
    std::optional<std::string> baseUrl = callingPageURL(m_openMethodContext);

    // Edges are coordinates (a negative one is kept), scales factors, both through the reader.
    auto edge = [](const base::Value& style, std::string_view key, double defaultValue) {
        return base::boundedInteger<int32_t>(
            numberValueForKey(style, key, base::NumberKind::Coordinate, defaultValue));
    };
    auto scale = [](const base::Value& style, std::string_view key) {
        return static_cast<float>(numberValueForKey(style, key, base::NumberKind::Scale, 1));
    };
    base::Value slidStyle = dictValueForKey(params, "slidPaneStyle", base::Value::object());
    // The edge is looked up in slidPaneStyle, then in the top-level params, then taken from
    // defaultEdge. With params leftEdge 60 and no slidPaneStyle, the result is 60. It is the width
    // of the slid pane that stays visible when the left side is open.
    m_slidPane.leftEdge = edge(slidStyle, "leftEdge", edge(params, "leftEdge", defaultEdge));
    m_slidPane.rightEdge = edge(slidStyle, "rightEdge", edge(params, "rightEdge", defaultEdge));
    m_slidPane.leftScale = scale(slidStyle, "leftScale");
    m_slidPane.rightScale = scale(slidStyle, "rightScale");

    base::Value fixedStyle = dictValueForKey(params, "fixedPaneStyle", base::Value::object());
    // For the fixed pane an edge is not a visible strip but the amount of its accompanying
    // movement: the pane shifts by edge / width of the slid pane's travel. The default 0 keeps it
    // still.
    m_fixedPane.leftEdge = edge(fixedStyle, "leftEdge", 0);
    m_fixedPane.rightEdge = edge(fixedStyle, "rightEdge", 0);
    m_fixedPane.leftScale = scale(fixedStyle, "leftScale");
    m_fixedPane.rightScale = scale(fixedStyle, "rightScale");
    m_fixedPane.leftMask = boolValueForKey(fixedStyle, "leftMask", true);
    m_fixedPane.rightMask = boolValueForKey(fixedStyle, "rightMask", true);
    if (m_fixedPane.leftMask) {
        m_fixedPaneLeftMaskBg = resolvedBackground(fixedStyle, "leftMaskBg", baseUrl);
        m_fixedPaneLeftBg = resolvedBackground(fixedStyle, "leftBg", baseUrl);
    }
    if (m_fixedPane.rightMask) {
        m_fixedPaneRightMaskBg = resolvedBackground(fixedStyle, "rightMaskBg", baseUrl);
        m_fixedPaneRightBg = resolvedBackground(fixedStyle, "rightBg", baseUrl);
    }

    // Only the exact words "left" and "right" restrict the sides; "all" and any unknown word
    // enable both.
    std::string type = stringValueForKey(params, "type", "all");
    m_slidPane.leftEnabled = type != "right";
    m_slidPane.rightEnabled = type != "left";
    // A negative edge would send the slid pane completely off the layout, leaving nothing to tap
    // or drag back. It is replaced only on an enabled side, since a disabled side is never opened.
    if (m_slidPane.leftEnabled && m_slidPane.leftEdge < 0)
        m_slidPane.leftEdge = defaultEdge;
    if (m_slidPane.rightEnabled && m_slidPane.rightEdge < 0)
        m_slidPane.rightEdge = defaultEdge;

    std::string slidName = stringValueForKey(*slidAttributes, "name", "");
    if (slidName.empty())
        return;
    auto slid = makePane(*slidAttributes, baseUrl);
    m_aboveCtrl = slid;
    std::shared_ptr<ui::View> slidPaneView = slid->view();
    attachSlidPaneGestures(*slidPaneView);
    slid->startLoad();
    view()->addSubview(slidPaneView);
    if (auto page = slid->webView())
        attachShadows(*page);

    // A layout without a fixed pane is allowed: the slid pane still moves, and m_belowCtrl and
    // m_fixedPaneCoverView stay null, which is why the methods below test for both.
    if (stringValueForKey(*fixedAttributes, "name", "").empty())
        return;
    auto fixed = makePane(*fixedAttributes, baseUrl);
    std::shared_ptr<ui::View> fixedPaneView = fixed->view();
    view()->insertSubviewBelow(fixedPaneView, slidPaneView.get());
    m_belowCtrl = fixed;
    fixed->startLoad();
    // The cover sits between the panes, so it dims the fixed pane without touching the slid one.
    // The background set here is only a first choice, left before right;
    // setFixedPaneDefaultStateBeforeShowSide repaints it for the side being opened.
    if (m_fixedPane.leftMask || m_fixedPane.rightMask) {
        m_fixedPaneCoverView = ui::View::create(view()->bounds());
        m_fixedPaneCoverView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        XQViewLayout::setBackground(*m_fixedPaneCoverView,
            base::Value(m_fixedPane.leftMask ? m_fixedPaneLeftMaskBg : m_fixedPaneRightMaskBg));
        view()->insertSubviewAbove(m_fixedPaneCoverView, fixedPaneView.get());
    }
}

std::shared_ptr<KIVWindowContainer> XQSlidLayoutController::makePane(
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    auto pane = XQLayoutPane::paneWindow(*this, attributes, baseUrl);
    addChildViewController(pane);
    const auto& paneView = pane->view();
    // Both panes fill the whole layout. What is seen of each results from transforms and stacking,
    // not from narrower frames.
    paneView->setFrame(view()->bounds());
    paneView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The shadows beside the slid pane's page lie outside it.
    paneView->setClipsToBounds(false);
    return pane;
}

void XQSlidLayoutController::attachSlidPaneGestures(ui::View& paneView)
{
    // The controller holds the cover and the pan recognizer, and these hold the callbacks. A
    // strong reference in a callback would close the circle and keep the controller alive forever.
    std::weak_ptr<XQSlidLayoutController> weakSelf = sharedAs<XQSlidLayoutController>();
    m_slidPaneCoverView = ui::View::create(paneView.bounds());
    m_slidPaneCoverView->setBackgroundColor(ui::Color::clear());
    // The cover is shown only while a side is open. It then lies over the pane's content, so a tap
    // closes the layout instead of reaching the page. Its only recognizer is a tap, so
    // hitViewRefusesPan finds no competing pan or swipe on it.
    m_slidPaneCoverView->setHidden(true);
    m_slidPaneCoverView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_slidPaneCoverView->addGestureRecognizer(
        ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer& tap) {
            if (auto self = weakSelf.lock())
                self->tapOnMiddleView(tap);
        }));
    paneView.addSubview(m_slidPaneCoverView);

    m_slidPanGesture = ui::PanGestureRecognizer::create([weakSelf](ui::PanGestureRecognizer& pan) {
        if (auto self = weakSelf.lock())
            self->panInMiddleView(pan);
    });
    m_slidPanGesture->setMaximumNumberOfTouches(1);
    // As delegate, the controller is asked in gestureRecognizerShouldBegin whether the drag may
    // start, which leaves views inside the pane a chance to keep the pan for themselves.
    m_slidPanGesture->setDelegate(
        std::static_pointer_cast<ui::GestureRecognizerDelegate>(sharedAs<XQSlidLayoutController>()));
    paneView.addGestureRecognizer(m_slidPanGesture);
}

void XQSlidLayoutController::attachShadows(ui::View& page)
{
    // Both shadows lie outside the page's bounds, at -shadowWidth and at its full width, and would
    // be cut off with clipping on.
    page.setClipsToBounds(false);
    ui::Rect frame = page.frame();
    std::vector<ui::Color> colors { ui::Color(0, 0, 0, 0.3), ui::Color::clear() };

    auto left = ui::GradientLayer::create();
    left->setFrame(ui::Rect(-shadowWidth, 0, shadowWidth, frame.height()));
    left->setColors(colors);
    // The gradient runs from the page outward: x 1 is the layer's side touching the page and gets
    // the dark colour, x 0 is clear. The right shadow is mirrored.
    left->setStartPoint({ 1, 0.5 });
    left->setEndPoint({ 0, 0.5 });
    page.layer()->insertSublayer(left, 0);

    auto right = ui::View::create(ui::Rect(frame.width(), 0, shadowWidth, frame.height()));
    // The flexible left margin keeps this strip at the page's right side when the page changes
    // width. The left shadow needs no such rule because its x does not depend on the width.
    right->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleHeight);
    right->setUserInteractionEnabled(false);
    auto gradient = ui::GradientLayer::create();
    gradient->setFrame(right->bounds());
    gradient->setColors(std::move(colors));
    gradient->setStartPoint({ 0, 0.5 });
    gradient->setEndPoint({ 1, 0.5 });
    right->layer()->addSublayer(gradient);
    page.addSubview(right);
}

// Geometry -----------------------------------------------------------------------------------------

double XQSlidLayoutController::layoutWidth() const
{
    // Does not load the view. The result is cut to whole units, and is 0 before loading, so code
    // that divides by it tests for a width above 0 first.
    auto own = viewIfLoaded();
    return own ? std::trunc(own->bounds().width()) : 0;
}

std::shared_ptr<ui::View> XQSlidLayoutController::slidView() const
{
    return m_aboveCtrl ? m_aboveCtrl->viewIfLoaded() : nullptr;
}

std::shared_ptr<ui::View> XQSlidLayoutController::fixedView() const
{
    return m_belowCtrl ? m_belowCtrl->viewIfLoaded() : nullptr;
}

float XQSlidLayoutController::horizontalTranslation(const ui::View* view)
{
    return view ? static_cast<float>(view->transform().tx) : 0;
}

// Has to run after the transforms have their new values, because the next drag adds its
// translation to what is stored here.
void XQSlidLayoutController::takeCurrentTranslations()
{
    m_slidPane.currentTranslate = horizontalTranslation(slidView().get());
    m_fixedPane.currentTranslate = horizontalTranslation(fixedView().get());
}

// Moves the anchor without moving the untransformed view, by shifting the position by the same
// share of the size. In a view 400 wide at x 0, going from anchor 0.5 to 0 takes position.x from
// 200 to 0. Scaling then happens about the chosen side, so a pane scaled to 0.8 and moved by 300
// has its left side exactly at 300.
void XQSlidLayoutController::setAnchorX(ui::View& view, double x)
{
    ui::Layer* layer = view.layer();
    ui::Point old = layer->anchorPoint();
    ui::Point anchor { x, 0.5 };
    ui::Size size = layer->bounds().size;
    ui::Point position = layer->position();
    layer->setPosition(
        { position.x + (anchor.x - old.x) * size.width, position.y + (anchor.y - old.y) * size.height });
    layer->setAnchorPoint(anchor);
}

// Puts the fixed pane where an opening movement begins, and paints the cover and the layout's
// background for that side. Close leaves the transform alone and only makes the cover transparent.
void XQSlidLayoutController::setFixedPaneDefaultStateBeforeShowSide(Direction direction)
{
    auto fixed = fixedView();
    double width = layoutWidth();
    auto paintCover = [&](bool mask, const std::string& background) {
        if (!m_fixedPaneCoverView)
            return;
        if (mask) {
            m_fixedPaneCoverView->setAlpha(1);
            XQViewLayout::setBackground(*m_fixedPaneCoverView, base::Value(background));
        } else {
            m_fixedPaneCoverView->setAlpha(0);
        }
    };
    if (direction == Direction::Left) {
        // The start is offset so that the pane arrives at 0 just when the slid pane is fully open.
        // With width 400, fixed edge 100 and slid edge 80 it starts at 100 / 400 * (80 - 400) =
        // -80, and a drag of 320 adds 320 * 100 / 400 = 80.
        if (fixed && width > 0)
            fixed->setTransform(scaledThenMoved(
                m_slidPane.leftScale, m_fixedPane.leftEdge / width * (m_slidPane.leftEdge - width)));
        paintCover(m_fixedPane.leftMask, m_fixedPaneLeftMaskBg);
        XQViewLayout::setBackground(*view(), base::Value(m_fixedPaneLeftBg));
    } else if (direction == Direction::Right) {
        if (fixed && width > 0)
            fixed->setTransform(scaledThenMoved(
                m_slidPane.rightScale, m_fixedPane.rightEdge / width * (width - m_slidPane.rightEdge)));
        paintCover(m_fixedPane.rightMask, m_fixedPaneRightMaskBg);
        XQViewLayout::setBackground(*view(), base::Value(m_fixedPaneRightBg));
    } else if (m_fixedPaneCoverView) {
        m_fixedPaneCoverView->setAlpha(0);
    }
    // panChanged adds its movement to this value, so it must follow every new starting transform,
    // or the pane would jump on the next drag event.
    m_fixedPane.currentTranslate = horizontalTranslation(fixed.get());
}

// Opening and closing ------------------------------------------------------------------------------

void XQSlidLayoutController::setSlidLayoutActiveSide(const base::Value& side)
{
    std::string name = side.is_string() ? side.get<std::string>() : std::string();
    if (name == "left") {
        if (m_slidPane.leftEnabled)
            showSideBarControllerWithDirection(Direction::Left);
        return;
    }
    if (name == "right") {
        if (m_slidPane.rightEnabled)
            showSideBarControllerWithDirection(Direction::Right);
        return;
    }
    showSideBarControllerWithDirection(Direction::Close);
}

void XQSlidLayoutController::showSideBarControllerWithDirection(Direction direction)
{
    if (direction != Direction::Close)
        slidLayoutReportWithType(std::string(sideName(direction)), std::string("slide"));
    // The start state must come before the animation, which moves the fixed pane and fades the
    // cover from whatever values they have at that moment.
    setFixedPaneDefaultStateBeforeShowSide(direction);
    moveAnimationWithDirection(direction);
}

void XQSlidLayoutController::moveAnimationWithDirection(Direction direction)
{
    auto slid = slidView();
    if (!slid)
        return;
    auto fixed = fixedView();
    auto cover = m_fixedPaneCoverView;
    double width = layoutWidth();
    double x = slid->frame().x();
    // Remembered now because the completion refreshes currentTranslate before it reports, and by
    // then a closed pane no longer shows which side it came from. A translation of 0 is reported
    // as "left".
    std::string closeType = m_slidPane.currentTranslate < 0 ? "right" : "left";

    ui::AffineTransform slidTarget;
    ui::AffineTransform fixedTarget;
    double slidAnchor = slid->layer()->anchorPoint().x;
    double fixedAnchor = fixed ? fixed->layer()->anchorPoint().x : 0.5;
    double coverAlpha = cover ? cover->alpha() : 0;
    switch (direction) {
    case Direction::Left:
        // With width 400 and left edge 80 the pane moves to 320, leaving 80 visible. The fixed
        // pane keeps the default target, so it ends unscaled and unshifted. Right is the mirror
        // image, with a negative move and the anchor at the right side.
        slidTarget = scaledThenMoved(m_slidPane.leftScale, width - m_slidPane.leftEdge);
        slidAnchor = fixedAnchor = 0;
        coverAlpha = 0;
        break;
    case Direction::Right:
        slidTarget = scaledThenMoved(m_slidPane.rightScale, m_slidPane.rightEdge - width);
        slidAnchor = fixedAnchor = 1;
        coverAlpha = 0;
        break;
    case Direction::Close:
        fixedTarget
            = scaledThenMoved(m_fixedPane.leftScale, x > 0 ? -m_fixedPane.leftEdge : m_fixedPane.rightEdge);
        // The mask fades back in only if the side being closed has one. With the slid pane at x 0
        // neither test holds and the cover keeps its alpha.
        if ((x > 0 && m_fixedPane.leftMask) || (x < 0 && m_fixedPane.rightMask))
            coverAlpha = 1;
        break;
    }
    if (fixed && direction != Direction::Close)
        fixed->setHidden(false);
    // The anchors are set before the animation so that only the transforms animate. Close keeps
    // the present anchors, so the panes scale back about the side they opened from.
    setAnchorX(*slid, slidAnchor);
    if (fixed)
        setAnchorX(*fixed, fixedAnchor);
    // Touches stay off until the completion, so no tap or drag on the pane starts while it is
    // moving.
    slid->setUserInteractionEnabled(false);

    std::weak_ptr<XQSlidLayoutController> weakSelf = sharedAs<XQSlidLayoutController>();
    // The animation block captures locals by reference and depends on being run before animate
    // returns. The completion runs later, so it copies what it needs and holds the controller
    // weakly.
    ui::View::animate(
        animationDuration,
        [&] {
            slid->setTransform(slidTarget);
            if (fixed)
                fixed->setTransform(fixedTarget);
            if (cover)
                cover->setAlpha(coverAlpha);
        },
        // Also when interrupted: the slid pane must take touches again and the state settle.
        [weakSelf, direction, closeType](bool) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            auto slidPaneView = self->slidView();
            if (slidPaneView)
                slidPaneView->setUserInteractionEnabled(true);
            std::string type = closeType;
            std::string event;
            if (direction == Direction::Close) {
                self->m_slidPaneCoverView->setHidden(true);
                if (auto fixedPaneView = self->fixedView())
                    fixedPaneView->setHidden(true);
                // Clearing both flags lets the next drag prepare a side and report its "slide"
                // again.
                self->m_appearEventReported = false;
                self->m_sideBarShowing = false;
                event = "close";
            } else {
                type = sideName(direction);
                self->m_slidPaneCoverView->setHidden(false);
                // Brought to the front so that it also covers subviews the pane has gained since
                // the cover was added.
                if (slidPaneView)
                    slidPaneView->bringSubviewToFront(self->m_slidPaneCoverView.get());
                self->m_sideBarShowing = true;
                event = "open";
            }
            // Taken before the report, so that the stored translations already match the finished
            // state when the "open" or "close" event goes out.
            self->takeCurrentTranslations();
            self->slidLayoutReportWithType(type, event);
            self->setNeedsStatusBarAppearanceUpdate();
            self->setNeedsUpdateOfHomeIndicatorAutoHidden();
        });
}

// Dragging -----------------------------------------------------------------------------------------

void XQSlidLayoutController::applySideStartState(Direction side)
{
    setFixedPaneDefaultStateBeforeShowSide(side);
    reportAppearEvent(sideName(side));
}

void XQSlidLayoutController::panInMiddleView(ui::PanGestureRecognizer& pan)
{
    if (m_slidPaneLocked)
        return;
    double t = pan.translationInView(view().get()).x;
    // From the closed state, the first movement toward an enabled side prepares that side and
    // reports it once; m_appearEventReported then stops this from repeating on later events of the
    // drag. While the finger has not moved, or moves toward a disabled side, only the cover is
    // kept transparent.
    if (!m_sideBarShowing && !m_appearEventReported) {
        if (t < 0 && m_slidPane.rightEnabled)
            applySideStartState(Direction::Right);
        else if (t > 0 && m_slidPane.leftEnabled)
            applySideStartState(Direction::Left);
        else
            setFixedPaneDefaultStateBeforeShowSide(Direction::Close);
    }
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        // The last close hid the fixed pane, so it must be shown again before the slid pane
        // uncovers it.
        if (auto fixed = fixedView())
            fixed->setHidden(false);
        if (m_sideBarShowing)
            slidLayoutReportWithType(
                std::string(m_slidPane.currentTranslate < 0 ? "right" : "left"), std::string("slide"));
        break;
    case ui::GestureRecognizerState::Changed:
        panChanged(t);
        break;
    // Ended, cancelled and failed drags alike settle the panes on one side or closed, so none of
    // them stays halfway.
    default:
        panReleased();
        break;
    }
}

// Follows the finger. The offset is the drag plus the translation at its start: an open pane at
// 320 dragged by -100 stands at 220. The sign of the offset, not of the drag, chooses the side, so
// closing from the left still uses the left edge, scale and mask.
void XQSlidLayoutController::panChanged(double t)
{
    auto slid = slidView();
    if (!slid)
        return;
    auto fixed = fixedView();
    float width = static_cast<float>(layoutWidth());
    float offset = static_cast<float>(t) + m_slidPane.currentTranslate;
    float distance = 0;
    float slidScale = 1;
    float fixedScale = 1;
    double anchor = 0.5;
    float share = 0;
    if (offset > 0) {
        distance = width - m_slidPane.leftEdge;
        // Inside this branch the offset is above 0 and at most distance, so the division never
        // meets a zero distance. With width 400, edge 80 and scale 0.8, an offset of 160 is half
        // of 320: the slid pane gets 1 - 0.5 * 0.2 = 0.9, and a fixed pane with scale 0.6 gets 0.5
        // * 0.4 + 0.6 = 0.8.
        if (offset <= distance) {
            slidScale = 1 - (offset / distance) * (1 - m_slidPane.leftScale);
            fixedScale = (offset / distance) * (1 - m_fixedPane.leftScale) + m_fixedPane.leftScale;
        } else {
            slidScale = m_slidPane.leftScale;
        }
        anchor = 0;
        share = static_cast<float>(m_fixedPane.leftEdge);
    } else if (offset < 0) {
        distance = width - m_slidPane.rightEdge;
        if (-offset <= distance) {
            slidScale = 1 - (-offset / distance) * (1 - m_slidPane.rightScale);
            fixedScale = (-offset / distance) * (1 - m_fixedPane.rightScale) + m_fixedPane.rightScale;
        } else {
            slidScale = m_slidPane.rightScale;
        }
        anchor = 1;
        share = static_cast<float>(m_fixedPane.rightEdge);
    }
    setAnchorX(*slid, anchor);
    if (fixed)
        setAnchorX(*fixed, anchor);
    // A disabled side, or an offset beyond the open position, leaves the panes at their last
    // transforms. With width 400 and edge 80, an offset of -330 is past 320 and is dropped. The
    // mirrored test below does the same for the left.
    if (offset < 0
        && (!m_slidPane.rightEnabled || -offset > width - m_slidPane.rightEdge
            || slidScale < m_slidPane.rightScale))
        return;
    if (offset > 0
        && (!m_slidPane.leftEnabled || offset > width - m_slidPane.leftEdge
            || slidScale < m_slidPane.leftScale))
        return;

    slid->setTransform(scaledThenMoved(slidScale, offset));
    // Uses the drag t, not the offset, because the fixed pane's own start is already in its
    // currentTranslate. Using the offset would count the earlier movement twice when an open pane
    // is dragged.
    if (fixed && width > 0)
        fixed->setTransform(scaledThenMoved(fixedScale, t * share / width + m_fixedPane.currentTranslate));
    if (m_fixedPaneCoverView) {
        float alpha = 0;
        if ((offset > 0 && m_fixedPane.leftMask) || (offset < 0 && m_fixedPane.rightMask))
            alpha = 1 - std::fabs(offset / distance);
        m_fixedPaneCoverView->setAlpha(alpha);
    }

    if (offset < 0) {
        // One drag can pass through the closed position to the other side. The fixed pane, cover
        // and background then have to be set up for the new side, which is also reported. On the
        // first event m_preDirection is None, and nothing is repeated.
        if (m_slidPane.rightEnabled && m_preDirection == PanSide::Left)
            applySideStartState(Direction::Right);
        m_preDirection = PanSide::Right;
    } else if (offset > 0) {
        if (m_slidPane.leftEnabled && m_preDirection == PanSide::Right)
            applySideStartState(Direction::Left);
        m_preDirection = PanSide::Left;
    } else {
        setFixedPaneDefaultStateBeforeShowSide(Direction::Close);
    }
}

// Distance alone decides, not speed. With width 400 and edge 80 half the way is 160: an offset of
// 159 closes, 160 opens. The translations are read first because moveAnimationWithDirection also
// uses them to name the side it closes. It is called directly, without the start state, so the
// panes continue from where the finger left them.
void XQSlidLayoutController::panReleased()
{
    takeCurrentTranslations();
    m_preDirection = PanSide::None;
    float offset = m_slidPane.currentTranslate;
    int32_t edge = offset < 0 ? m_slidPane.rightEdge : m_slidPane.leftEdge;
    int64_t half = base::boundedInteger<int64_t>(layoutWidth() - edge) / 2;
    if (std::fabs(offset) < static_cast<float>(half))
        moveAnimationWithDirection(Direction::Close);
    else
        moveAnimationWithDirection(offset < 0 ? Direction::Right : Direction::Left);
}

void XQSlidLayoutController::tapOnMiddleView(ui::TapGestureRecognizer&)
{
    moveAnimationWithDirection(Direction::Close);
}

bool XQSlidLayoutController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer)
{
    if (&recognizer != m_slidPanGesture.get())
        return true;
    if (m_slidPaneLocked)
        return false;
    // Asked last, since it needs a hit test and looks through the touched view's recognizers.
    return !hitViewRefusesPan(*m_slidPanGesture);
}

// Looks only at the recognizers of the deepest view hit, not at those of its ancestors. With no
// pane or no view under the finger, nothing objects and the slide may begin.
bool XQSlidLayoutController::hitViewRefusesPan(ui::PanGestureRecognizer& pan) const
{
    auto paneView = slidView();
    if (!paneView)
        return false;
    auto hit = paneView->hitTest(pan.locationInView(paneView.get()), nullptr);
    if (!hit)
        return false;
    if (XQViewLayout::disableSlidPaneTransition(*hit))
        return true;
    double velocity = pan.velocityInView(paneView.get()).x;
    // Any other pan on the hit view wins over the slide, except the page's own scrolling, which
    // would otherwise block sliding almost everywhere on a page. A swipe wins only in its own
    // direction, and a velocity of 0 counts as leftward.
    for (const auto& recognizer : hit->gestureRecognizers()) {
        if (recognizer.get() == &pan || isPageScrollPan(*hit, *recognizer))
            continue;
        if (dynamic_cast<ui::PanGestureRecognizer*>(recognizer.get()))
            return true;
        if (auto* swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(recognizer.get())) {
            if ((swipe->direction() == ui::SwipeDirectionLeft && velocity <= 0)
                || (swipe->direction() == ui::SwipeDirectionRight && velocity > 0))
                return true;
        }
    }
    return false;
}

// Reports ------------------------------------------------------------------------------------------

void XQSlidLayoutController::slidLayoutReportWithType(
    const std::optional<std::string>& type, const std::optional<std::string>& event)
{
    // All events answer the one open call, so the context is kept after each answer. Without a
    // context the layout still moves, but nothing is reported.
    if (!m_openMethodContext)
        return;
    base::Value answer = base::Value::object();
    if (type)
        answer["type"] = *type;
    if (event)
        answer["event"] = *event;
    m_openMethodContext->callbackWithRet(std::move(answer), std::nullopt, false);
}

void XQSlidLayoutController::reportAppearEvent(const std::string& type)
{
    // Set even when there is no context to report to, because panInMiddleView uses the flag to
    // stop preparing the side again.
    m_appearEventReported = true;
    slidLayoutReportWithType(type, std::string("slide"));
}

// Status bar ---------------------------------------------------------------------------------------

std::shared_ptr<ui::ViewController> XQSlidLayoutController::childViewControllerForStatusBarStyle() const
{
    // While a side is open the fixed pane decides the status bar and home indicator, otherwise the
    // slid pane does. The animation's completion asks for both to be refreshed right after
    // m_sideBarShowing changes.
    return m_sideBarShowing ? m_belowCtrl : m_aboveCtrl;
}

std::shared_ptr<ui::ViewController> XQSlidLayoutController::childViewControllerForStatusBarHidden() const
{
    return childViewControllerForStatusBarStyle();
}

std::shared_ptr<ui::ViewController>
XQSlidLayoutController::childViewControllerForHomeIndicatorAutoHidden() const
{
    return childViewControllerForStatusBarStyle();
}
