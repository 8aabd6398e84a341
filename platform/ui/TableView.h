#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/ReuseQueue.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;

enum class TableViewScrollPosition { None, Top, Middle, Bottom };
// How rows come and go in an update. The stand-in moves them at once whatever the value.
enum class TableViewRowAnimation { None, Automatic };
// Separators are kept for the owner; the stand-in draws none.
enum class TableViewCellSeparatorStyle { None, SingleLine };

// Where a table's rows come from. Held weakly by the table.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSections(TableView&) { return 1; }
    virtual long numberOfRowsInSection(TableView&, long section) = 0;
    // The cell for a row coming into view: usually one from dequeueReusableCell, configured.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
};

// What a table asks of and tells its delegate, beyond a scroll view's. Heights answered with
// nullopt leave the table's own setting in force (rowHeight, estimatedRowHeight ...); a height
// of TableView::automaticDimension asks the cell or view itself when it comes into view.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForHeader(TableView&, long /*section*/)
    {
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooter(TableView&, long /*section*/) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForFooter(TableView&, long /*section*/)
    {
        return std::nullopt;
    }
    // Asked when the section comes into view; null: the section has none (height 0 when automatic).
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, long /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, long /*section*/) { return nullptr; }

    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) { }
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) { }
    virtual void willDisplayHeaderView(TableView&, View&, long /*section*/) { }
    virtual void didEndDisplayingHeaderView(TableView&, View&, long /*section*/) { }
    virtual void willDisplayFooterView(TableView&, View&, long /*section*/) { }
    virtual void didEndDisplayingFooterView(TableView&, View&, long /*section*/) { }
};

// A vertically scrolling list of sections of rows in the plain style: a table header view, then
// per section a header, its rows and a footer, then a table footer view. Section headers float:
// while its section is on screen a header stays at the top of the visible area (below the
// adjusted top inset), pushed up by the end of its section.
//
// Only what is visible has views: the data source is asked for a row's cell, and the delegate for
// a section's header and footer view, when they come into view; a cell or view that leaves goes
// to its reuse identifier's pool, from which dequeueReusableCell / dequeueReusableHeaderFooterView
// hand it out again. Rows never shown count with their estimate (estimatedHeightForRow, else
// estimatedRowHeight); a row's real height is learnt as it comes into view (heightForRow, else
// rowHeight; automaticDimension: the cell's systemLayoutSizeFitting at the table's width). When
// a learnt height differs from its estimate the rows below and the content size follow, and a
// change above the top of the visible area moves the content offset as much, so what is on
// screen stays in place (also during a drag or deceleration).
//
// Data changes (reload, insert, delete) apply without animation. Inside beginUpdates/endUpdates
// they are gathered and applied at endUpdates as the platform does: reloads and deletions by the
// indexes before the updates, insertions by the indexes after them. An empty pair measures the
// visible rows and headers again. Counts that disagree with the data source afterwards reload
// the whole table. Main thread; layout in layoutSubviews (queries that need it lay out first).
class TableView : public ScrollView {
public:
    static constexpr double automaticDimension = -1;
    // The estimate of a row when neither the delegate nor estimatedRowHeight gives one.
    static constexpr double defaultEstimatedRowHeight = 44;

    explicit TableView(const Rect& frame = {});
    ~TableView() override;
    static std::shared_ptr<TableView> create(const Rect& frame = {})
    {
        return std::make_shared<TableView>(frame);
    }

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    // The scroll view's delegate (setDelegate) when it is a TableViewDelegate.
    std::shared_ptr<TableViewDelegate> tableDelegate() const;

    // Heights. rowHeight automaticDimension (the default) sizes rows by their cells; the estimates
    // default to automaticDimension too: defaultEstimatedRowHeight for rows, 0 for headers and
    // footers (or the fixed height when one is set).
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double estimatedSectionHeaderHeight() const { return m_estimatedSectionHeaderHeight; }
    void setEstimatedSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    double estimatedSectionFooterHeight() const { return m_estimatedSectionFooterHeight; }
    void setEstimatedSectionFooterHeight(double height);

    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style) { m_separatorStyle = style; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);

    // Above and below all sections, as wide as the table and as high as their frames. Setting the
    // same view again takes its new height.
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Recycling.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);

    // Data.
    void reloadData();
    void reloadSections(
        const std::vector<long>& sections, TableViewRowAnimation = TableViewRowAnimation::None);
    void insertSections(
        const std::vector<long>& sections, TableViewRowAnimation = TableViewRowAnimation::None);
    void deleteSections(
        const std::vector<long>& sections, TableViewRowAnimation = TableViewRowAnimation::None);
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation = TableViewRowAnimation::None);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation = TableViewRowAnimation::None);
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation = TableViewRowAnimation::None);
    void beginUpdates();
    void endUpdates();

    long numberOfSections();
    long numberOfRowsInSection(long section);

    // Geometry, in the table's content coordinates; empty rectangles for what does not exist.
    Rect rectForRow(const IndexPath& indexPath);
    Rect rectForSection(long section);
    Rect rectForHeaderInSection(long section);
    Rect rectForFooterInSection(long section);
    std::optional<IndexPath> indexPathForRowAtPoint(const Point& point);
    // The rows that intersect the visible area, sorted.
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The cells shown, in row order; the cell of a row only while it is shown.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The header or footer view shown for a section, or null.
    std::shared_ptr<View> headerViewForSection(long section);
    std::shared_ptr<View> footerViewForSection(long section);

    // Scrolls the row to the top (below its floating header), middle or bottom of the visible
    // area, or by the least distance that shows it (None); within the valid offsets. Without
    // animation the estimate of rows it lands on is corrected at once.
    void scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    void layoutSubviews() override;

private:
    struct Metric {
        double height = 0;
        bool measured = false;
    };
    struct Section {
        Metric header;
        Metric footer;
        std::vector<Metric> rows;
        bool stale = false; // to be read again from the data source at the end of an update
    };
    // Heights in fixed point, so that sums are exact however often they change.
    class HeightTree;
    struct Update;

    bool validSection(long section) const;
    bool validRow(const IndexPath& indexPath) const;
    void ensureLoaded();
    Section loadSection(long section);
    Metric estimateRow(const IndexPath& indexPath);
    Metric estimateHeader(long section);
    Metric estimateFooter(long section);
    void rebuildTree();
    size_t headerItem(long section) const { return m_sectionStart[static_cast<size_t>(section)]; }
    size_t rowItem(const IndexPath& p) const
    {
        return headerItem(p.section) + 1 + static_cast<size_t>(p.row);
    }
    size_t footerItem(long section) const
    {
        return headerItem(section) + 1 + m_sections[static_cast<size_t>(section)].rows.size();
    }
    double itemTop(size_t item) const;
    double itemHeight(size_t item) const;
    double contentHeight() const;
    // Sets an item's learnt height; keeps the screen steady when the item starts above the top.
    void setItemHeight(size_t item, Metric& metric, double height);
    // The section and row (-1 for its header, rows count for its footer) of an item; nullopt for
    // the table header and footer.
    std::optional<IndexPath> itemAt(size_t item) const;
    std::optional<size_t> itemAtY(double y) const;
    Rect visibleRect() const;
    double floatingTop() const;
    Rect floatingHeaderRect(long section) const;

    void layOutVisibleContent();
    void hideOutOfView();
    bool itemVisible(size_t item, const Rect& visible) const;
    bool sectionVisible(long section, const Rect& visible) const;
    double heightSetting(long section, bool header);
    size_t cellInsertionIndex() const;
    void showRow(const IndexPath& indexPath);
    void showHeaderFooter(long section, bool header);
    // The place by value: callers may pass a key of the map this erases it from.
    void hideCell(IndexPath indexPath);
    void hideHeaderFooter(long section, bool header);
    void measureDisplayed();
    double measureCell(TableViewCell& cell, const IndexPath& indexPath);
    double measureHeaderFooter(View& view, long section, bool header);
    void placeDisplayed();
    void updateContentSize();
    void placeTableHeaderFooter();
    size_t indexAboveCells() const;

    void apply(Update& update);
    void applyNow(Update update);
    void dropAllDisplayed();
    void checkCountsOrReload();
    Point offsetForRow(const IndexPath& indexPath, TableViewScrollPosition position);

    std::weak_ptr<TableViewDataSource> m_dataSource;
    double m_rowHeight = automaticDimension;
    double m_estimatedRowHeight = automaticDimension;
    double m_sectionHeaderHeight = automaticDimension;
    double m_estimatedSectionHeaderHeight = automaticDimension;
    double m_sectionFooterHeight = automaticDimension;
    double m_estimatedSectionFooterHeight = automaticDimension;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    bool m_allowsSelection = true;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    double m_tableHeaderHeight = 0;
    double m_tableFooterHeight = 0;

    bool m_loaded = false;
    bool m_loading = false;
    bool m_inLayout = false;
    double m_measuredWidth = -1;
    std::vector<Section> m_sections;
    std::vector<size_t> m_sectionStart;
    std::unique_ptr<HeightTree> m_tree;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_cells;
    std::map<long, std::shared_ptr<View>> m_headers;
    std::map<long, std::shared_ptr<View>> m_footers;
    ReuseQueue<TableViewCell> m_cellPool;
    ReuseQueue<TableViewHeaderFooterView> m_viewPool;

    // Grows with every change of the rows' structure, so that a pass interrupted by one stops.
    uint64_t m_generation = 0;
    int m_updateDepth = 0;
    std::unique_ptr<Update> m_pending;
};

} // namespace ui
