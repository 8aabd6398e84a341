#pragma once

#include "native/components/lists/QNTSwiperLayout.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace base {
class Timer;
}
namespace ui {
class PageControl;
}

class QNTSwiperView;

// What a swiper view asks and tells its delegate. Every operation is optional: the defaults
// answer nothing and do nothing.
class QNTSwiperViewDelegate {
public:
    virtual ~QNTSwiperViewDelegate() = default;

    // A page's cell was tapped.
    virtual void swiperViewDidSelectItemAtIndex(QNTSwiperView&, long /*index*/) { }
    // The page shown changed.
    virtual void swiperViewDidScrollToIndex(QNTSwiperView&, long /*index*/) { }
    // A scroll came to rest on the page.
    virtual void swiperViewDidAnimationToIndex(QNTSwiperView&, long /*index*/) { }
    // Every scroll step while listenScroll is on: the displacement from the reference offset.
    virtual void swiperViewDidScroll(QNTSwiperView&, double /*dx*/, double /*dy*/) { }
    // The cells to make (an empty factory: none); the second is asked only when the first gives none.
    virtual ui::CollectionView::CellFactory collectionViewCellClassForSwiperView(QNTSwiperView&)
    {
        return {};
    }
    virtual ui::CollectionView::CellFactory collectionViewCellNibForSwiperView(QNTSwiperView&) { return {}; }
    // Fills a dequeued cell for a page (asked only when the delegate supplied the cells).
    virtual void setupCustomCell(ui::CollectionViewCell& /*cell*/, long /*index*/, QNTSwiperView&) { }
};

// A carousel of equally sized pages in a collection view that scrolls along one axis: an endless
// loop made of copies of the pages (100, fewer for many pages; starting in the middle copy), autoplay on a
// run-loop timer whose steps use a chosen duration and curve, margins that let the previous and next pages
// peek in (or, with snapToEdge, section insets), several pages per screen, and page dots. It knows nothing of
// components: the delegate fills the cells and hears of page changes, of scrolls that come to rest and of the
// scroll displacement. A drag rests on a page chosen from where it would stop and the direction it was
// released in. Main thread.
class QNTSwiperView : public ui::View,
                      public ui::CollectionViewDataSource,
                      public ui::CollectionViewDelegate,
                      public QNTSwiperLayoutDelegate {
public:
    static inline const std::string cellReuseIdentifier = "QNTSwiperViewCell";
    // What moved the view last.
    enum ScrollSource : int32_t { ScrollSourceAutoplay = 0, ScrollSourceTouch = 1, ScrollSourceOther = 2 };
    // The animation curves of autoplay steps, as the platform numbers its curve options.
    static constexpr unsigned EasingEaseInOut = 0;
    static constexpr unsigned EasingEaseIn = 0x10000;
    static constexpr unsigned EasingEaseOut = 0x20000;
    static constexpr unsigned EasingLinear = 0x30000;
    // The copies of the pages an endless loop is made of: 100, fewer for many pages (an even number,
    // so that the middle copy starts at a page's first copy).
    static constexpr long loopCopies = 100;
    static long loopCopiesForItems(unsigned long count);
    // How long after a tick an autoplay step starts moving.
    static constexpr double autoplayStepDelay = 0.02;

    explicit QNTSwiperView(const ui::Rect& frame = {});
    ~QNTSwiperView() override;
    // Made and set up (the collection view needs the view's shared owner).
    static std::shared_ptr<QNTSwiperView> create(const ui::Rect& frame = {});

    // Settings.
    std::shared_ptr<QNTSwiperViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QNTSwiperViewDelegate> delegate);
    // 1 horizontal, 0 vertical.
    long scrollDirection() const { return m_scrollDirection; }
    // Once pages show, they are laid out along the new axis on the page shown.
    void setScrollDirection(long direction);
    unsigned long numberOfItems() const { return m_numberOfItems; }
    void setNumberOfItems(unsigned long count);
    int32_t scrollSourceType() const { return m_scrollSourceType; }
    double autoScrollTimeInterval() const { return m_autoScrollTimeInterval; }
    void setAutoScrollTimeInterval(double seconds);
    double autoScrollDuration() const { return m_autoScrollDuration; }
    void setAutoScrollDuration(double seconds);
    unsigned easingFunction() const { return m_easingFunction; }
    void setEasingFunction(unsigned easing) { m_easingFunction = easing; }
    bool infiniteLoop() const { return m_infiniteLoop; }
    // Made again with the pages it holds, whether it comes before or after them, on the page shown.
    void setInfiniteLoop(bool loop);
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool autoScroll);
    bool showPageControl() const { return m_showPageControl; }
    void setShowPageControl(bool show);
    ui::Color currentPageDotColor() const { return m_currentPageDotColor; }
    void setCurrentPageDotColor(const ui::Color& color);
    ui::Color pageDotColor() const { return m_pageDotColor; }
    void setPageDotColor(const ui::Color& color);
    double previousMargin() const { return m_previousMargin; }
    void setPreviousMargin(double margin);
    double nextMargin() const { return m_nextMargin; }
    void setNextMargin(double margin);
    bool snapToEdge() const { return m_snapToEdge; }
    void setSnapToEdge(bool snap);
    double displayMultipleItems() const { return m_displayMultipleItems; }
    // Stored: the next updateFlowLayout sizes the pages for it.
    void setDisplayMultipleItems(double count) { m_displayMultipleItems = count; }
    bool listenScroll() const { return m_listenScroll; }
    void setListenScroll(bool listen) { m_listenScroll = listen; }

    // Parts and state.
    const std::shared_ptr<ui::CollectionView>& mainView() const { return m_mainView; }
    const std::shared_ptr<QNTSwiperLayout>& flowLayout() const { return m_flowLayout; }
    // None until there are pages.
    const std::shared_ptr<ui::PageControl>& pageControl() const { return m_pageControl; }
    bool isTimerRunning() const;
    long totalItemsCount() const { return m_totalItemsCount; }
    long savedCurrentIndex() const { return m_savedCurrentIndex; }
    long targetIndex() const { return m_targetIndex; }
    unsigned long lastIndex() const { return m_lastIndex; }
    ui::Point lastContentOffset() const { return m_lastContentOffset; }

    // Operations.
    ui::Size calculatedItemSize() const;
    // Insets and page size from the settings; the cell shown stays shown.
    void updateFlowLayout();
    // The cell nearest the leading edge.
    long currentIndex() const;
    void scrollToIndex(long cell, bool animated);
    // A programmatic change to a page (the page's "current"), held within the pages: an animated
    // move once the view shows, a placement before (kept until there are cells and a size).
    void makeScrollViewScrollToIndex(long page);
    // One autoplay step to a cell.
    void scrollToIndex(long cell);
    void automaticScroll();
    void setupTimer();
    void invalidateTimer();
    void setupPageControl();
    void updatePageControlFrame();
    long pageControlIndexWithCurrentCellIndex(long cell) const;

    // ui::View.
    void layoutSubviews() override;
    void willMoveToWindow(ui::Window* newWindow) override;

    // ui::CollectionViewDataSource.
    long numberOfItemsInSection(ui::CollectionView&, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, const ui::IndexPath&) override;
    // ui::CollectionViewDelegate.
    void didSelectItem(ui::CollectionView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override;
    // QNTSwiperLayoutDelegate.
    ui::Point targetContentOffsetForProposedContentOffset(
        const ui::Point& proposed, const ui::Point& velocity) override;

private:
    void setupMainView();
    bool isHorizontal() const { return m_scrollDirection == 1; }
    double along(const ui::Point& point) const { return isHorizontal() ? point.x : point.y; }
    double along(const ui::Size& size) const { return isHorizontal() ? size.width : size.height; }
    ui::Point withAlong(ui::Point point, double value) const;
    // The largest offset along the axis (content less the view, not below 0).
    double maximumOffsetAlong() const;
    void currentIndexChanged(long page);
    void didEndScrolling();
    // A page held within the pages there are.
    long heldPage(long page) const;
    // The cell of the saved page (in the middle copy in loop mode); once settled, the page is
    // taken (cleared).
    long savedCell();
    // From the first layout with a size to the next turn of the run loop the view settles: what the
    // page asks for then places the view instead of moving it, the page asked for holds through
    // the page counts that come in that turn (pages added one by one), and the page it settles on
    // is reported once at the end.
    void beginSettling();
    // Puts the view at a cell without animation, as a new reference of the displacement.
    void placeAt(long cell);
    // The section inset and page size from the settings, then (0 or more) back at that cell.
    void applyFlowLayout(long keptCell);

    std::weak_ptr<QNTSwiperViewDelegate> m_delegate;
    bool m_hasCustomCell = false;
    long m_scrollDirection = 1;
    unsigned long m_numberOfItems = 0;
    int32_t m_scrollSourceType = ScrollSourceOther;
    double m_autoScrollTimeInterval = 5;
    double m_autoScrollDuration = 0.5;
    unsigned m_easingFunction = EasingEaseInOut;
    bool m_infiniteLoop = false;
    bool m_autoScroll = false;
    bool m_showPageControl = false;
    ui::Color m_currentPageDotColor;
    ui::Color m_pageDotColor;
    double m_previousMargin = 0;
    double m_nextMargin = 0;
    bool m_snapToEdge = false;
    double m_displayMultipleItems = 1;
    bool m_listenScroll = false;

    std::shared_ptr<ui::CollectionView> m_mainView;
    std::shared_ptr<QNTSwiperLayout> m_flowLayout;
    std::shared_ptr<ui::PageControl> m_pageControl;
    std::shared_ptr<base::Timer> m_timer;
    long m_totalItemsCount = 0;
    long m_savedCurrentIndex = -1;
    long m_targetIndex = -1;
    unsigned long m_lastIndex = 0;
    ui::Point m_lastContentOffset;
    bool m_placing = false;
    // While the view is made again no scroll is reported.
    bool m_quiet = false;
    bool m_settling = false;
    bool m_settled = false;
    // The page the delegate last heard of as shown.
    long m_reportedPage = 0;
};
