#include "modules/data/reader/XQPageViewController.h"

#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "modules/data/reader/XQBookText.h"
#include "modules/data/reader/XQCoustomViewController.h"
#include "modules/data/reader/XQPageTextView.h"
#include "modules/data/reader/XQPangoPageMeasurer.h"
#include "platform/ui/Font.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr double turnDuration = 0.3;
// A pan completes its turn once it has covered this part of the page (or is flung).
constexpr double completingFraction = 0.3;
constexpr double flingSpeed = 500;
constexpr double tapSlop = 20;

} // namespace

XQPageViewController::XQPageViewController(XQPageTransitionStyle style)
    : m_style(style)
{
}

XQPageViewController::~XQPageViewController()
{
    m_currentCon.reset();
    m_shown.reset();
    m_turn.reset();
    m_pageCtr.clear();
    m_positionAry.clear();
}

void XQPageViewController::setProgress(float progress)
{
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0f, 100.0f) : 0.0f;
}

void XQPageViewController::setCurrentPageIndex(int64_t index)
{
    m_currentPageIndex = m_positionAry.empty() ? 0 : std::clamp<int64_t>(index, 0, pageCount() - 1);
}

float XQPageViewController::progressOfCurrentPage() const
{
    if (m_positionAry.empty())
        return 0;
    return static_cast<float>(m_currentPageIndex) / static_cast<float>(pageCount()) * 100.0f;
}

int64_t XQPageViewController::pageIndexForProgress(float progress) const
{
    if (m_positionAry.empty())
        return 0;
    // The inverse of progressOfCurrentPage: a position saved from page i comes back as page i,
    // in the second half of a book too.
    float bounded = std::isfinite(progress) ? std::clamp(progress, 0.0f, 100.0f) : 0.0f;
    int64_t index = std::lround(bounded * static_cast<float>(pageCount()) / 100.0f);
    return std::clamp<int64_t>(index, 0, pageCount() - 1);
}

std::string XQPageViewController::textOfPage(int64_t index) const
{
    if (m_positionAry.empty())
        return {};
    const XQPageRange& page
        = m_positionAry[static_cast<size_t>(std::clamp<int64_t>(index, 0, pageCount() - 1))];
    std::u16string_view text(m_pagedText);
    if (page.location >= static_cast<int64_t>(text.size()))
        return {};
    return XQBookText::toUTF8(
        text.substr(static_cast<size_t>(page.location), static_cast<size_t>(page.length)));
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
        page->setViewSize(m_viewSize);
        page->setTagId(k);
        page->view()->setBackgroundColor(ui::Color::clear());
        m_pageCtr.push_back(page);
    }
    m_tapSquare = ui::Rect();
    m_currentCon = m_pageCtr.front();
    m_positionAry.clear();
    m_pagedText.clear();
}

void XQPageViewController::refresh()
{
    if (m_pageCtr.empty())
        return;
    m_textArea = m_pageCtr.front()->showTextView()->frame();
    double width = m_textArea.size.width - m_fontSize;
    std::unique_ptr<XQPageMeasurer> measurer = m_measurerFactory
        ? m_measurerFactory(width, m_fontSize)
        : std::make_unique<XQPangoPageMeasurer>(width, m_fontSize);
    uint64_t run = ++m_runs;
    ++m_runsPending;
    std::weak_ptr<XQPageViewController> weak = std::static_pointer_cast<XQPageViewController>(shared());
    std::thread([weak, run, content = m_contentStr, height = m_textArea.size.height,
                    measurer = std::move(measurer)]() mutable {
        std::u16string text = XQBookText::toUTF16(content);
        std::vector<XQPageRange> table = XQPagination::pageTable(text, height, *measurer);
        // The measurer's Pango objects belong to this thread.
        measurer.reset();
        XQRunOnMainThread([weak, run, text = std::move(text), table = std::move(table)]() mutable {
            if (auto self = weak.lock())
                self->pagesReady(run, std::move(text), std::move(table));
        });
    }).detach();
}

void XQPageViewController::pagesReady(uint64_t run, std::u16string text, std::vector<XQPageRange> table)
{
    --m_runsPending;
    // A run overtaken by a newer refresh measured what is no longer shown.
    if (run != m_runs)
        return;
    m_positionAry = std::move(table);
    m_pagedText = std::move(text);
    if (m_positionAry.empty()) {
        // An empty text has no pages: nothing is shown and nothing is told.
        m_currentPageIndex = 0;
        if (m_currentCon)
            m_currentCon->showTextView()->setText({});
        return;
    }
    showTips();
}

void XQPageViewController::showTips()
{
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
    if (m_positionAry.empty() || m_pageCtr.size() != ringSize)
        return nullptr;
    auto candidate = m_pageCtr[static_cast<size_t>((shown.tagId() + 1) % ringSize)];
    if (m_currentPageIndex < pageCount() - 1) {
        fillPage(*candidate, m_currentPageIndex + 1);
        m_currentCon = candidate;
        return candidate;
    }
    if (m_currentCon)
        fillPage(*m_currentCon, pageCount() - 1);
    if (auto delegate = pageDelegate())
        delegate->pageLast();
    return nullptr;
}

std::shared_ptr<XQCoustomViewController> XQPageViewController::viewControllerBefore(
    const XQCoustomViewController& shown)
{
    if (m_positionAry.empty() || m_pageCtr.size() != ringSize)
        return nullptr;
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
    if (m_shown && m_shown != page)
        m_shown->view()->removeFromSuperview();
    m_shown = page;
    auto& pageView = page->view();
    pageView->setFrame(ui::Rect(0, 0, m_viewSize.width, m_viewSize.height));
    if (pageView->superview() != view())
        view()->addSubview(pageView);
}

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
    double w = std::max(m_viewSize.width, 1.0);
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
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
    double third = view()->bounds().size.width / 3;
    if (start->x < third)
        turnBackward();
    else if (start->x >= 2 * third)
        turnForward();
}

void XQPageViewController::touchesCancelled(const ui::TouchSet&, const ui::Event*)
{
    m_tapSquare = ui::Rect();
    m_touchStart.reset();
}
