/*
 * Drives pull-to-refresh and load-more views by comparing a scroll view's offset with a threshold
 * and changing one edge of its content inset. Scroll messages switch the state between 0 and 1
 * during a drag; letting go past the threshold enters state 2, which holds the content with an
 * inset, animates that inset to its loading size and then runs the refreshing block.
 * finishRefreshing returns to state 0 and animates the inset back to its resting value. Attaching
 * and animating take a shared pointer to the view itself, so a shared_ptr must own it by then.
 */
#include "XQEngine/elements/XQRefreshView.h"

#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

namespace {

constexpr double frameInterval = 1.0 / 60;
constexpr double arrowTurnDuration = 0.15;

// Quadratic curve that is slow at both ends: 0.25 gives 2 * 0.0625 = 0.125, and 0.75 gives 1 -
// 0.25 / 2 = 0.875.
double easeInOut(double t)
{
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

std::string currentDateAndTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x %H:%M", &local);
    return text;
}

} // namespace

std::shared_ptr<XQContentInsetAnimation> XQContentInsetAnimation::start(
    const std::shared_ptr<ui::ScrollView>& scrollView, Edge edge, double target,
    std::function<void()> completion)
{
    std::shared_ptr<XQContentInsetAnimation> animation(new XQContentInsetAnimation);
    animation->m_scrollView = scrollView;
    animation->m_edge = edge;
    ui::EdgeInsets inset = scrollView->contentInset();
    // The start value is whatever the inset is now, so an animation that replaces a half-finished
    // one carries on from where that one stopped.
    animation->m_from = edge == Edge::Top ? inset.top : inset.bottom;
    animation->m_to = target;
    animation->m_start = base::RunLoop::main().now();
    animation->m_completion = std::move(completion);
    std::weak_ptr<XQContentInsetAnimation> weak = animation;
    // The timer's block holds the animation weakly, so the caller must keep the returned pointer:
    // dropping it destroys the animation, and the destructor stops the timer without calling the
    // completion.
    animation->m_timer = base::Timer::schedule(
        frameInterval, true,
        [weak](base::Timer&) {
            if (auto strong = weak.lock())
                strong->tick();
        },
        base::RunLoopMode::Common);
    return animation;
}

XQContentInsetAnimation::~XQContentInsetAnimation()
{
    cancel();
}

void XQContentInsetAnimation::cancel()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
    m_completion = nullptr;
}

void XQContentInsetAnimation::tick()
{
    auto scrollView = m_scrollView.lock();
    if (!scrollView) {
        cancel();
        return;
    }
    double t = std::clamp((base::RunLoop::main().now() - m_start) / duration, 0.0, 1.0);
    // Progress comes from elapsed time, so a late tick skips ahead. Going from 120 to 65, the
    // value after 0.125 s is 120 - 55 * 0.5 = 92.5; at the end the exact target is used.
    double value = t >= 1 ? m_to : m_from + (m_to - m_from) * easeInOut(t);
    // The insets are read again at each tick and one edge is replaced, so changes made meanwhile
    // to the other edges survive.
    ui::EdgeInsets inset = scrollView->contentInset();
    (m_edge == Edge::Top ? inset.top : inset.bottom) = value;
    scrollView->setContentInset(inset);
    if (t < 1)
        return;
    // The completion is moved out first because cancel clears the member. It runs last, with the
    // timer stopped, so it may start another animation that replaces this one.
    auto completion = std::move(m_completion);
    cancel();
    if (completion)
        completion();
}

XQRefreshView::XQRefreshView(XQContentInsetAnimation::Edge edge, double threshold,
    const std::string& arrowPath, std::string textDown, std::string textUp)
    : m_lastUpdatedLabel(ui::Label::create())
    , m_statusLabel(ui::Label::create())
    , m_arrowImage(ui::Layer::create())
    , m_activityView(ui::ActivityIndicatorView::create(ui::ActivityIndicatorStyle::Medium))
    , m_textDown(engineLocalizedString(textDown))
    , m_textUp(engineLocalizedString(textUp))
    , m_textLoading(engineLocalizedString("加载中..."))
    , m_refreshThreshold(threshold)
    , m_edge(edge)
{
    setAutoresizingMask(ui::FlexibleWidth);
    setBackgroundColor(ui::Color::systemBackground());
    const ui::Color textColor(109 / 255.0, 128 / 255.0, 153 / 255.0);
    for (auto* label : { &m_lastUpdatedLabel, &m_statusLabel }) {
        (*label)->setTextColor(textColor);
        (*label)->setBackgroundColor(ui::Color::clear());
        (*label)->setTextAlignment(ui::TextAlignment::center);
        addSubview(*label);
    }
    m_lastUpdatedLabel->setFont(ui::Font::systemFont(12));
    m_statusLabel->setFont(ui::Font::boldSystemFont(13));
    m_arrowImage->setContentsGravity(ui::ContentsGravity::ResizeAspect);
    m_arrowImage->setContents(ui::Image::fromFile(arrowPath, ui::Screen::main().scale()));
    layer()->addSublayer(m_arrowImage);
    addSubview(m_activityView);
    setState(0);
}

XQRefreshView::~XQRefreshView()
{
    if (m_insetAnimation)
        m_insetAnimation->cancel();
}

void XQRefreshView::attach(const std::shared_ptr<ui::ScrollView>& scrollView)
{
    scrollView->setBounces(true);
    scrollView->setAlwaysBounceVertical(true);
    // shared() needs a shared_ptr that already owns the view, so the factory methods call attach
    // after make_shared and not from a constructor.
    scrollView->addSubview(shared());
    m_scrollView = scrollView;
}

void XQRefreshView::setState(int64_t state)
{
    switch (state) {
    case 2:
        m_statusLabel->setText(m_textLoading);
        m_activityView->startAnimating();
        ui::View::performWithoutAnimation([&] { m_arrowImage->setHidden(true); });
        break;
    case 1:
        m_statusLabel->setText(m_textUp);
        ui::View::animate(arrowTurnDuration,
            [&] { m_arrowImage->setTransform(ui::Transform3D::rotation(std::numbers::pi, 0, 0, 1)); });
        break;
    case 0:
        if (m_state == 1)
            ui::View::animate(
                arrowTurnDuration, [&] { m_arrowImage->setTransform(ui::Transform3D::identity()); });
        m_statusLabel->setText(m_textDown);
        m_activityView->stopAnimating();
        // State 2 only hides the arrow and leaves its half turn in place, so coming back from 2
        // has to show it and reset the transform too.
        ui::View::performWithoutAnimation([&] {
            m_arrowImage->setHidden(false);
            m_arrowImage->setTransform(ui::Transform3D::identity());
        });
        m_state = state;
        if (m_showTime)
            updateLastUpdatedLabel();
        break;
    default:
        break;
    }
    m_state = state;
}

void XQRefreshView::setBgColor(std::optional<ui::Color> color)
{
    if (color)
        setBackgroundColor(color);
}

void XQRefreshView::setTextColor(std::optional<ui::Color> color)
{
    if (!color)
        return;
    m_lastUpdatedLabel->setTextColor(*color);
    m_statusLabel->setTextColor(*color);
}

void XQRefreshView::setTextDown(std::string text)
{
    m_textDown = std::move(text);
    updateStatusLabel();
}

void XQRefreshView::setTextUp(std::string text)
{
    m_textUp = std::move(text);
    updateStatusLabel();
}

void XQRefreshView::setTextLoading(std::string text)
{
    m_textLoading = std::move(text);
    updateStatusLabel();
}

// From now on updateLastUpdatedLabel prefers this text to the clock.
void XQRefreshView::setTextTime(std::string text)
{
    m_textTime = std::move(text);
    m_lastUpdatedLabel->setText(*m_textTime);
}

// Layout has to run again: without the time line the status text takes the full 48-point height,
// and the arrow and spinner move 30 points towards the middle.
void XQRefreshView::setShowTime(bool show)
{
    m_showTime = show;
    m_lastUpdatedLabel->setHidden(!show);
    layoutFrame(frame());
}

void XQRefreshView::setArrowImage(std::shared_ptr<ui::Image> image)
{
    m_arrowImage->setContents(std::move(image));
}

void XQRefreshView::updateStatusLabel()
{
    switch (m_state) {
    case 0:
        m_statusLabel->setText(m_textDown);
        break;
    case 1:
        m_statusLabel->setText(m_textUp);
        break;
    case 2:
        m_statusLabel->setText(m_textLoading);
        break;
    default:
        break;
    }
}

void XQRefreshView::updateLastUpdatedLabel()
{
    if (m_textTime)
        m_lastUpdatedLabel->setText(*m_textTime);
    else
        m_lastUpdatedLabel->setText(engineLocalizedString("最后更新") + ": " + currentDateAndTime());
}

// Vertical positions are measured up from the baseline. A 320 by 800 header has its baseline at
// 800, so the time line starts at 770, the status text at 752 and the arrow at x 160 - 120 = 40. A
// footer with threshold 50 has them at 20 and 2, near its top.
void XQRefreshView::layoutFrame(const ui::Rect& rect)
{
    double w = rect.size.width;
    double base = layoutBaseline(rect);
    m_lastUpdatedLabel->setFrame(ui::Rect(0, base - 30, w, 20));
    m_statusLabel->setFrame(ui::Rect(0, base - 48, w, m_showTime ? 20 : 48));
    double x = std::trunc(m_showTime ? w / 2 - 120 : w / 2 - 90);
    ui::View::performWithoutAnimation([&] { m_arrowImage->setFrame(ui::Rect(x, base - 45, 20, 36)); });
    m_activityView->setFrame(ui::Rect(x, base - 35, 20, 20));
}

void XQRefreshView::layoutSubviews()
{
    ui::View::layoutSubviews();
    layoutFrame(bounds());
}

// In state 2 the inset also contains the loading band, and taking it as the resting value would
// make finishRefreshing leave the content shifted.
void XQRefreshView::calculateDefaultContentInset()
{
    auto scroll = scrollView();
    if (m_state != 2 && scroll)
        m_defaultContentInset = edgeInset(*scroll);
}

double XQRefreshView::edgeInset(const ui::ScrollView& scrollView) const
{
    ui::EdgeInsets inset = scrollView.contentInset();
    return m_edge == XQContentInsetAnimation::Edge::Top ? inset.top : inset.bottom;
}

void XQRefreshView::setEdgeInset(ui::ScrollView& scrollView, double value) const
{
    ui::EdgeInsets inset = scrollView.contentInset();
    (m_edge == XQContentInsetAnimation::Edge::Top ? inset.top : inset.bottom) = value;
    scrollView.setContentInset(inset);
}

// A running animation is cancelled and its completion is lost with it, so finishing while the
// inset still moves towards its loading size means the refreshing block is not called.
// m_insetAnimation is what keeps the new animation alive.
void XQRefreshView::animateEdgeInset(double target, void (XQRefreshView::*then)())
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    std::weak_ptr<XQRefreshView> weak = sharedAs<XQRefreshView>();
    if (m_insetAnimation)
        m_insetAnimation->cancel();
    m_insetAnimation = XQContentInsetAnimation::start(scroll, m_edge, target, [weak, then] {
        if (auto strong = weak.lock())
            ((*strong).*then)();
    });
}

void XQRefreshView::callRefreshingBlock()
{
    if (m_refreshingBlock)
        m_refreshingBlock();
}

void XQRefreshView::callFinishRefreshingBlock()
{
    if (m_finishRefreshingBlock)
        m_finishRefreshingBlock();
}

// The state changes before the slide back, and the finish block runs when the slide has ended. In
// state 0 nothing happens, so a repeated call does not run the block twice.
void XQRefreshView::finishRefreshing()
{
    if (m_state == 0)
        return;
    setState(0);
    animateEdgeInset(m_defaultContentInset, &XQRefreshView::callFinishRefreshingBlock);
}

// The resting inset read here counts towards the threshold: with a top inset of 20 the header
// needs a pull of 20 + 65 = 85.
void XQRefreshView::scrollViewWillBeginDragging(ui::ScrollView&)
{
    calculateDefaultContentInset();
}

// The header.

XQRefreshHeader::XQRefreshHeader(const ui::Rect& frame)
    : XQRefreshView(XQContentInsetAnimation::Edge::Top, defaultRefreshThreshold,
        XQEngineResource::refreshArrowImagePath(), "下拉可以刷新...", "松开可以刷新...")
{
    // Layout happens here and not in the base constructor because layoutFrame calls
    // layoutBaseline, which is pure virtual there.
    setFrame(frame);
    layoutFrame(frame);
}

std::shared_ptr<XQRefreshHeader> XQRefreshHeader::initWithScrollView(
    const std::shared_ptr<ui::ScrollView>& scrollView)
{
    double width = std::trunc(scrollView->bounds().size.width);
    double height = std::trunc(ui::Screen::main().bounds().size.height);
    auto header = std::make_shared<XQRefreshHeader>(ui::Rect(0, -height, width, height));
    header->attach(scrollView);
    return header;
}

// Moves the header up by the inset: height 800 and inset 20 give y -820, with the lower edge at
// -20.
void XQRefreshHeader::didDefaultContentInsetChanged(const ui::EdgeInsets& insets)
{
    m_defaultContentInset = insets.top;
    ui::Rect rect = frame();
    rect.origin.y = -rect.size.height - m_defaultContentInset;
    setFrame(rect);
}

// Pulling down makes the offset negative. With a distance of 65, an offset of -66 switches to
// state 1 and -64 switches back; exactly -65 changes nothing.
void XQRefreshHeader::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (state() == 2 || !scrollView.isDragging())
        return;
    double y = scrollView.contentOffset().y;
    if (state() == 1 && -thresholdDistance() < y && y < 0)
        setState(0);
    else if (state() == 0 && y < -thresholdDistance())
        setState(1);
}

void XQRefreshHeader::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    // The position decides here, not state 1, and the limit itself counts: letting go at exactly
    // -65 refreshes.
    if (state() != 2 && scrollView.contentOffset().y <= -thresholdDistance())
        beginRefreshing();
}

void XQRefreshHeader::beginRefreshing()
{
    if (state() == 2)
        return;
    // State 2 comes first so that scroll messages caused by the moves below return early in
    // scrollViewDidScroll.
    setState(2);
    calculateDefaultContentInset();
    auto scroll = scrollView();
    if (!scroll)
        return;
    if (scroll->contentOffset().y > -thresholdDistance())
        scroll->setContentOffset(ui::Point { 0, -thresholdDistance() });
    // The inset takes the size of the present pull, so the content stays where the finger left it:
    // an offset of -120 gives an inset of 120, which the posted animation then shrinks to 65.
    setEdgeInset(*scroll, -scroll->contentOffset().y);
    std::weak_ptr<XQRefreshHeader> weak = sharedAs<XQRefreshHeader>();
    // callRefreshingBlock is protected in the base, so its address has to be taken through the
    // derived class.
    base::post([weak] {
        if (auto strong = weak.lock())
            strong->animateEdgeInset(strong->thresholdDistance(), &XQRefreshHeader::callRefreshingBlock);
    });
}

// The footer.

XQRefreshFooter::XQRefreshFooter(const ui::Rect& frame)
    : XQRefreshView(XQContentInsetAnimation::Edge::Bottom, defaultRefreshThreshold,
        XQEngineResource::refreshFooterArrowImagePath(), "上拉可以加载...", "松开可以加载...")
{
    setFrame(frame);
    layoutFrame(frame);
}

std::shared_ptr<XQRefreshFooter> XQRefreshFooter::initWithScrollView(
    const std::shared_ptr<ui::ScrollView>& scrollView)
{
    ui::Size size = scrollView->bounds().size;
    double y = std::max(size.height, scrollView->contentSize().height);
    double height = std::trunc(ui::Screen::main().bounds().size.height);
    auto footer = std::make_shared<XQRefreshFooter>(ui::Rect(0, y, std::trunc(size.width), height));
    footer->attach(scrollView);
    return footer;
}

double XQRefreshFooter::contentEnd(const ui::ScrollView& scrollView)
{
    return std::max(scrollView.contentSize().height, scrollView.frame().size.height);
}

void XQRefreshFooter::contentSizeDidChange()
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    ui::Size size = scroll->bounds().size;
    ui::Rect rect(0, std::max(size.height, scroll->contentSize().height), size.width, frame().size.height);
    if (!(rect == frame()))
        setFrame(rect);
}

// The base method is called explicitly, because the override would otherwise lose the reading of
// the resting inset.
void XQRefreshFooter::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    contentSizeDidChange();
    XQRefreshView::scrollViewWillBeginDragging(scrollView);
}

void XQRefreshFooter::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    contentSizeDidChange();
    if (state() == 2 || !scrollView.isDragging())
        return;
    // With a view 600 high, content of 1000 and a distance of 50 the line is at 1050: an offset of
    // 451 puts the bottom at 1051 and gives state 1, 449 gives state 0 again, and exactly 450
    // changes nothing.
    double y = scrollView.contentOffset().y;
    double bottom = y + scrollView.bounds().size.height;
    double end = thresholdDistance() + contentEnd(scrollView);
    if (state() == 0 && bottom > end && y > 0)
        setState(1);
    else if (state() == 1 && bottom < end && y > 0)
        setState(0);
}

void XQRefreshFooter::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    contentSizeDidChange();
    double y = scrollView.contentOffset().y;
    if (state() != 2 && y + scrollView.bounds().size.height >= thresholdDistance() + contentEnd(scrollView)
        && y > 0)
        beginRefreshing();
}

void XQRefreshFooter::beginRefreshing()
{
    if (state() == 2)
        return;
    setState(2);
    auto scroll = scrollView();
    if (!scroll)
        return;
    double height = scroll->bounds().size.height;
    double end = thresholdDistance() + contentEnd(*scroll);
    double y = scroll->contentOffset().y;
    // At offset 0 or less the content stays put, so starting from code at the top does not jump to
    // the end.
    if (y + height < end && y > 0)
        scroll->setContentOffset(ui::Point { 0, end - height });
    // The bottom inset becomes what keeps the content where it is (the part of the visible area
    // below the content), then grows to hold the threshold band below the content end. The
    // content offset itself (a position, not a distance below the content) would let the content
    // jump on the way there.
    setEdgeInset(*scroll, std::max(0.0, scroll->contentOffset().y + height - scroll->contentSize().height));
    // For content of 1000 in a view of 600, an offset of 460 has just set the inset to 460 + 600 -
    // 1000 = 60, which the posted animation shrinks to 50. At offset 0 the sum is negative, so the
    // inset starts at 0 and grows.
    std::weak_ptr<XQRefreshFooter> weak = sharedAs<XQRefreshFooter>();
    base::post([weak] {
        if (auto strong = weak.lock())
            strong->animateEdgeInset(strong->loadingInset(), &XQRefreshFooter::callRefreshingBlock);
    });
}

// The inset counts from the end of the real content, so short content needs more: content of 200
// in a view of 600 with a distance of 50 gives 50 + 400 = 450.
double XQRefreshFooter::loadingInset() const
{
    auto scroll = scrollView();
    if (!scroll)
        return thresholdDistance();
    return thresholdDistance() + std::max(0.0, contentEnd(*scroll) - scroll->contentSize().height);
}
