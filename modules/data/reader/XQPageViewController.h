#pragma once

#include "modules/data/reader/XQPagination.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class PanGestureRecognizer;
}
class XQCoustomViewController;
class XQPageMeasurer;

// What the book reader tells its owner about pages. Every call comes on the main thread.
class PageControllDelegate {
public:
    virtual ~PageControllDelegate() = default;
    // Every pages-ready step, after the page on screen got its text.
    virtual void loadDataCompletely() = 0;
    // The first pages-ready step only, after loadDataCompletely.
    virtual void successShow() = 0;
    // A forward (backward) turn completed; currentPageIndex already moved.
    virtual void pageDown() = 0;
    virtual void pageUp() = 0;
    // A forward turn asked for on the last page, a backward one on the first.
    virtual void pageLast() = 0;
    virtual void pageFirst() = 0;
    // A tap in the middle third of the reader.
    virtual void centerViewClicked() = 0;
};

// How a turn looks: the page on top lifts away to the left (curl), or the pages slide side by
// side (scroll).
enum class XQPageTransitionStyle { PageCurl, Scroll };

// The paged view of a plain-text book: splits the text into pages that fit its text area (off the
// main thread, see refresh), keeps a ring of ten page controllers whose text is swapped in
// as the reader turns, tracks the index of the page on screen and tells its delegate about every
// page event. It knows nothing of scripts, files or callbacks.
//
// Page turns come from a horizontal pan (both styles) and, in the curl style, from taps in the
// left and right thirds; a tap in the middle third is a click. A turn asks the ring for the next
// (previous) page, moves while the finger does, and counts only when it completes: an abandoned
// turn changes no index and tells nothing.
//
// The page table belongs to the main thread. Each pagination run measures the text, font size and
// text area as they were when it started, on the book pagination queue, and hands its pages back
// to the main thread in slices of base::limits::bookPagesPerSlice pages. The newest run's table
// replaces the previous one at its pages-ready step: as soon as it holds the page to show (the
// first slice for a start at 0), so a long book shows its first page at once; later slices add
// pages to the end of the table, and turns see only whole pages. A refresh cancels the run under
// way, and so does the controller's going: a run stops within a page of being cancelled.
//
// While a run is still adding pages, positions are shares of the text: a page's position is the
// share of the text before it, and a position stands for the page holding that share. Once the
// table is whole they are page index / page count, as below.
class XQPageViewController : public ui::ViewController {
public:
    static constexpr int ringSize = 10;
    // Makes the measurer of one run (page width, font size); on the main thread.
    using MeasurerFactory = std::function<std::unique_ptr<XQPageMeasurer>(double width, float fontSize)>;

    explicit XQPageViewController(XQPageTransitionStyle style);
    ~XQPageViewController() override;
    static std::shared_ptr<XQPageViewController> create(XQPageTransitionStyle style)
    {
        return std::make_shared<XQPageViewController>(style);
    }

    XQPageTransitionStyle transitionStyle() const { return m_style; }

    // Set before the view loads; the font size and text again before refresh.
    const std::string& contentStr() const { return *m_content; }
    // Bytes that are not UTF-8 become U+FFFD.
    void setContentStr(std::string text);
    // The same without a copy: the text is shared with the runs that measure it. Valid UTF-8.
    void setContent(std::shared_ptr<const std::string> text);
    float fontSize() const { return m_fontSize; }
    void setFontSize(float size) { m_fontSize = size; }
    const ui::Color& fontColor() const { return m_fontColor; }
    void setFontColor(ui::Color color) { m_fontColor = std::move(color); }
    // Percent; a value outside 0 to 100 (or not a number) is bounded into it.
    float progress() const { return m_progress; }
    void setProgress(float progress);
    std::shared_ptr<PageControllDelegate> pageDelegate() const { return m_pageDelegate.lock(); }
    void setPageDelegate(std::weak_ptr<PageControllDelegate> delegate)
    {
        m_pageDelegate = std::move(delegate);
    }
    ui::Size viewSize() const { return m_viewSize; }
    void setViewSize(const ui::Size& size) { m_viewSize = size; }
    // Where pagination runs measure (the toolkit's Pango text unless replaced).
    void setMeasurerFactory(MeasurerFactory factory) { m_measurerFactory = std::move(factory); }

    // The page table and the page on screen. The index stays within the table (0 for an empty one).
    const std::vector<XQPageRange>& positionAry() const { return m_table.pages; }
    int64_t pageCount() const { return static_cast<int64_t>(m_table.pages.size()); }
    // Whether the table holds every page of its text (false while a run still adds pages).
    bool isTableComplete() const { return m_table.complete; }
    int64_t currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int64_t index);
    // currentPageIndex / count x 100 in single precision; 0 for an empty table.
    float progressOfCurrentPage() const;
    // The index a position in percent stands for: round(progress x count / 100), halves away
    // from zero, within the table. The same rule turns a saved position back into its page.
    int64_t pageIndexForProgress(float progress) const;

    // The ring (made when the view loads), the page most recently filled and the page shown.
    const std::vector<std::shared_ptr<XQCoustomViewController>>& pageCtr() const { return m_pageCtr; }
    std::shared_ptr<XQCoustomViewController> currentCon() const { return m_currentCon; }
    std::shared_ptr<XQCoustomViewController> shownController() const { return m_shown; }
    // The text of page `index` (clamped into the table); empty for an empty table.
    std::string textOfPage(int64_t index) const;
    // Puts page `index` (clamped) into the page's text view in the reader's font and colour.
    void fillPage(XQCoustomViewController& page, int64_t index) const;

    // Starts a pagination run of the current text, font size and text area, cancelling the one
    // under way; the pages-ready step follows on the main thread. Nothing before the view has
    // loaded.
    void refresh();
    // Whether the newest run is still adding pages.
    bool isPaginating() const { return m_run != nullptr; }
    // Stops the run under way; its pages are dropped. The module calls it as the reader closes.
    void cancelPagination();
    // Runs of every reader of the process still measuring on the pagination queue.
    static int activePaginations();

    // Turns as the gestures ask for them, animated: false when no turn starts (the last or the
    // first page, an empty table, a turn already under way).
    bool turnForward();
    bool turnBackward();
    bool isTurning() const { return m_turn.has_value(); }

    void viewDidLoad() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

private:
    struct Turn {
        std::shared_ptr<XQCoustomViewController> previous;
        std::shared_ptr<XQCoustomViewController> next;
        bool forward = true;
        double fraction = 0;
    };

    void initObject();
    // The data source: the ring page to turn to, filled; none when no turn happens.
    std::shared_ptr<XQCoustomViewController> viewControllerAfter(const XQCoustomViewController& shown);
    std::shared_ptr<XQCoustomViewController> viewControllerBefore(const XQCoustomViewController& shown);
    // The delegate: a turn ended, completed or abandoned.
    void didFinishAnimating(const std::shared_ptr<XQCoustomViewController>& previous, bool completed);
    struct PageTable {
        std::vector<XQPageRange> pages;
        std::vector<XQUTF8PaginationText::Place> places; // where each page starts in the text
        std::shared_ptr<const std::string> text; // the text the table was made from
        int64_t length = 0; // the text's length in UTF-16 code units
        bool complete = true;
    };
    struct PaginationRun;
    struct PaginationSlice {
        std::vector<XQPageRange> pages;
        std::vector<XQUTF8PaginationText::Place> places;
        int64_t length = 0;
        bool finished = false;
    };
    static void paginate(const std::weak_ptr<XQPageViewController>& weak, PaginationRun& run,
        double textAreaHeight, XQPageMeasurer& measurer);
    static int64_t indexForProgress(const PageTable& table, float progress);
    // Whether the table holds the page the position stands for.
    static bool holdsPageOf(const PageTable& table, float progress);
    void pagesReady(uint64_t run, PaginationSlice slice);
    void showTips();

    // Showing pages and moving them during a turn.
    void setViewController(const std::shared_ptr<XQCoustomViewController>& page);
    bool beginTurn(bool forward);
    void placeTurn(double fraction);
    void endTurn(bool complete);
    void handlePan(ui::PanGestureRecognizer& pan);

    const XQPageTransitionStyle m_style;
    std::shared_ptr<const std::string> m_content = std::make_shared<const std::string>();
    float m_fontSize = 14;
    ui::Color m_fontColor = ui::Color::black();
    float m_progress = 0;
    std::weak_ptr<PageControllDelegate> m_pageDelegate;
    ui::Size m_viewSize;
    MeasurerFactory m_measurerFactory;

    PageTable m_table;
    PageTable m_nextTable; // the newest run's pages until its pages-ready step
    int64_t m_currentPageIndex = 0;
    std::vector<std::shared_ptr<XQCoustomViewController>> m_pageCtr;
    std::shared_ptr<XQCoustomViewController> m_currentCon;
    std::shared_ptr<XQCoustomViewController> m_shown;
    ui::Rect m_textArea;
    ui::Rect m_tapSquare;
    std::optional<ui::Point> m_touchStart;
    bool m_firstShow = false;
    uint64_t m_runs = 0;
    std::shared_ptr<PaginationRun> m_run; // the newest run, while it adds pages
    bool m_readyStepDone = false; // of the newest run
    // The UTF-16 length of a text already paginated, so that a new run of it need not count again.
    std::shared_ptr<const std::string> m_countedText;
    int64_t m_countedLength = -1;
    std::optional<Turn> m_turn;
    bool m_panTurning = false;
};
