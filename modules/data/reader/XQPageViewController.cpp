/*
 * Splits a book's text into pages on a background queue and shows them through a ring of reused
 * page controllers, turned by pans, edge taps or calls. refresh starts a run, paginate posts
 * slices of pages to the main thread, and pagesReady gathers them until the page for the wanted
 * progress exists; showTips then fills the current slot and tells the delegate. A turn goes
 * through beginTurn, placeTurn and endTurn, and moves the page index in didFinishAnimating once
 * the animation ends. The worker and the main thread share the run's text and its cancelled flag.
 */
#include "modules/data/reader/XQPageViewController.h"

#include "modules/data/reader/XQBookText.h"
#include "modules/data/reader/XQCoustomViewController.h"
#include "modules/data/reader/XQPageTextView.h"
#include "modules/data/reader/XQPangoPageMeasurer.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/ui/Font.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double turnDuration = 0.3;
// A pan completes its turn once it has covered this part of the page (or is flung).
constexpr double completingFraction = 0.3;
constexpr double flingSpeed = 500;
constexpr double tapSlop = 20;

// Counts the runs now inside paginate on the queue's threads, hence atomic. A run cancelled before
// it starts is not counted.
std::atomic<int> activeBookPaginations { 0 };

// Where every reader of the process paginates: two runs at once at most (two readers open), the
// threads made once.
base::BackgroundQueue& bookPaginationQueue()
{
    // The pointer is never deleted, so the queue is not torn down by static destruction while its
    // threads may still be working.
    static auto* queue = new std::shared_ptr<base::BackgroundQueue>(
        base::BackgroundQueue::create("book pagination", base::BackgroundQueue::Kind::Concurrent, 2));
    return **queue;
}

} // namespace

// One pagination of one text, held by both the controller and the queued task, so it outlives
// whichever lets go first. The number lets pagesReady recognise slices of an overtaken run.
struct XQPageViewController::PaginationRun {
    uint64_t number = 0;
    std::shared_ptr<const std::string> text;
    int64_t length = -1; // the text's UTF-16 length when already known
    std::atomic<bool> cancelled { false };
};

XQPageViewController::XQPageViewController(XQPageTransitionStyle style)
    : m_style(style)
{
}

// Cancelling first stops a worker that would otherwise go on to the end of the book for a reader
// that is gone.
XQPageViewController::~XQPageViewController()
{
    cancelPagination();
    m_currentCon.reset();
    m_shown.reset();
    m_turn.reset();
    m_pageCtr.clear();
    m_table = {};
}

// Makes invalid text valid before storing it, since pagination and page cutting work on UTF-8. The
// new text shows after the next refresh; until then the pages keep the text they were made from.
void XQPageViewController::setContentStr(std::string text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid ? valid : "";
        g_free(valid);
    }
    m_content = std::make_shared<const std::string>(std::move(text));
}

// Shares the caller's text without copying or checking it, so it must already be valid UTF-8. Null
// becomes the empty text, which keeps m_content safe to dereference in paginate.
void XQPageViewController::setContent(std::shared_ptr<const std::string> text)
{
    m_content = text ? std::move(text) : std::make_shared<const std::string>();
}

// Stores the position that showTips goes to when the next run is ready; it turns no page itself.
// NaN must be caught first, because std::clamp would let it through.
void XQPageViewController::setProgress(float progress)
{
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 100.0f) : 0.0f;
}

// Moves the index only: the text on screen stays as it is until a page is filled again.
void XQPageViewController::setCurrentPageIndex(int64_t index)
{
    m_currentPageIndex = m_table.pages.empty() ? 0 : std::clamp<int64_t>(index, 0, pageCount() - 1);
}

// With all pages known, page index 3 of 4 gives 75, so even the last page stays below 100. While
// pages are still being made, a page starting at unit 300 of 1000 gives 30.
float XQPageViewController::progressOfCurrentPage() const
{
    if (m_table.pages.empty())
        return 0;
    if (!m_table.complete && m_table.length > 0) {
        // The share of the text before the page: the page count is not known yet.
        const XQPageRange& page = m_table.pages[static_cast<size_t>(m_currentPageIndex)];
        return static_cast<float>(page.location) / static_cast<float>(m_table.length) * 100.0f;
    }
    return static_cast<float>(m_currentPageIndex) / static_cast<float>(pageCount()) * 100.0f;
}

// Turns a progress into an index that is valid for the table, or 0 when it has no pages. In a
// complete table of 7 pages, 42.857 gives 3 after rounding, and 100 gives 7, which is bounded to
// 6.
int64_t XQPageViewController::indexForProgress(const PageTable& table, float progress)
{
    if (table.pages.empty())
        return 0;
    int64_t count = static_cast<int64_t>(table.pages.size());
    float bounded = std::isfinite(progress) ? std::clamp(progress, 0.0f, 100.0f) : 0.0f;
    if (!table.complete) {
        // The page holding that share of the text, or the last one made so far.
        auto unit = static_cast<int64_t>(bounded / 100.0f * static_cast<float>(table.length));
        // upper_bound finds the first page starting after the unit, so the page before it holds
        // the unit. With pages starting at 0, 300 and 600, unit 500 finds index 2 and gives page
        // 1.
        auto after = std::upper_bound(table.pages.begin(), table.pages.end(), unit,
            [](int64_t position, const XQPageRange& page) { return position < page.location; });
        return std::clamp<int64_t>(after - table.pages.begin() - 1, 0, count - 1);
    }
    // The inverse of progressOfCurrentPage: a position saved from page i comes back as page i,
    // in the second half of a book too.
    int64_t index = std::lround(bounded * static_cast<float>(count) / 100.0f);
    return std::clamp<int64_t>(index, 0, count - 1);
}

// Tells whether enough pages exist to show the wanted position. For 50 percent of 1000 units, the
// last page made must end beyond unit 500. A complete table is enough for whatever position is
// asked.
bool XQPageViewController::holdsPageOf(const PageTable& table, float progress)
{
    if (table.complete)
        return true;
    if (table.pages.empty())
        return false;
    float bounded = std::isfinite(progress) ? std::clamp(progress, 0.0f, 100.0f) : 0.0f;
    if (bounded <= 0)
        return true;
    const XQPageRange& last = table.pages.back();
    return static_cast<float>(last.location + last.length)
        > bounded / 100.0f * static_cast<float>(table.length);
}

int64_t XQPageViewController::pageIndexForProgress(float progress) const
{
    return indexForProgress(m_table, progress);
}

// Bounds the index and cuts the page out of the text the table was made from, not m_content, which
// may already be a newer text. places and pages run in parallel, one entry each per page.
std::string XQPageViewController::textOfPage(int64_t index) const
{
    if (m_table.pages.empty() || !m_table.text)
        return {};
    size_t i = static_cast<size_t>(std::clamp<int64_t>(index, 0, pageCount() - 1));
    return XQBookText::toUTF8(
        XQUTF8PaginationText::unitsAt(*m_table.text, m_table.places[i], m_table.pages[i].length));
}

void XQPageViewController::fillPage(XQCoustomViewController& page, int64_t index) const
{
    auto& textView = page.showTextView();
    textView->setText(textOfPage(index));
    textView->setFont(ui::Font::systemFont(m_fontSize));
    textView->setTextColor(m_fontColor);
}

// Loading and pagination -------------------------------------------------------------------------

void XQPageViewController::viewDidLoad()
{
    m_firstShow = true;
    view()->setClipsToBounds(true);
    // The ring must exist before refresh, which returns at once without it and takes the text area
    // from its first page.
    initObject();
    refresh();
    std::weak_ptr<XQPageViewController> weak = std::static_pointer_cast<XQPageViewController>(shared());
    auto pan = ui::PanGestureRecognizer::create([weak](ui::PanGestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handlePan(recognizer);
    });
    view()->addGestureRecognizer(pan);
    setViewController(m_pageCtr.front());
}

void XQPageViewController::initObject()
{
    m_pageCtr.clear();
    for (int k = 0; k < ringSize; ++k) {
        auto page = XQCoustomViewController::create();
        // The size has to be set before view() is touched below, because loading the view lays out
        // its parts from it.
        page->setViewSize(m_viewSize);
        page->setTagId(k);
        page->view()->setBackgroundColor(ui::Color::clear());
        m_pageCtr.push_back(page);
    }
    m_tapSquare = ui::Rect();
    m_currentCon = m_pageCtr.front();
    m_table = {};
}

int XQPageViewController::activePaginations()
{
    return activeBookPaginations.load();
}

// The worker looks at the flag between pages and stops there. Slices it has already posted are
// dropped by pagesReady, as m_run no longer matches. The pages on screen stay, since m_table is
// left alone.
void XQPageViewController::cancelPagination()
{
    if (m_run)
        m_run->cancelled = true;
    m_run.reset();
    m_nextTable = {};
}

// Starts a new run with the current text, font size and page size, replacing one still going. The
// old pages stay in use until the new run holds the page for m_progress.
void XQPageViewController::refresh()
{
    if (m_pageCtr.empty())
        return;
    cancelPagination();
    m_textArea = m_pageCtr.front()->showTextView()->frame();
    // The text view leaves half the font size free on either side, so the measurer must use the
    // same narrower width. Otherwise lines would wrap differently on screen and pages would
    // overflow or end early.
    double width = m_textArea.size.width - m_fontSize;
    std::shared_ptr<XQPageMeasurer> measurer = m_measurerFactory
        ? m_measurerFactory(width, m_fontSize)
        : std::make_unique<XQPangoPageMeasurer>(width, m_fontSize);
    auto run = std::make_shared<PaginationRun>();
    run->number = ++m_runs;
    run->text = m_content;
    // The same text object paginated again, say after a font change, need not have its UTF-16
    // length counted again. The comparison is by pointer, so an equal text in a new object is
    // counted afresh.
    if (m_countedText == m_content)
        run->length = m_countedLength;
    m_run = run;
    m_readyStepDone = false;
    std::weak_ptr<XQPageViewController> weak = std::static_pointer_cast<XQPageViewController>(shared());
    // The task holds the controller weakly, so a long run does not keep a closed reader alive,
    // while it owns the run and the measurer.
    bookPaginationQueue().async([weak, run, height = m_textArea.size.height, measurer]() mutable {
        paginate(weak, *run, height, *measurer);
        // The measurer's Pango objects belong to this thread.
        measurer.reset();
    });
}

// Runs on the pagination queue and touches no controller members; results go to the main thread as
// slices. It ends after the finished slice or at the first check that finds the run cancelled.
void XQPageViewController::paginate(const std::weak_ptr<XQPageViewController>& weak, PaginationRun& run,
    double textAreaHeight, XQPageMeasurer& measurer)
{
    if (run.cancelled)
        return;
    ++activeBookPaginations;
    XQUTF8PaginationText source(*run.text, run.length);
    XQPagination pagination(source, textAreaHeight, measurer);
    while (!run.cancelled) {
        PaginationSlice slice;
        slice.length = source.length();
        // Pages are made one at a time so that a cancel takes effect after at most one more page,
        // not after a whole slice.
        while (slice.pages.size() < base::limits::bookPagesPerSlice && !pagination.finished()
            && !run.cancelled) {
            for (const XQPageRange& page : pagination.nextPages(1)) {
                // The place is taken before the text up to the page's end is discarded.
                slice.places.push_back(source.placeOf(page.location));
                slice.pages.push_back(page);
                source.discardBefore(page.location + page.length);
            }
        }
        if (run.cancelled)
            break;
        slice.finished = pagination.finished();
        // The flag is copied because the slice is moved into the posted task below.
        bool last = slice.finished;
        base::runOnMain([weak, number = run.number, slice = std::move(slice)]() mutable {
            if (auto self = weak.lock())
                self->pagesReady(number, std::move(slice));
        });
        if (last)
            break;
    }
    --activeBookPaginations;
}

void XQPageViewController::pagesReady(uint64_t run, PaginationSlice slice)
{
    // A run overtaken by a newer refresh (or cancelled) measured what is no longer shown.
    if (!m_run || run != m_run->number)
        return;
    auto keepAlive = shared();
    // Until the wanted page exists, pages gather in m_nextTable and the old pages can still be
    // read and turned. After that, later slices extend m_table, the one on screen.
    PageTable& table = m_readyStepDone ? m_table : m_nextTable;
    if (!table.text) {
        table.text = m_run->text;
        table.length = slice.length;
        // Holding the text as well as its length keeps the object alive, so the pointer comparison
        // in refresh cannot match a new text at a reused address.
        m_countedText = m_run->text;
        m_countedLength = slice.length;
    }
    table.pages.insert(table.pages.end(), slice.pages.begin(), slice.pages.end());
    table.places.insert(table.places.end(), slice.places.begin(), slice.places.end());
    table.complete = slice.finished;
    if (slice.finished)
        m_run.reset();
    if (m_readyStepDone)
        return;
    if (m_nextTable.pages.empty() && m_nextTable.complete) {
        // An empty text has no pages: nothing is shown and nothing is told.
        m_table = std::move(m_nextTable);
        m_nextTable = {};
        m_readyStepDone = true;
        m_currentPageIndex = 0;
        if (m_currentCon)
            m_currentCon->showTextView()->setText({});
        return;
    }
    // For a position far into the book several slices may pass before this is true. A position of
    // 0 is ready with the first page.
    if (!holdsPageOf(m_nextTable, m_progress))
        return;
    m_table = std::move(m_nextTable);
    m_nextTable = {};
    m_readyStepDone = true;
    showTips();
}

// Runs once for each run that yields pages. The index and the text are set before the delegate is
// called, so it can read the new position; successShow follows only the first time after the view
// loads.
void XQPageViewController::showTips()
{
    // The delegate may let go of the reader during these calls, so a reference is held to the end.
    auto keepAlive = shared();
    m_currentPageIndex = pageIndexForProgress(m_progress);
    if (m_currentCon)
        fillPage(*m_currentCon, m_currentPageIndex);
    if (auto delegate = pageDelegate())
        delegate->loadDataCompletely();
    if (m_firstShow) {
        m_firstShow = false;
        if (auto delegate = pageDelegate())
            delegate->successShow();
    }
}

// The ring as data source and delegate -------------------------------------------------------------

std::shared_ptr<XQCoustomViewController> XQPageViewController::viewControllerAfter(
    const XQCoustomViewController& shown)
{
    if (m_table.pages.empty() || m_pageCtr.size() != ringSize)
        return nullptr;
    auto candidate = m_pageCtr[static_cast<size_t>((shown.tagId() + 1) % ringSize)];
    if (m_currentPageIndex < pageCount() - 1) {
        fillPage(*candidate, m_currentPageIndex + 1);
        // The candidate becomes the current slot before it is shown. The index stays put until
        // didFinishAnimating, which also puts the old slot back when the turn is dropped.
        m_currentCon = candidate;
        return candidate;
    }
    // The pages after this one are still being made: no turn yet, and this is not the end.
    if (!m_table.complete)
        return nullptr;
    if (m_currentCon)
        fillPage(*m_currentCon, pageCount() - 1);
    if (auto delegate = pageDelegate())
        delegate->pageLast();
    return nullptr;
}

std::shared_ptr<XQCoustomViewController> XQPageViewController::viewControllerBefore(
    const XQCoustomViewController& shown)
{
    if (m_table.pages.empty() || m_pageCtr.size() != ringSize)
        return nullptr;
    // Adding ringSize before taking the remainder leads from slot 0 to slot 9 without a negative
    // value.
    auto candidate = m_pageCtr[static_cast<size_t>((shown.tagId() + ringSize - 1) % ringSize)];
    if (m_currentPageIndex < 1) {
        if (auto delegate = pageDelegate())
            delegate->pageFirst();
        if (m_currentCon)
            fillPage(*m_currentCon, 0);
        return nullptr;
    }
    fillPage(*candidate, m_currentPageIndex - 1);
    m_currentCon = candidate;
    return candidate;
}

void XQPageViewController::didFinishAnimating(
    const std::shared_ptr<XQCoustomViewController>& previous, bool completed)
{
    if (!completed) {
        // The page turned to was never shown: the one still on screen is the current one again.
        m_currentCon = previous;
        return;
    }
    if (!m_currentCon || !previous)
        return;
    auto keepAlive = shared();
    // The direction is read from the slot numbers, which wrap. From 4 to 3 gives -1 and from 0 to
    // 9 gives 9, both backward; from 3 to 4 gives 1 and from 9 to 0 gives -9, both forward.
    int d = m_currentCon->tagId() - previous->tagId();
    if (d == ringSize - 1 || (d <= 0 && d != -(ringSize - 1))) {
        m_currentPageIndex -= 1;
        if (auto delegate = pageDelegate())
            delegate->pageUp();
        if (m_currentPageIndex < 0)
            m_currentPageIndex = 0;
    } else {
        m_currentPageIndex += 1;
        if (auto delegate = pageDelegate())
            delegate->pageDown();
        if (m_currentPageIndex > pageCount() - 1)
            m_currentPageIndex = std::max<int64_t>(pageCount() - 1, 0);
    }
}

// Showing and turning pages -------------------------------------------------------------------------

void XQPageViewController::setViewController(const std::shared_ptr<XQCoustomViewController>& page)
{
    // The page before is taken away only when it is a different one, so showing the same page
    // again just resets its frame.
    if (m_shown && m_shown != page)
        m_shown->view()->removeFromSuperview();
    m_shown = page;
    auto& pageView = page->view();
    pageView->setFrame(ui::Rect(0, 0, m_viewSize.width, m_viewSize.height));
    if (pageView->superview() != view())
        view()->addSubview(pageView);
}

// Returns whether a turn began, not whether it has ended.
bool XQPageViewController::turnForward()
{
    if (!beginTurn(true))
        return false;
    endTurn(true);
    return true;
}

bool XQPageViewController::turnBackward()
{
    if (!beginTurn(false))
        return false;
    endTurn(true);
    return true;
}

bool XQPageViewController::beginTurn(bool forward)
{
    // These checks come before the ring is asked for a page, because asking already fills a slot
    // and moves m_currentCon. A second turn during a running one would lose track of the page on
    // screen.
    if (m_turn || !m_shown || !isViewLoaded())
        return false;
    auto next = forward ? viewControllerAfter(*m_shown) : viewControllerBefore(*m_shown);
    if (!next)
        return false;
    m_turn = Turn { m_shown, next, forward, 0 };
    auto& nextView = next->view();
    nextView->setFrame(ui::Rect(0, 0, m_viewSize.width, m_viewSize.height));
    // In the curl style the page turned to lies under the page lifted away (forward), or comes
    // down over it (backward); scrolling pages lie side by side.
    if (m_style == XQPageTransitionStyle::PageCurl && forward)
        view()->insertSubviewBelow(nextView, m_shown->view().get());
    else
        view()->addSubview(nextView);
    placeTurn(0);
    return true;
}

// Places both pages for a turn done to the given fraction. At 0.25 of a width of 400, a forward
// scroll puts the old page at -100 and the new one at 300; a backward curl leaves the old page and
// puts the new one at -300.
void XQPageViewController::placeTurn(double fraction)
{
    if (!m_turn)
        return;
    m_turn->fraction = std::clamp(fraction, 0.0, 1.0);
    double w = m_viewSize.width;
    double moved = m_turn->fraction * w;
    auto place = [&](const std::shared_ptr<XQCoustomViewController>& page, double x) {
        page->view()->setFrame(ui::Rect(x, 0, w, m_viewSize.height));
    };
    if (m_style == XQPageTransitionStyle::Scroll) {
        place(m_turn->previous, m_turn->forward ? -moved : moved);
        place(m_turn->next, m_turn->forward ? w - moved : -w + moved);
    } else if (m_turn->forward) {
        place(m_turn->previous, -moved);
        place(m_turn->next, 0);
    } else {
        place(m_turn->previous, 0);
        place(m_turn->next, -w + moved);
    }
}

// Animates to the end of the turn or back to its start. m_turn stays set until the completion
// runs, which keeps beginTurn from starting another turn meanwhile.
void XQPageViewController::endTurn(bool complete)
{
    if (!m_turn)
        return;
    std::weak_ptr<XQPageViewController> weak = std::static_pointer_cast<XQPageViewController>(shared());
    ui::View::animate(
        turnDuration, [this, complete] { placeTurn(complete ? 1 : 0); },
        [weak, complete](bool) {
            auto self = weak.lock();
            if (!self || !self->m_turn)
                return;
            // The turn is copied and cleared before didFinishAnimating, so a delegate told of the
            // new page can start the next turn.
            Turn turn = *self->m_turn;
            self->m_turn.reset();
            if (complete) {
                turn.previous->view()->removeFromSuperview();
                self->m_shown = turn.next;
            } else {
                turn.next->view()->removeFromSuperview();
            }
            self->m_shown->view()->setFrame(ui::Rect(0, 0, self->m_viewSize.width, self->m_viewSize.height));
            self->didFinishAnimating(turn.previous, complete);
        });
}

void XQPageViewController::handlePan(ui::PanGestureRecognizer& pan)
{
    ui::Point translation = pan.translationInView(view().get());
    // Keeps the divisions below from dividing by zero when the page has no width.
    double w = std::max(m_viewSize.width, 1.0);
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        // The first movement fixes the direction for the whole pan. A pan that starts without
        // sideways movement, or finds no page to turn to, leaves m_panTurning false and is ignored
        // to its end.
        m_panTurning = translation.x != 0 && beginTurn(translation.x < 0);
        break;
    case ui::GestureRecognizerState::Changed:
        if (m_panTurning && m_turn)
            placeTurn((m_turn->forward ? -translation.x : translation.x) / w);
        break;
    case ui::GestureRecognizerState::Ended: {
        if (!m_panTurning || !m_turn)
            break;
        m_panTurning = false;
        // Speed counts as positive in the direction of the turn. A leftward fling at -600 becomes
        // 600 for a forward turn and completes it, however little of the page was covered.
        double speed = pan.velocityInView(view().get()).x * (m_turn->forward ? -1 : 1);
        placeTurn((m_turn->forward ? -translation.x : translation.x) / w);
        endTurn(m_turn->fraction >= completingFraction || speed >= flingSpeed);
        break;
    }
    case ui::GestureRecognizerState::Cancelled:
    case ui::GestureRecognizerState::Failed:
        if (m_panTurning)
            endTurn(false);
        m_panTurning = false;
        break;
    default:
        break;
    }
}

// Taps ------------------------------------------------------------------------------------------------

void XQPageViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event*)
{
    if (touches.empty())
        return;
    ui::Point p = touches.front()->locationInView(view().get());
    float width = static_cast<float>(view()->bounds().size.width);
    float height = static_cast<float>(view()->bounds().size.height);
    m_touchStart = p;
    // Only a touch in the middle third arms the square, 40 points a side around the touch. An
    // empty square means not armed.
    if (ui::Rect(width / 3, 0, width / 3, height).contains(p))
        m_tapSquare = ui::Rect(p.x - tapSlop, p.y - tapSlop, 2 * tapSlop, 2 * tapSlop);
}

void XQPageViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event*)
{
    if (touches.empty())
        return;
    ui::Point q = touches.front()->locationInView(view().get());
    bool armed = m_tapSquare.size.width != 0 && m_tapSquare.size.height != 0;
    bool click = armed && m_tapSquare.contains(q);
    // Both tap members are cleared before any call out, so this touch leaves nothing behind for
    // the next one.
    m_tapSquare = ui::Rect();
    std::optional<ui::Point> start = m_touchStart;
    m_touchStart.reset();
    if (click) {
        if (auto delegate = pageDelegate())
            delegate->centerViewClicked();
        return;
    }
    // The curl style also turns on a tap near the left or right edge.
    if (armed || !start || m_style != XQPageTransitionStyle::PageCurl)
        return;
    if (std::abs(q.x - start->x) >= tapSlop || std::abs(q.y - start->y) >= tapSlop)
        return;
    // On a page 300 wide, a tap that began at x 90 turns back and one at 200 or beyond turns
    // forward.
    double third = view()->bounds().size.width / 3;
    if (start->x < third)
        turnBackward();
    else if (start->x >= 2 * third)
        turnForward();
}

// Forgets the touch, so a later one is not judged against its starting point.
void XQPageViewController::touchesCancelled(const ui::TouchSet&, const ui::Event*)
{
    m_tapSquare = ui::Rect();
    m_touchStart.reset();
}
