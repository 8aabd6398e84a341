#include "platform/ui/TableView.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"

#include "platform/base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ui {

namespace {

    // Rounds of showing what came into view in one layout pass (see layOutVisibleContent).
    constexpr int maximumShowRounds = 32;

    // Re-keys a map of shown views after rows or sections moved; keys mapped to nullopt go.
    template <typename Map, typename Function> void rekeyTableMap(Map& map, Function function)
    {
        Map moved;
        for (auto& [key, value] : map) {
            if (auto newKey = function(key))
                moved.emplace(*newKey, std::move(value));
        }
        map = std::move(moved);
    }

    // Every height the table is handed, as a length (0 ... maxLength; not finite: 0): the sum of
    // the heights of all the items a table can hold then stays finite, and exact in 64-bit fixed
    // point.
    double tableHeightWithinLimits(double height)
    {
        return base::boundedNumber(height, base::NumberKind::Length).value_or(0);
    }

    // Where the elements of a sequence of `count` go when those at `positions` (ascending, unique,
    // within it) leave: their new positions, -1 for those that leave.
    std::vector<long> tablePositionsAfterDeleting(long count, const std::vector<long>& positions)
    {
        std::vector<long> moved(static_cast<size_t>(count));
        size_t passed = 0;
        for (long position = 0; position < count; ++position) {
            if (passed < positions.size() && positions[passed] == position) {
                moved[static_cast<size_t>(position)] = -1;
                ++passed;
            } else {
                moved[static_cast<size_t>(position)] = position - static_cast<long>(passed);
            }
        }
        return moved;
    }

    template <typename T> void removeTablePositions(std::vector<T>& values, const std::vector<long>& moved)
    {
        size_t kept = 0;
        for (size_t position = 0; position < values.size(); ++position) {
            if (moved[position] >= 0)
                values[kept++] = std::move(values[position]);
        }
        values.resize(kept);
    }

    // Insertions at positions (ascending, unique, non-negative) of the sequence after them, as one
    // insertion after the other in that order would make them: where the `count` elements there
    // go, and the positions taken (one past the end of what is there by then is not).
    struct TableInsertions {
        std::vector<long> moved;
        std::vector<long> taken;
    };

    TableInsertions tablePositionsAfterInserting(long count, const std::vector<long>& positions)
    {
        TableInsertions result;
        result.moved.resize(static_cast<size_t>(count));
        size_t next = 0;
        long position = 0;
        auto takeWaiting = [&] {
            while (next < positions.size() && positions[next] == position) {
                result.taken.push_back(position++);
                ++next;
            }
        };
        for (long old = 0; old < count; ++old) {
            takeWaiting();
            result.moved[static_cast<size_t>(old)] = position++;
        }
        takeWaiting();
        return result;
    }

    template <typename T, typename Make>
    void insertTablePositions(std::vector<T>& values, const TableInsertions& insertions, Make make)
    {
        std::vector<T> merged(values.size() + insertions.taken.size());
        for (size_t old = 0; old < values.size(); ++old)
            merged[static_cast<size_t>(insertions.moved[old])] = std::move(values[old]);
        for (long position : insertions.taken)
            merged[static_cast<size_t>(position)] = make(position);
        values = std::move(merged);
    }

    // Calls `function` with each section of the sorted `paths` and the rows they name in it.
    template <typename Function> void forEachSectionOf(const std::vector<IndexPath>& paths, Function function)
    {
        for (auto first = paths.begin(); first != paths.end();) {
            long section = first->section;
            std::vector<long> rows;
            auto last = first;
            for (; last != paths.end() && last->section == section; ++last)
                rows.push_back(last->row);
            function(section, rows);
            first = last;
        }
    }

    template <typename T> void sortUniqueTableIndexes(std::vector<T>& values, bool descending)
    {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        if (descending)
            std::reverse(values.begin(), values.end());
    }

} // namespace

// A Fenwick tree of the items' heights (table header, per section its header, rows and footer,
// table footer), in 1/65536 of a point, so that the top of any item is a prefix sum in log time.
class TableView::HeightTree {
public:
    static constexpr double unit = 65536;

    explicit HeightTree(const std::vector<double>& heights)
        : m_values(heights.size())
        , m_tree(heights.size() + 1, 0)
    {
        for (size_t i = 0; i < heights.size(); ++i) {
            m_values[i] = fixed(heights[i]);
            m_tree[i + 1] += m_values[i];
            size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
            if (parent <= heights.size())
                m_tree[parent] += m_tree[i + 1];
        }
    }

    size_t size() const { return m_values.size(); }
    double height(size_t item) const { return static_cast<double>(m_values[item]) / unit; }

    void set(size_t item, double height)
    {
        int64_t value = fixed(height);
        int64_t delta = value - m_values[item];
        m_values[item] = value;
        for (size_t i = item + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }

    // The sum of the heights of the items before `item`.
    double top(size_t item) const
    {
        int64_t sum = 0;
        for (size_t i = item; i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return static_cast<double>(sum) / unit;
    }
    double total() const { return top(size()); }

    // The item whose span [top, top + height) holds y, or none past either end.
    std::optional<size_t> find(double y) const
    {
        if (y < 0)
            return std::nullopt;
        int64_t remaining = fixed(y);
        size_t position = 0;
        size_t step = 1;
        while (step * 2 <= size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (position + step <= size() && m_tree[position + step] <= remaining) {
                position += step;
                remaining -= m_tree[position];
            }
        }
        if (position >= size())
            return std::nullopt;
        return position;
    }

private:
    static int64_t fixed(double height) { return std::llround(tableHeightWithinLimits(height) * unit); }

    std::vector<int64_t> m_values;
    std::vector<int64_t> m_tree;
};

struct TableView::Update {
    std::vector<long> reloadSections;
    std::vector<long> deleteSections;
    std::vector<long> insertSections;
    std::vector<IndexPath> reloadRows;
    std::vector<IndexPath> deleteRows;
    std::vector<IndexPath> insertRows;

    bool isEmpty() const
    {
        return reloadSections.empty() && deleteSections.empty() && insertSections.empty()
            && reloadRows.empty() && deleteRows.empty() && insertRows.empty();
    }
    void merge(const Update& other)
    {
        auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
        append(reloadSections, other.reloadSections);
        append(deleteSections, other.deleteSections);
        append(insertSections, other.insertSections);
        append(reloadRows, other.reloadRows);
        append(deleteRows, other.deleteRows);
        append(insertRows, other.insertRows);
    }
};

TableView::TableView(const Rect& frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    dropAllDisplayed();
    m_loaded = false;
    ++m_generation;
    setNeedsLayout();
}

std::shared_ptr<TableViewDelegate> TableView::tableDelegate() const
{
    return std::dynamic_pointer_cast<TableViewDelegate>(delegate());
}

// Settings. A change of a height setting reads every height again.

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setEstimatedRowHeight(double height)
{
    m_estimatedRowHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setEstimatedSectionHeaderHeight(double height)
{
    m_estimatedSectionHeaderHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setEstimatedSectionFooterHeight(double height)
{
    m_estimatedSectionFooterHeight = height;
    if (m_loaded)
        reloadData();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView == view)
        return;
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeaderView && m_tableHeaderView != view)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView && m_tableHeaderView->superview().get() != this)
        insertSubview(m_tableHeaderView, cellInsertionIndex());
    m_tableHeaderHeight
        = m_tableHeaderView ? tableHeightWithinLimits(m_tableHeaderView->frame().height()) : 0;
    if (m_tree)
        m_tree->set(0, m_tableHeaderHeight);
    placeTableHeaderFooter();
    updateContentSize();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooterView && m_tableFooterView != view)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView && m_tableFooterView->superview().get() != this)
        insertSubview(m_tableFooterView, cellInsertionIndex());
    m_tableFooterHeight
        = m_tableFooterView ? tableHeightWithinLimits(m_tableFooterView->frame().height()) : 0;
    if (m_tree)
        m_tree->set(m_tree->size() - 1, m_tableFooterHeight);
    placeTableHeaderFooter();
    updateContentSize();
    setNeedsLayout();
}

// Recycling.

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto cell = m_cellPool.dequeue(identifier);
    if (!cell)
        return nullptr;
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(
    const std::string& identifier)
{
    auto view = m_viewPool.dequeue(identifier);
    if (!view)
        return nullptr;
    view->prepareForReuse();
    return view;
}

// The model.

bool TableView::validSection(long section) const
{
    return section >= 0 && static_cast<size_t>(section) < m_sections.size();
}

bool TableView::validRow(const IndexPath& indexPath) const
{
    return validSection(indexPath.section) && indexPath.row >= 0
        && static_cast<size_t>(indexPath.row)
        < m_sections[static_cast<size_t>(indexPath.section)].rows.size();
}

TableView::Metric TableView::estimateRow(const IndexPath& indexPath)
{
    auto delegate = tableDelegate();
    if (auto estimate = delegate ? delegate->estimatedHeightForRow(*this, indexPath) : std::nullopt;
        estimate && *estimate >= 0)
        return { tableHeightWithinLimits(*estimate), false };
    if (m_estimatedRowHeight >= 0)
        return { tableHeightWithinLimits(m_estimatedRowHeight), false };
    return { tableHeightWithinLimits(m_rowHeight >= 0 ? m_rowHeight : defaultEstimatedRowHeight), false };
}

TableView::Metric TableView::estimateHeader(long section)
{
    auto delegate = tableDelegate();
    if (auto estimate = delegate ? delegate->estimatedHeightForHeader(*this, section) : std::nullopt;
        estimate && *estimate >= 0)
        return { tableHeightWithinLimits(*estimate), false };
    if (m_estimatedSectionHeaderHeight >= 0)
        return { tableHeightWithinLimits(m_estimatedSectionHeaderHeight), false };
    return { tableHeightWithinLimits(std::max(0.0, m_sectionHeaderHeight)), false };
}

TableView::Metric TableView::estimateFooter(long section)
{
    auto delegate = tableDelegate();
    if (auto estimate = delegate ? delegate->estimatedHeightForFooter(*this, section) : std::nullopt;
        estimate && *estimate >= 0)
        return { tableHeightWithinLimits(*estimate), false };
    if (m_estimatedSectionFooterHeight >= 0)
        return { tableHeightWithinLimits(m_estimatedSectionFooterHeight), false };
    return { tableHeightWithinLimits(std::max(0.0, m_sectionFooterHeight)), false };
}

TableView::Section TableView::loadSection(long section)
{
    Section loaded;
    auto dataSource = this->dataSource();
    long rows = dataSource ? std::max(0L, dataSource->numberOfRowsInSection(*this, section)) : 0;
    loaded.header = estimateHeader(section);
    loaded.rows.reserve(static_cast<size_t>(rows));
    for (long row = 0; row < rows; ++row)
        loaded.rows.push_back(estimateRow({ row, section }));
    loaded.footer = estimateFooter(section);
    return loaded;
}

void TableView::ensureLoaded()
{
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    auto self = sharedAs<TableView>();
    m_sections.clear();
    auto dataSource = this->dataSource();
    long count = dataSource ? std::max(0L, dataSource->numberOfSections(*this)) : 0;
    m_sections.reserve(static_cast<size_t>(count));
    for (long section = 0; section < count; ++section)
        m_sections.push_back(loadSection(section));
    rebuildTree();
    m_loaded = true;
    m_loading = false;
    updateContentSize();
}

void TableView::rebuildTree()
{
    std::vector<double> heights;
    m_sectionStart.clear();
    heights.push_back(m_tableHeaderHeight);
    for (const auto& section : m_sections) {
        m_sectionStart.push_back(heights.size());
        heights.push_back(section.header.height);
        for (const auto& row : section.rows)
            heights.push_back(row.height);
        heights.push_back(section.footer.height);
    }
    heights.push_back(m_tableFooterHeight);
    m_tree = std::make_unique<HeightTree>(heights);
}

double TableView::itemTop(size_t item) const
{
    return m_tree ? m_tree->top(item) : 0;
}

double TableView::itemHeight(size_t item) const
{
    return m_tree ? m_tree->height(item) : 0;
}

double TableView::contentHeight() const
{
    return m_tree ? m_tree->total() : m_tableHeaderHeight + m_tableFooterHeight;
}

void TableView::setItemHeight(size_t item, Metric& metric, double height)
{
    metric.measured = true;
    height = tableHeightWithinLimits(height);
    if (height == metric.height)
        return;
    double delta = height - metric.height;
    double top = itemTop(item);
    metric.height = height;
    m_tree->set(item, height);
    // What is shown below the top of the visible area stays where it is.
    if (top < contentOffset().y - 1e-9)
        shiftContentOffset({ 0, delta });
}

std::optional<IndexPath> TableView::itemAt(size_t item) const
{
    if (m_sectionStart.empty() || item < m_sectionStart.front() || !m_tree || item + 1 >= m_tree->size())
        return std::nullopt;
    auto after = std::upper_bound(m_sectionStart.begin(), m_sectionStart.end(), item);
    long section = static_cast<long>(after - m_sectionStart.begin()) - 1;
    long offset = static_cast<long>(item - m_sectionStart[static_cast<size_t>(section)]);
    return IndexPath { offset - 1, section };
}

std::optional<size_t> TableView::itemAtY(double y) const
{
    return m_tree ? m_tree->find(y) : std::nullopt;
}

Rect TableView::visibleRect() const
{
    return { contentOffset(), bounds().size };
}

double TableView::floatingTop() const
{
    return contentOffset().y + adjustedContentInset().top;
}

bool TableView::itemVisible(size_t item, const Rect& visible) const
{
    double top = itemTop(item);
    double height = itemHeight(item);
    // An empty item (a footer estimated at 0) counts at the bottom edge too, so that one at the
    // end of the content still comes into view.
    if (height <= 0)
        return top >= visible.minY() && top <= visible.maxY();
    return top < visible.maxY() && top + height > visible.minY();
}

bool TableView::sectionVisible(long section, const Rect& visible) const
{
    double top = itemTop(headerItem(section));
    double bottom = itemTop(footerItem(section)) + itemHeight(footerItem(section));
    if (bottom <= top)
        return top >= visible.minY() && top <= visible.maxY();
    return top < visible.maxY() && bottom > visible.minY();
}

// Data.

void TableView::dropAllDisplayed()
{
    std::vector<IndexPath> rows;
    for (const auto& entry : m_cells)
        rows.push_back(entry.first);
    for (const auto& row : rows)
        hideCell(row);
    std::vector<long> sections;
    for (const auto& entry : m_headers)
        sections.push_back(entry.first);
    for (long section : sections)
        hideHeaderFooter(section, true);
    sections.clear();
    for (const auto& entry : m_footers)
        sections.push_back(entry.first);
    for (long section : sections)
        hideHeaderFooter(section, false);
}

void TableView::reloadData()
{
    auto self = sharedAs<TableView>();
    if (m_loading)
        return;
    dropAllDisplayed();
    m_loaded = false;
    m_pending.reset();
    ++m_generation;
    ensureLoaded();
    setNeedsLayout();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation)
{
    Update update;
    update.reloadSections = sections;
    applyNow(std::move(update));
}

void TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation)
{
    Update update;
    update.insertSections = sections;
    applyNow(std::move(update));
}

void TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation)
{
    Update update;
    update.deleteSections = sections;
    applyNow(std::move(update));
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    Update update;
    update.insertRows = rows;
    applyNow(std::move(update));
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    Update update;
    update.deleteRows = rows;
    applyNow(std::move(update));
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation)
{
    Update update;
    update.reloadRows = rows;
    applyNow(std::move(update));
}

void TableView::beginUpdates()
{
    if (m_updateDepth++ == 0 && !m_pending)
        m_pending = std::make_unique<Update>();
}

void TableView::endUpdates()
{
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    auto self = sharedAs<TableView>();
    auto pending = std::move(m_pending);
    if (pending && !pending->isEmpty())
        applyNow(std::move(*pending));
    ensureLoaded();
    measureDisplayed();
    placeDisplayed();
    updateContentSize();
    setNeedsLayout();
}

void TableView::applyNow(Update update)
{
    if (m_updateDepth > 0) {
        if (!m_pending)
            m_pending = std::make_unique<Update>();
        m_pending->merge(update);
        return;
    }
    auto self = sharedAs<TableView>();
    if (!m_loaded) {
        // Nothing was read yet: reading now sees the data source as it is after the change.
        ensureLoaded();
        setNeedsLayout();
        return;
    }
    ++m_generation;
    apply(update);
    rebuildTree();
    checkCountsOrReload();
    updateContentSize();
    setNeedsLayout();
}

void TableView::apply(Update& update)
{
    auto hideSection = [&](long section) {
        std::vector<IndexPath> rows;
        for (const auto& entry : m_cells) {
            if (entry.first.section == section)
                rows.push_back(entry.first);
        }
        for (const auto& row : rows)
            hideCell(row);
        hideHeaderFooter(section, true);
        hideHeaderFooter(section, false);
    };
    // Moves shown views after a change of the rows of one section or of the sections; a key whose
    // element left goes.
    auto movedTo = [](const std::vector<long>& moved, long from) -> std::optional<long> {
        if (from < 0 || static_cast<size_t>(from) >= moved.size() || moved[static_cast<size_t>(from)] < 0)
            return std::nullopt;
        return moved[static_cast<size_t>(from)];
    };
    auto rekeyRows = [&](long section, const std::vector<long>& moved) {
        rekeyTableMap(m_cells, [&](const IndexPath& p) -> std::optional<IndexPath> {
            if (p.section != section)
                return p;
            auto row = movedTo(moved, p.row);
            if (!row)
                return std::nullopt;
            return IndexPath { *row, p.section };
        });
    };
    auto rekeySections = [&](const std::vector<long>& moved) {
        rekeyTableMap(m_cells, [&](const IndexPath& p) -> std::optional<IndexPath> {
            auto section = movedTo(moved, p.section);
            if (!section)
                return std::nullopt;
            return IndexPath { p.row, *section };
        });
        auto move = [&](long section) { return movedTo(moved, section); };
        rekeyTableMap(m_headers, move);
        rekeyTableMap(m_footers, move);
    };

    // Reloads and deletions by the indexes before the update.
    for (const auto& row : update.reloadRows) {
        if (!validRow(row))
            continue;
        hideCell(row);
        m_sections[static_cast<size_t>(row.section)].rows[static_cast<size_t>(row.row)].measured = false;
    }
    for (long section : update.reloadSections) {
        if (!validSection(section))
            continue;
        hideSection(section);
        m_sections[static_cast<size_t>(section)].stale = true;
    }
    // Each kind of change in one pass over the rows or sections, whatever its size.
    sortUniqueTableIndexes(update.deleteRows, false);
    std::erase_if(update.deleteRows, [&](const IndexPath& row) { return !validRow(row); });
    for (const auto& row : update.deleteRows)
        hideCell(row);
    forEachSectionOf(update.deleteRows, [&](long section, const std::vector<long>& positions) {
        auto& rows = m_sections[static_cast<size_t>(section)].rows;
        auto moved = tablePositionsAfterDeleting(static_cast<long>(rows.size()), positions);
        removeTablePositions(rows, moved);
        rekeyRows(section, moved);
    });
    sortUniqueTableIndexes(update.deleteSections, false);
    std::erase_if(update.deleteSections, [&](long section) { return !validSection(section); });
    if (!update.deleteSections.empty()) {
        for (long section : update.deleteSections) {
            hideHeaderFooter(section, true);
            hideHeaderFooter(section, false);
        }
        std::vector<IndexPath> leaving;
        for (const auto& entry : m_cells) {
            if (std::binary_search(
                    update.deleteSections.begin(), update.deleteSections.end(), entry.first.section))
                leaving.push_back(entry.first);
        }
        for (const auto& row : leaving)
            hideCell(row);
        auto moved = tablePositionsAfterDeleting(static_cast<long>(m_sections.size()), update.deleteSections);
        removeTablePositions(m_sections, moved);
        rekeySections(moved);
    }
    // Insertions by the indexes after it.
    sortUniqueTableIndexes(update.insertSections, false);
    std::erase_if(update.insertSections, [](long section) { return section < 0; });
    if (!update.insertSections.empty()) {
        auto merged
            = tablePositionsAfterInserting(static_cast<long>(m_sections.size()), update.insertSections);
        Section inserted;
        inserted.stale = true;
        insertTablePositions(m_sections, merged, [&](long) { return inserted; });
        rekeySections(merged.moved);
    }
    sortUniqueTableIndexes(update.insertRows, false);
    std::erase_if(
        update.insertRows, [&](const IndexPath& row) { return !validSection(row.section) || row.row < 0; });
    forEachSectionOf(update.insertRows, [&](long section, const std::vector<long>& positions) {
        auto& rows = m_sections[static_cast<size_t>(section)].rows;
        auto merged = tablePositionsAfterInserting(static_cast<long>(rows.size()), positions);
        insertTablePositions(rows, merged, [&](long row) { return estimateRow({ row, section }); });
        rekeyRows(section, merged.moved);
    });
    for (size_t section = 0; section < m_sections.size(); ++section) {
        if (m_sections[section].stale)
            m_sections[section] = loadSection(static_cast<long>(section));
    }
}

void TableView::checkCountsOrReload()
{
    auto dataSource = this->dataSource();
    long count = dataSource ? std::max(0L, dataSource->numberOfSections(*this)) : 0;
    bool agrees = static_cast<size_t>(count) == m_sections.size();
    for (long section = 0; agrees && section < count; ++section) {
        long rows = std::max(0L, dataSource->numberOfRowsInSection(*this, section));
        agrees = static_cast<size_t>(rows) == m_sections[static_cast<size_t>(section)].rows.size();
    }
    if (!agrees)
        reloadData();
}

long TableView::numberOfSections()
{
    ensureLoaded();
    return static_cast<long>(m_sections.size());
}

long TableView::numberOfRowsInSection(long section)
{
    ensureLoaded();
    return validSection(section) ? static_cast<long>(m_sections[static_cast<size_t>(section)].rows.size())
                                 : 0;
}

// Geometry.

Rect TableView::rectForRow(const IndexPath& indexPath)
{
    ensureLoaded();
    if (!validRow(indexPath))
        return {};
    size_t item = rowItem(indexPath);
    return { 0, itemTop(item), bounds().width(), itemHeight(item) };
}

Rect TableView::rectForHeaderInSection(long section)
{
    ensureLoaded();
    if (!validSection(section))
        return {};
    size_t item = headerItem(section);
    return { 0, itemTop(item), bounds().width(), itemHeight(item) };
}

Rect TableView::rectForFooterInSection(long section)
{
    ensureLoaded();
    if (!validSection(section))
        return {};
    size_t item = footerItem(section);
    return { 0, itemTop(item), bounds().width(), itemHeight(item) };
}

Rect TableView::rectForSection(long section)
{
    ensureLoaded();
    if (!validSection(section))
        return {};
    double top = itemTop(headerItem(section));
    double bottom = itemTop(footerItem(section)) + itemHeight(footerItem(section));
    return { 0, top, bounds().width(), bottom - top };
}

Rect TableView::floatingHeaderRect(long section) const
{
    size_t item = headerItem(section);
    double natural = itemTop(item);
    double height = itemHeight(item);
    double rowsEnd = itemTop(footerItem(section));
    double y = std::min(std::max(natural, floatingTop()), rowsEnd - height);
    return { 0, std::max(y, natural), bounds().width(), height };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const Point& point)
{
    ensureLoaded();
    auto item = itemAtY(point.y);
    if (!item)
        return std::nullopt;
    auto path = itemAt(*item);
    if (!path || !validRow(*path))
        return std::nullopt;
    return path;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    layOutVisibleContent();
    std::vector<IndexPath> rows;
    Rect visible = visibleRect();
    if (!m_tree || visible.height() <= 0)
        return rows;
    auto first = itemAtY(std::max(visible.minY(), 0.0));
    for (size_t item = first ? *first : m_tree->size(); item < m_tree->size(); ++item) {
        if (itemTop(item) > visible.maxY())
            break;
        auto path = itemAt(item);
        if (path && validRow(*path) && itemVisible(item, visible))
            rows.push_back(*path);
    }
    return rows;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    layOutVisibleContent();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& entry : m_cells)
        cells.push_back(entry.second);
    return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& indexPath)
{
    layOutVisibleContent();
    auto found = m_cells.find(indexPath);
    return found == m_cells.end() ? nullptr : found->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell)
{
    for (const auto& entry : m_cells) {
        if (entry.second.get() == &cell)
            return entry.first;
    }
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section)
{
    auto found = m_headers.find(section);
    return found == m_headers.end() ? nullptr : found->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section)
{
    auto found = m_footers.find(section);
    return found == m_footers.end() ? nullptr : found->second;
}

// Scrolling to a row.

Point TableView::offsetForRow(const IndexPath& indexPath, TableViewScrollPosition position)
{
    updateContentSize();
    Rect row = rectForRow(indexPath);
    EdgeInsets inset = adjustedContentInset();
    double height = bounds().height();
    double headerHeight = itemHeight(headerItem(indexPath.section));
    Point offset = contentOffset();
    double top = row.minY() - inset.top - headerHeight;
    double bottom = row.maxY() - height + inset.bottom;
    switch (position) {
    case TableViewScrollPosition::Top:
        offset.y = top;
        break;
    case TableViewScrollPosition::Middle:
        offset.y = row.midY() - inset.top - (height - inset.top - inset.bottom) / 2;
        break;
    case TableViewScrollPosition::Bottom:
        offset.y = bottom;
        break;
    case TableViewScrollPosition::None:
        if (offset.y > top)
            offset.y = top;
        else if (offset.y < bottom)
            offset.y = bottom;
        break;
    }
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    offset.y = std::max(minimum.y, std::min(offset.y, maximum.y));
    return offset;
}

void TableView::scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    auto self = sharedAs<TableView>();
    ensureLoaded();
    if (!validRow(indexPath))
        return;
    if (animated) {
        setContentOffset(offsetForRow(indexPath, position), true);
        return;
    }
    // The rows it lands on learn their heights, which may move the row from its estimate: a few
    // rounds bring it where it belongs.
    for (int round = 0; round < 4; ++round) {
        Point target = offsetForRow(indexPath, position);
        if (std::fabs(target.y - contentOffset().y) < 1e-6)
            break;
        setContentOffset(target);
        layOutVisibleContent();
    }
}

// Layout.

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    layOutVisibleContent();
}

double TableView::heightSetting(long section, bool header)
{
    auto delegate = tableDelegate();
    std::optional<double> height;
    if (delegate)
        height
            = header ? delegate->heightForHeader(*this, section) : delegate->heightForFooter(*this, section);
    if (height)
        return *height;
    return header ? m_sectionHeaderHeight : m_sectionFooterHeight;
}

size_t TableView::cellInsertionIndex() const
{
    if (m_backgroundView && m_backgroundView->superview().get() == this)
        return subviewIndex(m_backgroundView.get()) + 1;
    return 0;
}

size_t TableView::indexAboveCells() const
{
    const auto& views = subviews();
    size_t index = cellInsertionIndex();
    for (size_t i = 0; i < views.size(); ++i) {
        if (dynamic_cast<TableViewCell*>(views[i].get()))
            index = std::max(index, i + 1);
    }
    return index;
}

double TableView::measureCell(TableViewCell& cell, const IndexPath& indexPath)
{
    auto delegate = tableDelegate();
    std::optional<double> height = delegate ? delegate->heightForRow(*this, indexPath) : std::nullopt;
    double setting = height ? *height : m_rowHeight;
    if (setting >= 0)
        return setting;
    double width = bounds().width();
    Rect frame = cell.frame();
    if (frame.width() != width) {
        frame.size.width = width;
        cell.setFrame(frame);
    }
    return std::max(0.0, cell.systemLayoutSizeFitting({ width, 0 }).height);
}

double TableView::measureHeaderFooter(View& view, long section, bool header)
{
    double setting = heightSetting(section, header);
    if (setting >= 0)
        return setting;
    double width = bounds().width();
    if (auto* hosting = dynamic_cast<TableViewHeaderFooterView*>(&view)) {
        Rect frame = hosting->frame();
        if (frame.width() != width) {
            frame.size.width = width;
            hosting->setFrame(frame);
        }
        return std::max(0.0, hosting->systemLayoutSizeFitting({ width, 0 }).height);
    }
    return std::max(0.0, view.frame().height());
}

void TableView::showRow(const IndexPath& indexPath)
{
    auto dataSource = this->dataSource();
    if (!dataSource)
        return;
    uint64_t generation = m_generation;
    auto cell = dataSource->cellForRow(*this, indexPath);
    if (generation != m_generation || !validRow(indexPath))
        return;
    // A data source without a cell for the row gets an empty one rather than a hole.
    if (!cell)
        cell = TableViewCell::create();
    m_cellPool.reclaim(m_cells, cell.get(), [this](const IndexPath& place) { hideCell(place); });
    if (cell->superview().get() != this)
        insertSubview(cell, cellInsertionIndex());
    cell->setHidden(false);
    m_cells[indexPath] = cell;
    auto& metric
        = m_sections[static_cast<size_t>(indexPath.section)].rows[static_cast<size_t>(indexPath.row)];
    if (!metric.measured)
        setItemHeight(rowItem(indexPath), metric, measureCell(*cell, indexPath));
    cell->setFrame(rectForRow(indexPath));
    if (auto delegate = tableDelegate())
        delegate->willDisplayCell(*this, *cell, indexPath);
}

void TableView::hideCell(IndexPath indexPath)
{
    auto cell = m_cellPool.putAside(
        m_cells, indexPath, [](const TableViewCell& view) { return view.reuseIdentifier(); });
    if (!cell)
        return;
    if (auto delegate = tableDelegate())
        delegate->didEndDisplayingCell(*this, *cell, indexPath);
}

void TableView::showHeaderFooter(long section, bool header)
{
    auto& shown = header ? m_headers : m_footers;
    if (shown.count(section))
        return;
    auto delegate = tableDelegate();
    double setting = heightSetting(section, header);
    std::shared_ptr<View> view;
    uint64_t generation = m_generation;
    if (setting != 0 && delegate)
        view = header ? delegate->viewForHeaderInSection(*this, section)
                      : delegate->viewForFooterInSection(*this, section);
    if (generation != m_generation || !validSection(section))
        return;
    shown[section] = view;
    if (view) {
        if (auto* hosting = dynamic_cast<TableViewHeaderFooterView*>(view.get())) {
            m_viewPool.remove(hosting);
        }
        if (view->superview().get() != this || subviewIndex(view.get()) < indexAboveCells())
            insertSubview(view, indexAboveCells());
        view->setHidden(false);
    }
    auto& section_ = m_sections[static_cast<size_t>(section)];
    auto& metric = header ? section_.header : section_.footer;
    if (!metric.measured)
        setItemHeight(header ? headerItem(section) : footerItem(section), metric,
            view ? measureHeaderFooter(*view, section, header) : 0);
    if (!view)
        return;
    view->setFrame(header ? floatingHeaderRect(section) : rectForFooterInSection(section));
    if (delegate) {
        if (header)
            delegate->willDisplayHeaderView(*this, *view, section);
        else
            delegate->willDisplayFooterView(*this, *view, section);
    }
}

void TableView::hideHeaderFooter(long section, bool header)
{
    auto& shown = header ? m_headers : m_footers;
    auto found = shown.find(section);
    if (found == shown.end())
        return;
    auto view = std::move(found->second);
    shown.erase(found);
    if (!view)
        return;
    view->setHidden(true);
    auto hosting = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view);
    if (hosting && !hosting->reuseIdentifier().empty())
        m_viewPool.enqueue(hosting->reuseIdentifier(), hosting);
    else
        view->removeFromSuperview();
    if (auto delegate = tableDelegate()) {
        if (header)
            delegate->didEndDisplayingHeaderView(*this, *view, section);
        else
            delegate->didEndDisplayingFooterView(*this, *view, section);
    }
}

void TableView::measureDisplayed()
{
    if (!m_tree)
        return;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> cells(m_cells.begin(), m_cells.end());
    for (auto& [path, cell] : cells) {
        if (!validRow(path))
            continue;
        auto& metric = m_sections[static_cast<size_t>(path.section)].rows[static_cast<size_t>(path.row)];
        setItemHeight(rowItem(path), metric, measureCell(*cell, path));
    }
    for (bool header : { true, false }) {
        std::vector<std::pair<long, std::shared_ptr<View>>> views(
            (header ? m_headers : m_footers).begin(), (header ? m_headers : m_footers).end());
        for (auto& [section, view] : views) {
            if (!view || !validSection(section))
                continue;
            auto& metric = header ? m_sections[static_cast<size_t>(section)].header
                                  : m_sections[static_cast<size_t>(section)].footer;
            setItemHeight(header ? headerItem(section) : footerItem(section), metric,
                measureHeaderFooter(*view, section, header));
        }
    }
}

void TableView::hideOutOfView()
{
    Rect visible = visibleRect();
    std::vector<IndexPath> rows;
    for (const auto& entry : m_cells) {
        if (!validRow(entry.first) || !itemVisible(rowItem(entry.first), visible))
            rows.push_back(entry.first);
    }
    for (const auto& row : rows)
        hideCell(row);
    for (bool header : { true, false }) {
        std::vector<long> sections;
        for (const auto& entry : header ? m_headers : m_footers) {
            long section = entry.first;
            bool keep = validSection(section)
                && (header ? sectionVisible(section, visible) : itemVisible(footerItem(section), visible));
            if (!keep)
                sections.push_back(section);
        }
        for (long section : sections)
            hideHeaderFooter(section, header);
    }
}

void TableView::layOutVisibleContent()
{
    if (m_inLayout || m_loading)
        return;
    auto self = sharedAs<TableView>();
    ensureLoaded();
    if (!m_tree)
        return;
    m_inLayout = true;
    uint64_t generation = m_generation;
    double width = bounds().width();
    if (width != m_measuredWidth) {
        bool first = m_measuredWidth < 0;
        m_measuredWidth = width;
        if (!first) {
            // Heights depend on the width: every one is learnt again, the shown ones now.
            for (auto& section : m_sections) {
                section.header.measured = false;
                section.footer.measured = false;
                for (auto& row : section.rows)
                    row.measured = false;
            }
            measureDisplayed();
        }
    }
    // Heights learnt at the top of the visible area can move it (a change above its top shifts the
    // offset, a shorter content clamps it): what that uncovers is shown in another round, so that
    // no row on screen is left without its cell. Each round learns the heights of what it shows,
    // so the rounds come to rest.
    for (int round = 0; round < maximumShowRounds && generation == m_generation; ++round) {
        hideOutOfView();
        Point before = contentOffset();
        Rect visible = visibleRect();
        if (visible.height() <= 0)
            break;
        auto first = itemAtY(std::max(visible.minY(), 0.0));
        long lastSection = -1;
        for (size_t item = first ? *first : m_tree->size(); item < m_tree->size(); ++item) {
            if (generation != m_generation)
                break;
            visible = visibleRect();
            if (itemTop(item) > visible.maxY())
                break;
            auto path = itemAt(item);
            if (!path || !itemVisible(item, visible))
                continue;
            long section = path->section;
            if (section != lastSection) {
                lastSection = section;
                showHeaderFooter(section, true);
            }
            if (generation != m_generation)
                break;
            long rows = static_cast<long>(m_sections[static_cast<size_t>(section)].rows.size());
            if (path->row == rows)
                showHeaderFooter(section, false);
            else if (path->row >= 0 && !m_cells.count(*path))
                showRow(*path);
        }
        if (generation != m_generation)
            break;
        updateContentSize();
        if (contentOffset() == before)
            break;
    }
    if (generation == m_generation)
        hideOutOfView();
    placeDisplayed();
    updateContentSize();
    m_inLayout = false;
    if (generation != m_generation)
        setNeedsLayout();
}

void TableView::placeDisplayed()
{
    for (const auto& [path, cell] : m_cells) {
        if (!validRow(path))
            continue;
        Rect frame = rectForRow(path);
        if (cell->frame() != frame)
            cell->setFrame(frame);
    }
    for (const auto& [section, view] : m_headers) {
        if (!view || !validSection(section))
            continue;
        Rect frame = floatingHeaderRect(section);
        if (view->frame() != frame)
            view->setFrame(frame);
    }
    for (const auto& [section, view] : m_footers) {
        if (!view || !validSection(section))
            continue;
        Rect frame = rectForFooterInSection(section);
        if (view->frame() != frame)
            view->setFrame(frame);
    }
    if (m_backgroundView) {
        Rect frame = visibleRect();
        if (m_backgroundView->frame() != frame)
            m_backgroundView->setFrame(frame);
    }
    placeTableHeaderFooter();
}

void TableView::placeTableHeaderFooter()
{
    double width = bounds().width();
    if (m_tableHeaderView) {
        Rect frame { 0, 0, width, m_tableHeaderHeight };
        if (m_tableHeaderView->frame() != frame)
            m_tableHeaderView->setFrame(frame);
    }
    if (m_tableFooterView) {
        Rect frame { 0, contentHeight() - m_tableFooterHeight, width, m_tableFooterHeight };
        if (m_tableFooterView->frame() != frame)
            m_tableFooterView->setFrame(frame);
    }
}

void TableView::updateContentSize()
{
    Size size { bounds().width(), contentHeight() };
    if (contentSize() != size)
        setContentSize(size);
}

} // namespace ui
