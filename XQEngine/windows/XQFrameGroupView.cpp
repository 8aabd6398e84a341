/*
 * Shows web pages side by side in a paging scroll view, building each one when it is first needed.
 * The current page changes at once, at the end of an animated scroll, or while a swipe passes half
 * a page; these routes meet in didFrameGroupIndexChanged, which loads the page, reports it and
 * then preloads neighbours. Three fields track an animated change (running, interrupted by a drag,
 * target), so that its scroll events are not mistaken for swipes. After setFrameDataArray,
 * startLoad has to be called to show the new pages.
 */
#include "XQEngine/windows/XQFrameGroupView.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/windows/XQScrollViewExtension.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Responder.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<XQFrameGroupView> XQFrameGroupView::initWithFrame(
    const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext)
{
    auto group = std::make_shared<XQFrameGroupView>(frame, pageContext);
    // scrollView() needs a shared pointer to the group for its delegate, which does not exist yet
    // in the constructor.
    group->addSubview(group->scrollView());
    return group;
}

XQFrameGroupView::XQFrameGroupView(const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext)
    : ui::View(frame)
    , m_pageContext(pageContext)
{
}

XQFrameGroupView::~XQFrameGroupView()
{
    dispose();
}

std::shared_ptr<XQFrameGroupView> XQFrameGroupView::self()
{
    return sharedAs<XQFrameGroupView>();
}

// Fields ---------------------------------------------------------------------------------------------

void XQFrameGroupView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    scrollView()->setScrollEnabled(enabled);
}

void XQFrameGroupView::setRect(base::Value rect)
{
    m_rect = rect.is_object() ? std::move(rect) : base::Value::object();
}

const std::shared_ptr<ui::ScrollView>& XQFrameGroupView::scrollView()
{
    if (m_scrollView)
        return m_scrollView;
    auto scroll = std::make_shared<ui::ScrollView>(bounds());
    scroll->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    scroll->setDelegate(self());
    scroll->setScrollsToTop(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    // Pans that only push against the first or last page go to the gestures around the group.
    XQScrollViewExtension::setShouldHookGestureDelegate(*scroll, true);
    scroll->setScrollEnabled(m_scrollEnabled);
    m_scrollView = std::move(scroll);
    return m_scrollView;
}

std::size_t XQFrameGroupView::pageCount() const
{
    return m_frameDataArray.is_array() ? m_frameDataArray.size() : 0;
}

void XQFrameGroupView::setFrameDataArray(const base::Value& frames)
{
    m_frameDataArray = frames.is_array() ? frames : base::Value::array();
    // Built pages belong to the old indexes, so they all go. The current index is kept; startLoad
    // puts it back to 0 when it is past the end, such as 4 with 3 pages.
    disposeFrames();
}

// Paging ---------------------------------------------------------------------------------------------

ui::Rect XQFrameGroupView::pageFrame(std::size_t index) const
{
    ui::Size size = bounds().size;
    return ui::Rect(static_cast<double>(index) * size.width, 0, size.width, size.height);
}

void XQFrameGroupView::layoutScrollContent()
{
    // The content comes to rest on the current page: a programmatic page change still under way
    // is given up (its animation stops without an end), and swipes are tracked again.
    m_isScrollingAnimation = false;
    m_dragInterruptedAnimation = false;
    m_animationTargetIndex.reset();
    ui::Size size = bounds().size;
    scrollView()->setContentSize(ui::Size { static_cast<double>(pageCount()) * size.width, size.height });
    scrollView()->setContentOffset(ui::Point { static_cast<double>(m_currentIndex) * size.width, 0 });
}

void XQFrameGroupView::startLoad()
{
    std::size_t count = pageCount();
    if (!count)
        return;
    if (m_currentIndex >= count)
        m_currentIndex = 0;
    layoutScrollContent();
    didFrameGroupIndexChanged();
}

void XQFrameGroupView::showFrameAtIndex(int64_t index, bool animated, bool reload)
{
    showFrameAtIndex(index, animated, reload, std::nullopt, m_openBaseUrl);
}

void XQFrameGroupView::showFrameAtIndex(int64_t index, bool animated, bool reload,
    const std::optional<std::string>& url, const std::optional<std::string>& baseUrl)
{
    if (index < 0 || static_cast<std::size_t>(index) >= pageCount())
        return;
    auto page = static_cast<std::size_t>(index);
    // Already the current page: it is loaded at most, with no scrolling and no report to the
    // handler.
    if (page == m_currentIndex) {
        loadFrameAtIndex(index, reload, url, baseUrl);
        return;
    }
    auto keepAlive = self();
    // Set before loading, so that scroll events on the way are not taken for a swipe. During an
    // animated change m_currentIndex still names the old page until the scroll ends.
    m_isScrollingAnimation = animated;
    // Loaded first, so the page already exists while it slides in.
    loadFrameAtIndex(index, reload, url, baseUrl);
    scrollToPage(page, animated);
}

void XQFrameGroupView::scrollToPage(std::size_t page, bool animated)
{
    ui::Point target { pageFrame(page).x(), 0 };
    if (animated && scrollView()->contentOffset() != target) {
        m_isScrollingAnimation = true;
        m_animationTargetIndex = page;
        m_dragInterruptedAnimation = false;
        scrollView()->setContentOffset(target, true);
        return;
    }
    // Not animated, or nothing to animate (the content already there, or a group of no width):
    // the change is taken at once, so that it is never lost waiting for an animation's end.
    m_isScrollingAnimation = false;
    m_animationTargetIndex.reset();
    scrollView()->setContentOffset(target);
    m_currentIndex = page;
    didFrameGroupIndexChanged();
}

void XQFrameGroupView::loadFrameAtIndex(int64_t index, bool reload)
{
    loadFrameAtIndex(index, reload, std::nullopt, m_openBaseUrl);
}

void XQFrameGroupView::loadFrameAtIndex(int64_t index, bool reload, const std::optional<std::string>& url,
    const std::optional<std::string>& baseUrl)
{
    if (index < 0 || static_cast<std::size_t>(index) >= pageCount())
        return;
    auto page = static_cast<std::size_t>(index);
    base::Value& entry = m_frameDataArray[page];
    if (!entry.is_object())
        return;
    // Written into the group's own copy of the data, so a page built later from this entry uses
    // the new URL too.
    if (url)
        entry["url"] = *url;

    auto existing = m_frameDict.find(page);
    if (existing == m_frameDict.end()) {
        makeFrame(page, entry, baseUrl);
        return;
    }
    auto frame = existing->second;
    // With neither a URL nor reload an existing page is left alone, so preloading the same page
    // again costs nothing.
    if (url) {
        frame->setupAttribute(base::Value({ { "url", *url }, { "reload", reload } }), baseUrl);
        frame->startLoad();
    } else if (reload) {
        frame->reload();
    }
}

std::shared_ptr<KIVWebView> XQFrameGroupView::makeFrame(
    std::size_t index, const base::Value& entry, const std::optional<std::string>& baseUrl)
{
    auto frame = KIVWebView::initWithFrame(pageFrame(index), entry, m_pageContext, baseUrl);
    // Entered before startLoad, so a load that reaches back into the group finds this page and
    // does not build a second one.
    m_frameDict[index] = frame;
    frame->setViewType(XQPageKind::Frame);
    frame->setFrameGroup(self());
    scrollView()->addSubview(frame);
    frame->setupAttribute(entry, baseUrl);
    frame->startLoad();
    return frame;
}

void XQFrameGroupView::loadPrevFrameAtIndex(std::size_t index)
{
    // No more pages than there are before the index, whatever the preload asks.
    std::size_t pages = std::min(preloadedPages(), index);
    // Does not wrap: at index 1 with a preload of 3 only page 0 is loaded.
    for (std::size_t k = 1; k <= pages; ++k)
        loadFrameAtIndex(static_cast<int64_t>(index - k), false);
}

void XQFrameGroupView::loadNextFrameAtIndex(std::size_t index)
{
    std::size_t count = pageCount();
    if (!count)
        return;
    // Wrapping round, each other page once at most, whatever the preload asks.
    std::size_t pages = std::min(preloadedPages(), count - 1);
    // At index 3 of 4 pages with a preload of 2 this loads 0 and 1.
    for (std::size_t k = 1; k <= pages; ++k)
        loadFrameAtIndex(static_cast<int64_t>((index + k) % count), false);
}

std::size_t XQFrameGroupView::preloadedPages() const
{
    // The sign is tested before the cast, as a negative number would turn into a huge unsigned
    // one.
    return m_preload > 0 ? std::min(static_cast<std::size_t>(m_preload), pageCount()) : 0;
}

void XQFrameGroupView::didFrameGroupIndexChanged()
{
    auto keepAlive = self();
    // Copied because the handler may move to another page; the preloading below stays with the
    // page reported here.
    std::size_t index = m_currentIndex;
    // Loaded before the report, so the handler can already look the page up.
    loadFrameAtIndex(static_cast<int64_t>(index), false);
    sendResult();
    // The handler may have disposed the group or replaced its pages.
    if (m_disposed)
        return;
    switch (m_preloadMode) {
    case PreloadMode::Previous:
        loadPrevFrameAtIndex(index);
        break;
    case PreloadMode::Next:
        loadNextFrameAtIndex(index);
        break;
    case PreloadMode::Both:
        loadPrevFrameAtIndex(index);
        loadNextFrameAtIndex(index);
        break;
    default: // none, and values outside the list
        break;
    }
}

void XQFrameGroupView::sendResult()
{
    if (!m_frameGroupHandler)
        return;
    std::optional<std::string> name;
    if (m_currentIndex < pageCount()) {
        const base::Value& entry = m_frameDataArray[m_currentIndex];
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
            name = entry["name"].get<std::string>();
    }
    // A copy: the handler may replace itself.
    FrameGroupHandler handler = m_frameGroupHandler;
    handler(m_currentIndex, name);
}

// Lookup ---------------------------------------------------------------------------------------------

std::shared_ptr<KIVWebView> XQFrameGroupView::getFrame(const std::string& name) const
{
    // Finds built pages only; one not loaded yet gives null even if its entry has the name. Of
    // equal names the first met wins.
    for (const auto& [index, frame] : m_frameDict) {
        if (frame->viewName() == name)
            return frame;
    }
    return nullptr;
}

std::shared_ptr<KIVWebView> XQFrameGroupView::getFrameAtIndex(std::size_t index) const
{
    auto found = m_frameDict.find(index);
    return found == m_frameDict.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<KIVWebView>> XQFrameGroupView::allFrame() const
{
    std::vector<std::shared_ptr<KIVWebView>> frames;
    frames.reserve(m_frameDict.size());
    for (const auto& [index, frame] : m_frameDict)
        frames.push_back(frame);
    return frames;
}

// End of life ----------------------------------------------------------------------------------------

void XQFrameGroupView::disposeFrames()
{
    // Taken out first: a frame's teardown may reach back into the group.
    auto frames = std::exchange(m_frameDict, {});
    for (auto& [index, frame] : frames) {
        frame->dispose();
        frame->removeFromSuperview();
    }
}

void XQFrameGroupView::dispose()
{
    // Keeps didFrameGroupIndexChanged from preloading once its handler has ended the group. Unlike
    // disposeFrames, this leaves the page views attached. It also runs from the destructor, where
    // self() cannot be used; pages torn down by an earlier call are no longer in the map.
    m_disposed = true;
    auto frames = std::exchange(m_frameDict, {});
    for (auto& [index, frame] : frames) {
        frame->dispose();
    }
}

// Layout and swipes ----------------------------------------------------------------------------------

void XQFrameGroupView::layoutSubviews()
{
    ui::View::layoutSubviews();
    auto scroll = scrollView();
    if (scroll->bounds() == bounds())
        return;
    // Taken before the resize: its x is the content offset and its width the old page width, and
    // both are needed below to find the place among the pages.
    ui::Rect previous = scroll->bounds();
    scroll->setFrame(bounds());
    for (const auto& [index, frame] : m_frameDict)
        frame->setFrame(pageFrame(index));
    bool animating = m_isScrollingAnimation && !m_dragInterruptedAnimation && m_animationTargetIndex
        && *m_animationTargetIndex < pageCount();
    if (!animating) {
        layoutScrollContent();
        return;
    }
    // An animated page change goes on to its page: putting the content back on the current page
    // would stop the animation, which then never ends and never reports the page.
    ui::Size size = bounds().size;
    scroll->setContentSize(ui::Size { static_cast<double>(pageCount()) * size.width, size.height });
    // The page positions depend on the width alone, so the running animation can go on untouched.
    if (previous.width() == size.width)
        return;
    // At a new width the content keeps its place among the pages and moves on from there.
    double pages
        = previous.width() > 0 ? previous.x() / previous.width() : static_cast<double>(m_currentIndex);
    // scrollToPage may take the page at once and run the handler, which could release the group.
    auto keepAlive = self();
    // Offset 562.5 at width 375 is 1.5 pages, which becomes 1000.5 at width 667.
    scroll->setContentOffset(ui::Point { pages * size.width, 0 });
    scrollToPage(*m_animationTargetIndex, true);
}

void XQFrameGroupView::scrollViewWillBeginDragging(ui::ScrollView&)
{
    // A drag stops a programmatic scroll before its end, which then never reports its end.
    if (m_isScrollingAnimation)
        m_dragInterruptedAnimation = true;
}

void XQFrameGroupView::scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate)
{
    // With deceleration the content is still moving; scrollViewDidEndDecelerating takes over once
    // it rests.
    if (!willDecelerate)
        takeUpInterruptedAnimation(scroll);
}

void XQFrameGroupView::scrollViewDidEndDecelerating(ui::ScrollView& scroll)
{
    takeUpInterruptedAnimation(scroll);
}

void XQFrameGroupView::takeUpInterruptedAnimation(ui::ScrollView& scroll)
{
    if (!m_dragInterruptedAnimation)
        return;
    m_dragInterruptedAnimation = false;
    m_isScrollingAnimation = false;
    m_animationTargetIndex.reset();
    // The drag may have ended on another page, so the index comes from the resting offset, not
    // from the dropped target.
    handleScroll(scroll);
}

void XQFrameGroupView::scrollViewDidScroll(ui::ScrollView& scroll)
{
    // A swipe changes the page as soon as it passes the half-way point, without waiting for the
    // content to rest.
    if ((scroll.isDragging() || scroll.isDecelerating()) && !m_isScrollingAnimation)
        handleScroll(scroll);
}

void XQFrameGroupView::scrollViewDidEndScrollingAnimation(ui::ScrollView& scroll)
{
    m_isScrollingAnimation = false;
    m_dragInterruptedAnimation = false;
    m_animationTargetIndex.reset();
    handleScroll(scroll);
}

// Rounds to the nearest page. At width 375, offset 187 gives floor(-0.001) + 1 = 0 and 188 gives
// 1; -200 gives -1, which handleScroll rejects. The negated width test also catches a width that
// is not a number.
int32_t XQFrameGroupView::pageForOffset(double offsetX, double width)
{
    if (!(width > 0) || !std::isfinite(offsetX))
        return 0;
    // Truncated to 32 bits as the index arithmetic always was, saturating outside that range.
    return base::boundedInteger<int32_t>(std::floor((offsetX - width / 2) / width) + 1);
}

void XQFrameGroupView::handleScroll(ui::ScrollView& scroll)
{
    int32_t page = pageForOffset(scroll.contentOffset().x, scroll.bounds().width());
    // Staying on the same page reports nothing, so the many scroll events of one swipe give one
    // change per page crossed.
    if (page < 0 || static_cast<std::size_t>(page) == m_currentIndex
        || static_cast<std::size_t>(page) >= pageCount())
        return;
    auto keepAlive = self();
    // The page being left may hold the keyboard focus; input outside the group is not touched.
    endEditing();
    m_currentIndex = static_cast<std::size_t>(page);
    didFrameGroupIndexChanged();
}

void XQFrameGroupView::endEditing()
{
    auto responder = ui::Responder::currentFirstResponder();
    auto view = std::dynamic_pointer_cast<ui::View>(responder);
    if (view && view->isDescendantOf(this))
        view->resignFirstResponder();
}
