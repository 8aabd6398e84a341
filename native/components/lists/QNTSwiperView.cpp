/*
 * Runs a paged carousel on a collection view, working in cell indices and turning them into page
 * numbers by a remainder, since a loop repeats the pages over many cells. Page counts, margins and
 * layout passes size the cells and place the view. Programmatic changes, autoplay ticks and drags
 * then move its content offset. The scroll callbacks read the offset back to update the dots and
 * tell the delegate. The flags m_quiet, m_placing and m_settling hold back reports while the view
 * is put in place, and m_lastContentOffset is the reference for reported displacement.
 */
#include "native/components/lists/QNTSwiperView.h"

#include "XQEngine/windows/XQScrollViewExtension.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/PageControl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

ui::AnimationCurve swiperCurveForEasing(unsigned easing)
{
    switch (easing) {
    case QNTSwiperView::EasingEaseIn:
        return ui::AnimationCurve::EaseIn;
    case QNTSwiperView::EasingEaseOut:
        return ui::AnimationCurve::EaseOut;
    case QNTSwiperView::EasingLinear:
        return ui::AnimationCurve::Linear;
    // EasingEaseInOut and unlisted values both end here, so an unknown number still gives a usable
    // curve.
    default:
        return ui::AnimationCurve::EaseInOut;
    }
}

} // namespace

// m_mainView and m_flowLayout are still null after construction, and setters such as
// setNumberOfItems use them unchecked, so a usable view comes from create().
QNTSwiperView::QNTSwiperView(const ui::Rect& frame)
    : ui::View(frame)
    , m_currentPageDotColor(ui::Color::black())
    , m_pageDotColor(0, 0, 0, 0.3)
{
}

QNTSwiperView::~QNTSwiperView()
{
    if (m_timer)
        m_timer->invalidate();
    // The settling call and the autoplay step are queued with this view as their owner, and this
    // drops those still waiting.
    base::RunLoop::main().cancelDelayedCalls(this);
    // Null when the view was constructed without create().
    if (m_mainView) {
        m_mainView->setDelegate({});
        m_mainView->setDataSource({});
    }
}

std::shared_ptr<QNTSwiperView> QNTSwiperView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<QNTSwiperView>(frame);
    view->setupMainView();
    return view;
}

void QNTSwiperView::setupMainView()
{
    auto self = sharedAs<QNTSwiperView>();
    m_flowLayout = QNTSwiperLayout::create();
    // Both spacings must stay 0: scrollToIndex and currentIndex take cell n to start at n times
    // the item size, and a gap would add an error that grows with n.
    m_flowLayout->setMinimumLineSpacing(0);
    m_flowLayout->setMinimumInteritemSpacing(0);
    m_flowLayout->setScrollDirection(isHorizontal() ? ui::CollectionViewScrollDirection::Horizontal
                                                    : ui::CollectionViewScrollDirection::Vertical);
    // The layout holds its delegate weakly, so the view owning the layout makes no ownership
    // cycle.
    m_flowLayout->setDelegate(std::static_pointer_cast<QNTSwiperLayoutDelegate>(self));

    m_mainView = ui::CollectionView::create(bounds(), m_flowLayout);
    m_mainView->setBackgroundColor(ui::Color::clear());
    m_mainView->setDecelerationRate(ui::ScrollView::decelerationRateFast);
    m_mainView->setBounces(false);
    m_mainView->setShowsHorizontalScrollIndicator(false);
    m_mainView->setShowsVerticalScrollIndicator(false);
    m_mainView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    m_mainView->setScrollsToTop(false);
    m_mainView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    m_mainView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    // An outer gesture takes a pan that starts at the first or last page pointing beyond it.
    XQScrollViewExtension::setShouldHookGestureDelegate(*m_mainView, true);
    addSubview(m_mainView);
    // The layout pass works only on a change of size: a view made with its size needs its page
    // size now.
    if (!bounds().isEmpty())
        updateFlowLayout();
}

// Settings ---------------------------------------------------------------------------------------------

void QNTSwiperView::setDelegate(std::weak_ptr<QNTSwiperViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    // Cleared before the delegate is asked, so an expired delegate, or one that gives no factory,
    // leaves cellForItem not calling setupCustomCell.
    m_hasCustomCell = false;
    auto held = m_delegate.lock();
    if (!held)
        return;
    auto factory = held->collectionViewCellClassForSwiperView(*this);
    if (!factory)
        factory = held->collectionViewCellNibForSwiperView(*this);
    if (!factory)
        return;
    m_mainView->registerCell(cellReuseIdentifier, std::move(factory));
    m_hasCustomCell = true;
}

void QNTSwiperView::setScrollDirection(long direction)
{
    // Turned once it shows pages: they run along the other axis, sized for it, the page shown kept.
    bool keep = direction != m_scrollDirection && m_totalItemsCount > 0 && !m_mainView->bounds().isEmpty();
    // Read before the direction changes, because currentIndex measures along the axis the flow
    // layout has now.
    long cell = keep ? currentIndex() : -1;
    m_scrollDirection = direction;
    m_flowLayout->setScrollDirection(isHorizontal() ? ui::CollectionViewScrollDirection::Horizontal
                                                    : ui::CollectionViewScrollDirection::Vertical);
    if (!keep)
        return;
    bool wasQuiet = m_quiet;
    m_quiet = true;
    // placeAt later sets only the component along the new axis, so the offset left on the old one
    // is cleared here. m_quiet keeps this jump from being reported as a page change.
    m_mainView->setContentOffset({ 0, 0 });
    m_quiet = wasQuiet;
    applyFlowLayout(cell);
    updatePageControlFrame();
}

void QNTSwiperView::setShowPageControl(bool show)
{
    m_showPageControl = show;
    if (m_pageControl)
        m_pageControl->setHidden(!show);
}

void QNTSwiperView::setCurrentPageDotColor(const ui::Color& color)
{
    m_currentPageDotColor = color;
    if (m_pageControl)
        m_pageControl->setCurrentPageIndicatorTintColor(color);
}

void QNTSwiperView::setPageDotColor(const ui::Color& color)
{
    m_pageDotColor = color;
    if (m_pageControl)
        m_pageControl->setPageIndicatorTintColor(color);
}

void QNTSwiperView::setAutoScroll(bool autoScroll)
{
    m_autoScroll = autoScroll;
    // The timer is rebuilt even when the flag is unchanged; the interval setter and
    // setNumberOfItems rely on this to restart it.
    invalidateTimer();
    if (autoScroll)
        setupTimer();
}

void QNTSwiperView::setAutoScrollTimeInterval(double seconds)
{
    m_autoScrollTimeInterval = seconds;
    // A scheduled timer keeps the interval it was made with, so a new one takes effect only
    // through a restart.
    setAutoScroll(m_autoScroll);
}

void QNTSwiperView::setAutoScrollDuration(double seconds)
{
    if (seconds == m_autoScrollDuration)
        return;
    m_autoScrollDuration = seconds;
    // A step reads the duration when its animation starts, so the restart only gives a full
    // interval before the next tick.
    setAutoScroll(m_autoScroll);
}

void QNTSwiperView::setPreviousMargin(double margin)
{
    m_previousMargin = margin;
    updateFlowLayout();
}

void QNTSwiperView::setNextMargin(double margin)
{
    m_nextMargin = margin;
    updateFlowLayout();
}

void QNTSwiperView::setSnapToEdge(bool snap)
{
    m_snapToEdge = snap;
    updateFlowLayout();
}

void QNTSwiperView::setInfiniteLoop(bool loop)
{
    if (loop == m_infiniteLoop)
        return;
    m_infiniteLoop = loop;
    unsigned long count = m_numberOfItems;
    if (count == 0)
        return;
    // The cells are made again: the page shown stays shown, in the middle copy when looping.
    if (m_savedCurrentIndex < 0 && !m_mainView->bounds().isEmpty())
        m_savedCurrentIndex = pageControlIndexWithCurrentCellIndex(currentIndex());
    // setNumberOfItems ignores an unchanged count, so the count is zeroed to force a rebuild. This
    // comes after the shown page is saved, since finding that page needs the real count as
    // divisor.
    m_numberOfItems = 0;
    setNumberOfItems(count);
}

void QNTSwiperView::setNumberOfItems(unsigned long count)
{
    if (count == m_numberOfItems)
        return;
    invalidateTimer();
    m_numberOfItems = count;
    // Three looping pages with the full 100 copies make 300 cells. Placing then starts at cell
    // 150, which is page 0 with 50 copies on either side.
    m_totalItemsCount = static_cast<long>(m_infiniteLoop ? loopCopiesForItems(count) * count : count);
    if (count < 2) {
        m_mainView->setScrollEnabled(false);
        invalidateTimer();
    } else {
        m_mainView->setScrollEnabled(true);
        setAutoScroll(m_autoScroll);
    }
    setupPageControl();
    m_mainView->reloadData();
    // setupPageControl has just made new dots without a frame, so they are positioned, and hidden
    // if need be, here.
    updatePageControlFrame();
    // With no size there is no offset to compute; layoutSubviews places the view once it gets one.
    if (m_mainView->bounds().isEmpty())
        return;
    // A page asked for before there were cells lands in the middle copy too, like one the layout
    // pass applies.
    if (m_savedCurrentIndex >= 0 && m_totalItemsCount > 0)
        placeAt(savedCell());
    else if (m_infiniteLoop && count >= 2)
        placeAt(m_totalItemsCount / 2);
}

long QNTSwiperView::heldPage(long page) const
{
    // std::clamp needs its lower bound not above its upper one, and with no pages the upper one
    // would be -1. Only negative pages are corrected until a count is known.
    if (m_numberOfItems == 0)
        return std::max(0L, page);
    // With 4 pages, 9 becomes 3 and -2 becomes 0.
    return std::clamp(page, 0L, static_cast<long>(m_numberOfItems) - 1);
}

long QNTSwiperView::savedCell()
{
    // The held page is used for the cell, but the saved one stays unclamped until settled. If page
    // 3 is asked for while there is one page, the view shows page 0 now and reaches page 3 once
    // the count becomes 4.
    long page = heldPage(m_savedCurrentIndex);
    if (m_settled)
        m_savedCurrentIndex = -1;
    // With 4 looping pages in 400 cells, saved page 2 gives cell 202.
    return m_infiniteLoop ? m_totalItemsCount / 2 + page : page;
}

void QNTSwiperView::beginSettling()
{
    // m_settled is not reset, so a view settles once; later size changes leave it settled.
    if (m_settled || m_settling)
        return;
    m_settling = true;
    std::weak_ptr<QNTSwiperView> weakSelf = sharedAs<QNTSwiperView>();
    base::RunLoop::main().performAfter(
        0,
        [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Both flags change before the report below, because currentIndexChanged returns early
            // while m_settling is set.
            self->m_settling = false;
            self->m_settled = true;
            // Placed: the page asked for is shown. Without cells it still waits for them.
            if (self->m_totalItemsCount > 0 && !self->m_mainView->bounds().isEmpty())
                self->m_savedCurrentIndex = -1;
            // The page it settled on is reported once, to the listeners of that turn too.
            if (self->m_numberOfItems > 0) {
                // m_reportedPage starts at 0, so a view that settles on page 0 without an earlier
                // report tells the delegate nothing.
                long page = self->pageControlIndexWithCurrentCellIndex(self->currentIndex());
                if (page != self->m_reportedPage)
                    self->currentIndexChanged(page);
            }
        },
        this, base::RunLoopMode::Common);
}

void QNTSwiperView::placeAt(long cell)
{
    // The view is put in place, not moved: no displacement is reported, and the place becomes the
    // reference of the next one.
    bool wasPlacing = m_placing;
    m_placing = true;
    scrollToIndex(cell, false);
    m_placing = wasPlacing;
    // Read back rather than computed, as scrollToIndex may have clamped the offset.
    m_lastContentOffset = m_mainView->contentOffset();
}

long QNTSwiperView::loopCopiesForItems(unsigned long count)
{
    if (count == 0)
        return loopCopies;
    auto fitting = static_cast<long>(std::min<unsigned long>(base::limits::maxLoopItems / count, loopCopies));
    // At least two copies are made even if that exceeds the limit, and an odd number is rounded
    // down: room for 7 copies gives 6. Half of an even number of copies is a whole number of
    // copies, so the middle cell is always page 0.
    long copies = std::max(fitting, 2L);
    return copies - copies % 2;
}

// Geometry ---------------------------------------------------------------------------------------------

ui::Point QNTSwiperView::withAlong(ui::Point point, double value) const
{
    if (isHorizontal())
        point.x = value;
    else
        point.y = value;
    return point;
}

double QNTSwiperView::maximumOffsetAlong() const
{
    return std::max(0.0, along(m_mainView->contentSize()) - along(m_mainView->bounds().size));
}

// Only the length along the scroll axis is divided; across it a page fills the view. A horizontal
// view 360 wide with margins of 20 and 20 and two pages per screen gets pages 160 wide. Margins
// larger than the view give 0, which currentIndex reads as cell 0.
ui::Size QNTSwiperView::calculatedItemSize() const
{
    ui::Size size = bounds().size;
    // Pages per screen below one would make pages larger than the view; none at all, no size.
    double perScreen = m_displayMultipleItems > 0 ? m_displayMultipleItems : 1;
    if (isHorizontal())
        size.width = std::max(0.0, (size.width - m_previousMargin - m_nextMargin) / perScreen);
    else
        size.height = std::max(0.0, (size.height - m_previousMargin - m_nextMargin) / perScreen);
    return size;
}

void QNTSwiperView::updateFlowLayout()
{
    // The cell is found before applyFlowLayout changes the item size, since the present offset
    // only makes sense with the present size. -1 means there is no cell to keep.
    applyFlowLayout(m_totalItemsCount > 0 && !m_mainView->bounds().isEmpty() ? currentIndex() : -1);
}

void QNTSwiperView::applyFlowLayout(long keptCell)
{
    // Pages of another size: the cell shown stays shown (at its new offset), which is no move; what
    // the view passes through on the way is not reported.
    bool wasQuiet = m_quiet;
    m_quiet = true;
    ui::EdgeInsets inset;
    // With snapToEdge the margins become part of the content as insets, which is why scrollToIndex
    // does not subtract the previous margin in that mode.
    if (m_snapToEdge) {
        if (isHorizontal())
            inset = { 0, m_previousMargin, 0, m_nextMargin };
        else
            inset = { m_previousMargin, 0, m_nextMargin, 0 };
    }
    m_flowLayout->setSectionInset(inset);
    m_flowLayout->setItemSize(calculatedItemSize());
    m_flowLayout->invalidateLayout();
    m_mainView->reloadData();
    // Restored before placeAt, so the final placement can still update the dots and report a page.
    m_quiet = wasQuiet;
    if (keptCell >= 0 && keptCell < m_totalItemsCount)
        placeAt(keptCell);
}

long QNTSwiperView::currentIndex() const
{
    ui::Size size = m_mainView->bounds().size;
    if (size.width == 0 || size.height == 0)
        return 0;
    ui::Size item = m_flowLayout->itemSize();
    bool horizontal = m_flowLayout->scrollDirection() == ui::CollectionViewScrollDirection::Horizontal;
    double extent = horizontal ? item.width : item.height;
    double offset = horizontal ? m_mainView->contentOffset().x : m_mainView->contentOffset().y;
    // Guards the division below; a page has no extent when the margins use up the view.
    if (extent <= 0)
        return 0;
    // Adding half a page rounds to the nearest cell: with pages of 300, offset 440 gives 1 and
    // offset 460 gives 2. An offset that is short of the cell's start by the previous margin still
    // gives that cell while the margin is at most half a page.
    double index = std::trunc((extent * 0.5 + offset) / extent);
    return index < 0 ? 0 : static_cast<long>(index);
}

long QNTSwiperView::pageControlIndexWithCurrentCellIndex(long cell) const
{
    if (m_numberOfItems == 0)
        return cell;
    // With 4 pages, cell 203 shows page 3.
    return cell % static_cast<long>(m_numberOfItems);
}

void QNTSwiperView::scrollToIndex(long cell, bool animated)
{
    // The content size comes from the layout pass: one is due after a reload.
    m_mainView->layoutIfNeeded();
    double extent = along(m_flowLayout->itemSize());
    // Stopping short of the cell by the previous margin lets the page before it peek in: with
    // pages of 320 and a margin of 20, cell 3 goes to 940.
    double offset = extent * static_cast<double>(cell) - (m_snapToEdge ? 0 : m_previousMargin);
    // Without a loop the first page would otherwise go to minus the margin, and the last ones past
    // the end. An empty content size is left out, because its maximum of 0 would send every cell
    // to the start.
    if (!m_infiniteLoop && along(m_mainView->contentSize()) > 0)
        offset = std::clamp(offset, 0.0, maximumOffsetAlong());
    m_mainView->setContentOffset(withAlong(m_mainView->contentOffset(), offset), animated);
    // Set to the goal at once, even for an animated move, so a drag released on the way is
    // compared with the goal.
    m_lastIndex = static_cast<unsigned long>(std::max(0L, cell));
}

void QNTSwiperView::makeScrollViewScrollToIndex(long page)
{
    // Without cells, or before the view has its size, there is nowhere to move yet: the page is
    // kept for the layout pass or the next page count, the last one asked for winning. Until the
    // view has been shown with its size it is placed there, not moved: the page's calls made
    // before it shows reach the same page in whatever order they come.
    if (m_totalItemsCount == 0 || m_mainView->bounds().isEmpty() || !m_settled) {
        m_scrollSourceType = ScrollSourceOther;
        m_savedCurrentIndex = std::max(0L, page);
        // Until settled the page also stays saved, so it is applied again when the page count or
        // size changes.
        if (m_totalItemsCount > 0 && !m_mainView->bounds().isEmpty())
            placeAt(savedCell());
        return;
    }
    // A page beyond the pages is the last one: the view, its dots and "change" agree on it.
    page = heldPage(page);
    // Asking for the page already shown leaves the autoplay timer and the scroll source untouched.
    if (page == pageControlIndexWithCurrentCellIndex(currentIndex()))
        return;
    m_scrollSourceType = ScrollSourceOther;
    if (m_autoScroll)
        invalidateTimer();
    // Holds back the dots and page reports until this page is reached: a move from page 0 to page
    // 3 does not report 1 and 2.
    m_targetIndex = page;
    // A loop goes to the page's cell in the middle copy, whichever copy is showing, which keeps
    // room to scroll both ways.
    long cell = m_infiniteLoop ? m_totalItemsCount / 2 + page : page;
    scrollToIndex(cell, true);
    if (m_autoScroll)
        setupTimer();
}

// Autoplay ---------------------------------------------------------------------------------------------

bool QNTSwiperView::isTimerRunning() const
{
    return m_timer && m_timer->isValid();
}

void QNTSwiperView::setupTimer()
{
    // Stopping the old timer first keeps to one running timer however often this is called.
    invalidateTimer();
    std::weak_ptr<QNTSwiperView> weakSelf = sharedAs<QNTSwiperView>();
    m_timer = base::Timer::schedule(
        m_autoScrollTimeInterval, true,
        [weakSelf](base::Timer&) {
            if (auto self = weakSelf.lock())
                self->automaticScroll();
        },
        base::RunLoopMode::Common);
}

void QNTSwiperView::invalidateTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
}

void QNTSwiperView::automaticScroll()
{
    if (m_totalItemsCount == 0)
        return;
    m_scrollSourceType = ScrollSourceAutoplay;
    long next = currentIndex() + 1;
    // With several pages per screen the end is reached before the last cell leads. For 5 pages,
    // two per screen, the view stops with cell 3 leading; cell 4 would be clamped to the same
    // offset, so autoplay goes back to 0 instead.
    if (!m_infiniteLoop && m_displayMultipleItems >= 2) {
        double offset = along(m_mainView->contentOffset());
        double end = along(m_mainView->contentSize()) - along(m_mainView->bounds().size);
        if (offset == end)
            next = 0;
    }
    scrollToIndex(next);
}

void QNTSwiperView::scrollToIndex(long cell)
{
    // Past the last cell comes page 0 again. A loop jumps without animation to page 0 in the
    // middle copy, while a plain list animates back to its start.
    if (cell == 0 || cell >= m_totalItemsCount) {
        if (m_infiniteLoop)
            placeAt(m_totalItemsCount / 2);
        else
            m_mainView->setContentOffset({ 0, 0 }, true);
        return;
    }
    // With no next margin the following page can lie wholly outside the view. One point of
    // movement brings its edge in before the animation starts; with a margin it already shows.
    if (m_nextMargin == 0) {
        ui::Point offset = m_mainView->contentOffset();
        m_mainView->setContentOffset(withAlong(offset, along(offset) + 1));
    }
    std::weak_ptr<QNTSwiperView> weakSelf = sharedAs<QNTSwiperView>();
    base::RunLoop::main().performAfter(
        autoplayStepDelay,
        [weakSelf, cell] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            ui::AnimationOptions options;
            // Curve and duration are read after the delay, so settings changed since the tick
            // apply to this step.
            options.curve = swiperCurveForEasing(self->m_easingFunction);
            ui::View::animate(
                self->m_autoScrollDuration, 0, options,
                [weakSelf, cell] {
                    if (auto view = weakSelf.lock()) {
                        // The offset is set without the scroll view's own animation, so the
                        // surrounding block's duration and curve drive the movement.
                        view->scrollToIndex(cell, false);
                        view->m_mainView->layoutIfNeeded();
                    }
                },
                [weakSelf](bool) {
                    // The flag is ignored, so an interrupted step also reports where it rests.
                    if (auto view = weakSelf.lock())
                        view->didEndScrolling();
                });
        },
        this, base::RunLoopMode::Common);
}

// Layout -----------------------------------------------------------------------------------------------

void QNTSwiperView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect area = bounds();
    // Passes that leave the size alone stop here and so do not disturb the scroll position or the
    // timer.
    if (area.isEmpty() || area == m_mainView->frame())
        return;
    if (m_autoScroll)
        invalidateTimer();
    // The new frame must come before updateFlowLayout, which measures the collection view's bounds
    // when placing the kept cell.
    m_mainView->setFrame(area);
    updateFlowLayout();

    // A saved page waits, when there are no cells yet, for the page count that brings them.
    beginSettling();
    long target = currentIndex();
    if (m_savedCurrentIndex >= 0 && m_totalItemsCount > 0)
        target = savedCell();
    // Cell 0 has nothing before it, so a loop starting there could not be dragged backwards; the
    // middle copy shows the same page.
    if (m_infiniteLoop && m_numberOfItems >= 2 && target == 0)
        target = m_totalItemsCount / 2;
    if (m_totalItemsCount > 0 && target < m_totalItemsCount)
        placeAt(target);

    updatePageControlFrame();
    if (m_autoScroll && m_numberOfItems >= 2)
        setupTimer();
}

void QNTSwiperView::willMoveToWindow(ui::Window* newWindow)
{
    ui::View::willMoveToWindow(newWindow);
    // A view outside a window does not autoplay; entering one starts a fresh interval.
    if (!newWindow)
        invalidateTimer();
    else if (m_autoScroll)
        setupTimer();
}

// Page dots --------------------------------------------------------------------------------------------

void QNTSwiperView::setupPageControl()
{
    if (m_pageControl) {
        m_pageControl->removeFromSuperview();
        m_pageControl = nullptr;
    }
    if (m_numberOfItems == 0)
        return;
    m_pageControl = ui::PageControl::create();
    m_pageControl->setNumberOfPages(static_cast<int>(m_numberOfItems));
    m_pageControl->setCurrentPageIndicatorTintColor(m_currentPageDotColor);
    m_pageControl->setPageIndicatorTintColor(m_pageDotColor);
    // The dots lie above the pages and would otherwise take touches meant for them.
    m_pageControl->setUserInteractionEnabled(false);
    m_pageControl->setCurrentPage(static_cast<int>(pageControlIndexWithCurrentCellIndex(currentIndex())));
    insertSubviewAbove(m_pageControl, m_mainView.get());
}

void QNTSwiperView::updatePageControlFrame()
{
    if (!m_pageControl)
        return;
    ui::Size dots = m_pageControl->intrinsicContentSize();
    ui::Size size = bounds().size;
    // The rotation is removed first, because a frame set on a rotated view would describe its
    // rotated box and not its own size.
    m_pageControl->setTransform(ui::AffineTransform());
    if (isHorizontal()) {
        m_pageControl->setFrame(
            { (size.width - dots.width) / 2, size.height - dots.height, dots.width, dots.height });
    } else {
        // The frame is set unrotated, then turned about its centre, which lies 15 points from the
        // right edge. In a view 300 wide, dots of 80 by 20 start at x 245, and after the turn
        // cover 275 to 295.
        m_pageControl->setFrame(
            { size.width - dots.width / 2 - 15, (size.height - dots.height) / 2, dots.width, dots.height });
        m_pageControl->setTransform(ui::AffineTransform::rotation(std::numbers::pi / 2));
    }
    m_pageControl->setHidden(!m_showPageControl);
}

// Cells ------------------------------------------------------------------------------------------------

long QNTSwiperView::numberOfItemsInSection(ui::CollectionView&, long)
{
    return m_totalItemsCount;
}

std::shared_ptr<ui::CollectionViewCell> QNTSwiperView::cellForItem(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath)
{
    auto cell = collectionView.dequeueReusableCell(cellReuseIdentifier, indexPath);
    if (m_hasCustomCell) {
        // The delegate gets the page, not the cell, so in a loop it fills several cells for the
        // same page.
        if (auto delegate = m_delegate.lock())
            delegate->setupCustomCell(*cell, pageControlIndexWithCurrentCellIndex(indexPath.item()), *this);
    }
    return cell;
}

void QNTSwiperView::didSelectItem(ui::CollectionView&, const ui::IndexPath& indexPath)
{
    if (auto delegate = m_delegate.lock())
        delegate->swiperViewDidSelectItemAtIndex(
            *this, pageControlIndexWithCurrentCellIndex(indexPath.item()));
}

// Scrolling --------------------------------------------------------------------------------------------

void QNTSwiperView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (m_numberOfItems == 0 || m_quiet)
        return;
    if (m_listenScroll && !m_placing) {
        ui::Point offset = scrollView.contentOffset();
        // The displacement is measured from the last rest, not from the previous step: after
        // resting at 300, offsets 310 and 330 report 10 and 30.
        if (auto delegate = m_delegate.lock())
            delegate->swiperViewDidScroll(
                *this, offset.x - m_lastContentOffset.x, offset.y - m_lastContentOffset.y);
    }
    long page = pageControlIndexWithCurrentCellIndex(currentIndex());
    // The dots' current page is the record of the page shown, so they work even while hidden, and
    // a change is reported once, not at each scroll step.
    if ((m_targetIndex < 0 || m_targetIndex == page) && m_pageControl
        && page != m_pageControl->currentPage()) {
        m_pageControl->setCurrentPage(static_cast<int>(page));
        currentIndexChanged(page);
    }
}

void QNTSwiperView::currentIndexChanged(long page)
{
    // Nothing is recorded either, so the comparison at the end of settling still sees the page
    // last reported.
    if (m_settling)
        return;
    m_reportedPage = page;
    if (auto delegate = m_delegate.lock())
        delegate->swiperViewDidScrollToIndex(*this, page);
}

void QNTSwiperView::scrollViewWillBeginDragging(ui::ScrollView&)
{
    m_scrollSourceType = ScrollSourceTouch;
    if (m_autoScroll)
        invalidateTimer();
}

void QNTSwiperView::scrollViewDidEndDragging(ui::ScrollView&, bool)
{
    // Restarted when the finger lifts, even if the view is still slowing down; the first tick is a
    // full interval away.
    if (m_autoScroll)
        setupTimer();
}

void QNTSwiperView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    scrollViewDidEndScrollingAnimation(scrollView);
}

void QNTSwiperView::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    didEndScrolling();
    m_lastContentOffset = scrollView.contentOffset();
    // Cleared once the move has ended, since a target left set would hold back the pages of later
    // drags.
    m_targetIndex = -1;
}

void QNTSwiperView::didEndScrolling()
{
    // Where the view rests is the reference of the next displacement (an autoplay step too).
    m_lastContentOffset = m_mainView->contentOffset();
    if (m_numberOfItems == 0)
        return;
    // Replaces the goal stored by scrollToIndex with the cell the view really stopped at.
    m_lastIndex = static_cast<unsigned long>(currentIndex());
    if (auto delegate = m_delegate.lock())
        delegate->swiperViewDidAnimationToIndex(*this, pageControlIndexWithCurrentCellIndex(currentIndex()));
}

ui::Point QNTSwiperView::targetContentOffsetForProposedContentOffset(
    const ui::Point& proposed, const ui::Point& velocity)
{
    double p = along(proposed);
    double v = along(velocity);
    ui::Size size = bounds().size;
    ui::Rect area
        = isHorizontal() ? ui::Rect(p, 0, size.width, size.height) : ui::Rect(0, p, size.width, size.height);
    double best = std::numeric_limits<float>::max();
    bool taken = false;
    // Looks at the cells that would be visible at the proposed offset. With pages of 300, no
    // margins, last cell 2 and a proposal of 650, cells 2 and 3 qualify: a forward release skips
    // cell 2 and rests at 900, while a release at zero velocity takes the nearer start, 600.
    for (const auto& attributes : m_flowLayout->layoutAttributesForElementsInRect(area)) {
        if (attributes->representedElementCategory() != ui::CollectionElementCategory::Cell)
            continue;
        long item = attributes->indexPath().item();
        double distance = along(attributes->frame().origin) - p;
        bool direction = v == 0 || (v > 0 && item > static_cast<long>(m_lastIndex))
            || (v < 0 && item < static_cast<long>(m_lastIndex));
        if (std::fabs(distance) < std::fabs(best) && direction) {
            best = distance;
            taken = true;
        }
    }
    // No cell lies in the direction of release, as at either end of the pages, so the view returns
    // to the last cell.
    if (!taken) {
        auto last = m_flowLayout->layoutAttributesForItemAtIndexPath({ static_cast<long>(m_lastIndex), 0 });
        best = (last ? along(last->frame().origin) : 0) - p;
    }
    // Gives the same offsets as scrollToIndex in both modes. With pages of 280 and a margin of 20,
    // cell 2 starts at 580 under snapToEdge, as the inset is included, and rests at 560; without
    // it the cell starts at 560 and rests at 540.
    double target = std::clamp(p + best - m_previousMargin, 0.0, maximumOffsetAlong());
    ui::Point result = withAlong(proposed, target);
    auto at = m_mainView->indexPathForItemAtPoint(result);
    m_lastIndex = at ? static_cast<unsigned long>(at->item()) : 0;
    return result;
}
