/*
 * Shows page data as a table of sections with headers. Script calls change m_dataArray first and
 * then tell the table, which asks back through the responder for counts, rows and headers read
 * from that same array. Child components are kept as templates: a new cell or header view gets a
 * copy of one, while a recycled view keeps its copy and is only bound again. Copies are tracked
 * weakly so that dispose can destroy them with the templates. A load waits for layout while the
 * list has no height, and section change events wait for a later run loop turn.
 */
#include "native/components/lists/QNTSectionListComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/components/lists/QNTListViewCell.h"
#include "native/components/lists/QNTListViewComponent.h"
#include "native/components/lists/QNTSectionHeaderComponent.h"
#include "native/components/lists/QNTTableViewHeaderFooterView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

XQ_REGISTER_CLASS(QNTSectionListComponent, QNTScrollViewBaseComponent)
{
    // Each script method is registered under its own name plus a colon, takes one argument, and
    // unpacks it as the method context before calling the member.
    cls.instanceMethod("jsmethod_load:", [](QNTSectionListComponent& self, XQValue argument) {
        self.jsmethod_load(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_insert:", [](QNTSectionListComponent& self, XQValue argument) {
        self.jsmethod_insert(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_delete:", [](QNTSectionListComponent& self, XQValue argument) {
        self.jsmethod_delete(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_update:", [](QNTSectionListComponent& self, XQValue argument) {
        self.jsmethod_update(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_scrollTo:", [](QNTSectionListComponent& self, XQValue argument) {
        self.jsmethod_scrollTo(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("section-list", QNTSectionListComponent);

namespace {

constexpr const char* sectionHeaderIdentifier = "sectionHeader";
constexpr double estimatedSectionHeaderHeight = 50;

// An absent key and one set to null both give a null pointer, so callers need a single test. The
// pointer leads into dict and must not outlive that entry.
const base::Value* sectionEntryOf(const base::Value& dict, const char* key)
{
    auto found = dict.find(key);
    return found == dict.end() || found->is_null() ? nullptr : &*found;
}

} // namespace

QNTSectionListComponent::QNTSectionListComponent() = default;

QNTSectionListComponent::~QNTSectionListComponent()
{
    // The table is shared and may outlive this list, while the responder was built with references
    // to it. Both links are cut here so that the table cannot call back into a destroyed list.
    if (m_tableView) {
        m_tableView->setDelegate({});
        m_tableView->setDataSource({});
    }
}

const std::shared_ptr<ui::TableView>& QNTSectionListComponent::tableView()
{
    // The table is made on first use, whichever caller comes first, and later calls return the
    // same one. The responder is connected before the table is handed out, so it can answer from
    // m_dataArray at once.
    if (!m_tableView) {
        m_tableView = QNTMakeListTableView(*this);
        m_tableView->setSectionHeaderHeight(ui::TableView::automaticDimension);
        m_tableView->setSectionFooterHeight(0);
        m_tableView->setEstimatedSectionHeaderHeight(estimatedSectionHeaderHeight);
        m_responder = std::make_shared<QNTTableViewResponder>(sharedComponent(), *this, *this);
        m_tableView->setDataSource(m_responder);
        m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(m_responder));
    }
    return m_tableView;
}

std::shared_ptr<ui::ScrollView> QNTSectionListComponent::scrollView()
{
    return tableView();
}

void QNTSectionListComponent::loadContentView()
{
    QNTScrollViewBaseComponent::loadContentView();
    setContentView(tableView());
}

void QNTSectionListComponent::viewDidLayoutSubviews()
{
    QNTScrollViewBaseComponent::viewDidLayoutSubviews();
    // Two things lead to a reload: a changed width, or a load that waited for a height. A load at
    // height 0 followed by a pass at height 400 clears the flag and reloads once; a width change
    // while the height is still 0 reloads too but leaves the flag set, so the pass that brings the
    // height reloads again.
    bool hasHeight = calculatedFrame().size.height > 0;
    if (!widthChanged() && !(m_reloadWaitsForHeight && hasHeight))
        return;
    // A reload without a height estimates every row at 0 (the table's height).
    if (hasHeight)
        m_reloadWaitsForHeight = false;
    // The list's own header and footer are laid out before the reload, for the same new size that
    // the rows are about to be bound with.
    QNTLayoutListEnd(*this, tableView(), m_headerComponent, true);
    QNTLayoutListEnd(*this, tableView(), m_footerComponent, false);
    tableView()->reloadData();
}

void QNTSectionListComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    // Cells and section headers are templates: they are stored for copying and not handed to the
    // base class as ordinary children. Adding the same one twice keeps a single entry, and the
    // order of arrival matters because the first entry is the fallback. The index is not used for
    // them.
    if (auto cell = std::dynamic_pointer_cast<QNTCellComponent>(child)) {
        if (std::find(m_cellComponents.begin(), m_cellComponents.end(), cell) == m_cellComponents.end())
            m_cellComponents.push_back(cell);
        return;
    }
    if (auto header = std::dynamic_pointer_cast<QNTSectionHeaderComponent>(child)) {
        if (std::find(m_sectionHeaderComponents.begin(), m_sectionHeaderComponents.end(), header)
            == m_sectionHeaderComponents.end())
            m_sectionHeaderComponents.push_back(header);
        return;
    }
    // A header or footer that comes once the table has its size shows at once, as it would have
    // had it come first.
    if (auto header = std::dynamic_pointer_cast<QNTListHeaderComponent>(child)) {
        m_headerComponent = header;
        if (isViewLoaded())
            QNTLayoutListEnd(*this, tableView(), m_headerComponent, true);
        return;
    }
    if (auto footer = std::dynamic_pointer_cast<QNTListFooterComponent>(child)) {
        m_footerComponent = footer;
        if (isViewLoaded())
            QNTLayoutListEnd(*this, tableView(), m_footerComponent, false);
        return;
    }
    QNTScrollViewBaseComponent::addSubcomponent(child, index);
}

void QNTSectionListComponent::setAttribute(const base::Value& changed)
{
    QNTScrollViewBaseComponent::setAttribute(changed);
    // Only a change that carries the key touches the estimate. Values under 44 are raised, so 20
    // becomes 44 and 80 stays 80; the result is above 0, which also stops the first bound row from
    // setting the estimate.
    if (stringValueForKey(changed, "estimatedHeight"))
        m_estimatedHeight
            = std::max(numberValueForKey(changed, "estimatedHeight", base::NumberKind::Length, 0), 44.0);
}

void QNTSectionListComponent::dispose()
{
    QNTScrollViewBaseComponent::dispose();
    // Destroying components goes through the page's component manager, so without a page there is
    // nothing more to do here.
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!page)
        return;
    // Each goes as itself: its ref may name another element the page made since.
    std::vector<std::shared_ptr<QNTBaseComponent>> held;
    // Cells and header views own their copies, and this list holds them weakly. Copies that are
    // already gone are skipped; the others are locked so that they stay alive until the loop at
    // the end has passed them to the manager.
    for (const auto& weak : m_madeComponents) {
        if (auto made = weak.lock())
            held.push_back(std::move(made));
    }
    held.insert(held.end(), m_cellComponents.begin(), m_cellComponents.end());
    held.insert(held.end(), m_sectionHeaderComponents.begin(), m_sectionHeaderComponents.end());
    if (m_headerComponent)
        held.push_back(m_headerComponent);
    if (m_footerComponent)
        held.push_back(m_footerComponent);
    // The members are emptied before the first component is destroyed; from here the local vector
    // keeps the components alive.
    m_madeComponents.clear();
    m_headerComponent = nullptr;
    m_footerComponent = nullptr;
    const auto& manager = page->componentManager();
    for (const auto& component : held)
        manager->destroyComponent(component);
}

// Sections and rows -----------------------------------------------------------------------------------------

const base::Value& QNTSectionListComponent::rowsOfSection(long section) const
{
    // Bad indexes and malformed entries share one static empty array, which lets the method return
    // a reference in every case. Otherwise the reference points into m_dataArray and is valid only
    // until that array or the entry changes.
    static const base::Value none = base::Value::array();
    if (section < 0 || static_cast<size_t>(section) >= m_dataArray.size())
        return none;
    const base::Value& entry = m_dataArray[static_cast<size_t>(section)];
    if (!entry.is_object())
        return none;
    auto rows = entry.find("data");
    return rows != entry.end() && rows->is_array() ? *rows : none;
}

std::string QNTSectionListComponent::cellTypeOfItem(const base::Value& item) const
{
    // With "cellTypeKey" set to "kind", an item whose "kind" is "photo" gives "photo". Without the
    // attribute, or for an item that lacks the field or is no dictionary, the type is "cell".
    auto key = stringValueForKey(attributes(), "cellTypeKey");
    if (key && item.is_object()) {
        if (auto type = stringValueForKey(item, *key))
            return *type;
    }
    return "cell";
}

std::shared_ptr<QNTCellComponent> QNTSectionListComponent::templateForCellType(const std::string& type) const
{
    // The first template whose "cellType" matches wins, so the order in which templates were added
    // decides between duplicates.
    for (const auto& cell : m_cellComponents) {
        if (auto served = stringValueForKey(cell->attributes(), "cellType"); served && *served == type)
            return cell;
    }
    // A type that no template serves falls back to the first template. The result is null only
    // when the list has no cell template at all.
    return m_cellComponents.empty() ? nullptr : m_cellComponents.front();
}

long QNTSectionListComponent::numberOfSectionsInTableView(ui::TableView&)
{
    return static_cast<long>(m_dataArray.size());
}

long QNTSectionListComponent::tableViewNumberOfRowsInSection(ui::TableView&, long section)
{
    return static_cast<long>(rowsOfSection(section).size());
}

std::optional<double> QNTSectionListComponent::tableViewEstimatedHeightForRow(
    ui::TableView& table, const ui::IndexPath&)
{
    // Until an attribute or a first bound row gives an estimate, a row is assumed to be as tall as
    // the table.
    return m_estimatedHeight > 0 ? m_estimatedHeight : table.bounds().height();
}

std::optional<double> QNTSectionListComponent::tableViewEstimatedHeightForHeader(ui::TableView&, long)
{
    return estimatedSectionHeaderHeight;
}

std::shared_ptr<ui::TableViewCell> QNTSectionListComponent::tableViewCellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    // This reference is used only for the range check and the copy below, before any binding can
    // run page code that might change the sections.
    const base::Value& rows = rowsOfSection(indexPath.section);
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= rows.size())
        return nullptr;
    // A strong reference keeps the list alive to the end of the call, even if binding leads the
    // page to drop it.
    auto self = sharedComponent();
    // The row item is copied for the same reason: bindData must not read from an array that a
    // script call has replaced meanwhile.
    base::Value item = rows[static_cast<size_t>(indexPath.row)];
    std::string type = cellTypeOfItem(item);
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table.dequeueReusableCell(type));
    // The type doubles as the reuse identifier, so a recycled cell already holds a copy of the
    // template chosen for that type. A template is copied only for a new cell.
    if (!cell) {
        cell = QNTListViewCell::create(type);
        cell->setBackgroundColor(ui::Color::clear());
        cell->setTableView(m_tableView);
        if (auto served = templateForCellType(type)) {
            auto clone = std::dynamic_pointer_cast<QNTCellComponent>(served->copy());
            cell->setComponent(clone);
            // Entries of copies that no longer exist are dropped whenever a new one is recorded,
            // which keeps the vector from growing without end as cells come and go.
            std::erase_if(m_madeComponents, [](const auto& weak) { return weak.expired(); });
            if (clone)
                m_madeComponents.push_back(clone);
        }
    }
    // A cell without a component, as when there is no template, is still returned, only empty. A
    // disposed list binds nothing more.
    auto component = cell->component();
    if (!component || isDisposed())
        return cell;
    component->bindData(item, QNTIndexPath { indexPath.section, indexPath.row }, table.bounds().size);
    // With no estimate set, the height of the first row bound becomes the estimate for all rows:
    // if it lays out at 72, later estimates are 72. A row that lays out at 0 leaves the choice to
    // the next one.
    if (m_estimatedHeight == 0)
        m_estimatedHeight = component->calculatedFrame().size.height;
    return cell;
}

std::shared_ptr<ui::View> QNTSectionListComponent::tableViewViewForHeaderInSection(
    ui::TableView& table, long section)
{
    if (section < 0 || static_cast<size_t>(section) >= m_dataArray.size())
        return nullptr;
    // As with rows, the list must stay alive while the header binds.
    auto self = sharedComponent();
    auto header = std::dynamic_pointer_cast<QNTTableViewHeaderFooterView>(
        table.dequeueReusableHeaderFooterView(sectionHeaderIdentifier));
    if (!header) {
        header = QNTTableViewHeaderFooterView::create(sectionHeaderIdentifier);
        header->setBackgroundColor(ui::Color::clear());
        header->setTableView(m_tableView);
        // Only the first section header template is used. Without one the header view is still
        // made and returned, but has no content.
        if (!m_sectionHeaderComponents.empty()) {
            auto clone = std::dynamic_pointer_cast<QNTSectionHeaderComponent>(
                m_sectionHeaderComponents.front()->copy());
            if (clone) {
                // The view owns the copy and the copy owns the provider, so a strong pointer in
                // the lambda would form a cycle that is never freed. Reading the section at event
                // time also keeps the answer right after the view is recycled for another section.
                std::weak_ptr<QNTTableViewHeaderFooterView> weakHeader = header;
                // An event from inside a section header carries the index 0.
                clone->setIndexPathProvider(
                    [weakHeader](const QNTTemplateComponent&) -> std::optional<QNTIndexPath> {
                        auto shown = weakHeader.lock();
                        return QNTIndexPath { shown ? shown->section() : 0, 0 };
                    });
                header->setComponent(clone);
                std::erase_if(m_madeComponents, [](const auto& weak) { return weak.expired(); });
                m_madeComponents.push_back(clone);
            }
        }
    }
    // The section is stored before binding, because the index provider reads it from the view and
    // a recycled view still carries its former section.
    header->setSection(section);
    // A copy: the page script may change the sections while it binds this one.
    base::Value entry = m_dataArray[static_cast<size_t>(section)];
    if (const auto& component = header->component(); component && !isDisposed())
        component->bindData(entry, QNTIndexPath { section, 0 }, table.bounds().size);
    return header;
}

void QNTSectionListComponent::fireSectionChanged(ui::TableView&)
{
    const auto& names = events();
    if (std::find(names.begin(), names.end(), "sectionchanged") == names.end())
        return;
    // Only the first change posts a task; later ones just raise the count. Three headers coming or
    // going in one layout leave a count of 3 and one posted task.
    if (m_pendingSectionChanges++ > 0)
        return;
    // The posted task holds the list weakly, so a list that goes away before the next turn is
    // neither kept alive nor called.
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    base::post([weakSelf] {
        if (auto self = std::static_pointer_cast<QNTSectionListComponent>(weakSelf.lock()))
            self->firePendingSectionChanges();
    });
}

void QNTSectionListComponent::firePendingSectionChanges()
{
    // The count is reset before any event fires, so a header change caused by a listener starts a
    // new count and posts its own task.
    size_t count = std::exchange(m_pendingSectionChanges, 0);
    if (isDisposed() || count == 0)
        return;
    auto visible = tableView()->indexPathsForVisibleRows();
    // The section is read once, after layout has ended, so a count of 3 fires three events with
    // the same section. With no visible row it reports 0.
    long section = visible.empty() ? 0 : visible.front().section;
    // Disposal is checked before each event, since a listener may dispose of the list halfway
    // through the count.
    for (size_t fired = 0; fired < count && !isDisposed(); ++fired)
        fireEvent("sectionchanged", std::optional<base::Value>(base::Value { { "section", section } }));
}

void QNTSectionListComponent::tableViewWillDisplayHeaderView(ui::TableView& table, ui::View&, long)
{
    fireSectionChanged(table);
}

void QNTSectionListComponent::tableViewDidEndDisplayingHeaderView(ui::TableView& table, ui::View&, long)
{
    fireSectionChanged(table);
}

// Script methods
// ----------------------------------------------------------------------------------------------

void QNTSectionListComponent::jsmethod_load(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = sectionEntryOf(param, "data");
    if (!data || !data->is_array())
        return;
    // The new sections replace the old ones at once even when the reload has to wait, so later
    // script calls work on the new data.
    m_dataArray.assign(data->begin(), data->end());
    m_reloadWaitsForHeight = calculatedFrame().size.height <= 0;
    if (!m_reloadWaitsForHeight)
        tableView()->reloadData();
}

void QNTSectionListComponent::jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = sectionEntryOf(param, "data");
    if (!data || !data->is_array() || data->empty())
        return;
    long count = static_cast<long>(m_dataArray.size());
    long n = static_cast<long>(data->size());
    // Any position other than "start", or none, appends. With 3 sections and 2 new ones, "start"
    // inserts at 0 and announces sections 0 and 1, while the default inserts at 3 and announces 3
    // and 4.
    bool start = stringValueForKey(param, "position", "") == "start";
    long at = start ? 0 : count;
    m_dataArray.insert(m_dataArray.begin() + at, data->begin(), data->end());
    std::vector<long> sections;
    for (long section = at; section < at + n; ++section)
        sections.push_back(section);
    // The array already holds the new sections here, as the table asks for its counts while it
    // applies the insertion. In the "start" example above, the old first section is now section 2,
    // so row 0 of section 2 is scrolled to the top.
    const auto& table = tableView();
    ui::View::performWithoutAnimation([&] {
        table->insertSections(sections, ui::TableViewRowAnimation::None);
        // The section that was first keeps its first row at the top.
        if (start && n < static_cast<long>(m_dataArray.size()) && !rowsOfSection(n).empty())
            table->scrollToRow({ 0, n }, ui::TableViewScrollPosition::Top, false);
    });
}

void QNTSectionListComponent::jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* indexs = sectionEntryOf(param, "indexs");
    if (!indexs || !indexs->is_array() || indexs->empty())
        return;
    auto indexes = QNTListIndexesToDelete(*indexs, m_dataArray.size());
    if (indexes.empty())
        return;
    // The entries leave the array before the table is told, so the counts it reads back match the
    // deletion.
    QNTListEraseIndexes(m_dataArray, indexes);
    const auto& table = tableView();
    ui::View::performWithoutAnimation(
        [&] { table->deleteSections(indexes, ui::TableViewRowAnimation::None); });
}

void QNTSectionListComponent::jsmethod_update(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* item = sectionEntryOf(param, "item");
    const base::Value* given = sectionEntryOf(param, "index");
    // A missing or unreadable index becomes -1 and fails the range check below, so the call
    // changes nothing.
    long index = given ? QNTListIndexValue(*given).value_or(-1) : -1;
    if (!item || index < 0 || static_cast<size_t>(index) >= m_dataArray.size())
        return;
    m_dataArray[static_cast<size_t>(index)] = *item;
    // With "updateUI" false the entry is only stored, and the table is not asked to reload the
    // section.
    if (boolValueForKey(param, "updateUI", true))
        tableView()->reloadSections({ index }, ui::TableViewRowAnimation::None);
}

void QNTSectionListComponent::jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const auto& table = tableView();
    // A given "section" takes precedence over "position" and ends the call even when it is out of
    // range or has no rows. An index that cannot be read counts as 0.
    if (const base::Value* given = sectionEntryOf(param, "section")) {
        long section = QNTListIndexValue(*given).value_or(0);
        if (section >= 0 && static_cast<size_t>(section) < m_dataArray.size()
            && !rowsOfSection(section).empty())
            table->scrollToRow({ 0, section }, ui::TableViewScrollPosition::Top, false);
        return;
    }
    if (auto position = stringValueForKey(param, "position")) {
        bool animated = boolValueForKey(param, "animated", true);
        if (*position == "upper") {
            table->setContentOffset({ 0, 0 }, animated);
        } else if (*position == "lower" && !m_dataArray.empty()) {
            // The index path is written row first, then section: with 3 sections and 5 rows in the
            // last, the target is row 4 of section 2. If the last section has no rows, nothing
            // scrolls.
            long last = static_cast<long>(m_dataArray.size()) - 1;
            long rows = static_cast<long>(rowsOfSection(last).size());
            if (rows > 0)
                table->scrollToRow({ rows - 1, last }, ui::TableViewScrollPosition::Bottom, animated);
        }
        return;
    }
    // Neither key was given, so the request is left to the inherited scroll handling.
    scrollTo(context);
}
