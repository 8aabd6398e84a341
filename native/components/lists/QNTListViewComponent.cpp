/*
 * Shows an array of data items as rows of a recycling table. Script methods change the array first
 * and then tell the table, which asks back for counts, heights and cells through a responder that
 * goes quiet once the list is gone or disposed. Cells are copies of the cell templates added as
 * children or, when there are none, components that the page script creates and updates. The free
 * functions take the list as a plain component and hold no state of their own, so they depend on
 * nothing but their arguments.
 */
#include "native/components/lists/QNTListViewComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/components/lists/QNTListViewCell.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTViewExtension.h"

#include "platform/base/Numbers.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTListViewComponent, QNTScrollViewBaseComponent)
{
    cls.instanceMethod("jsmethod_load:", [](QNTListViewComponent& self, XQValue argument) {
        self.jsmethod_load(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_insert:", [](QNTListViewComponent& self, XQValue argument) {
        self.jsmethod_insert(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_delete:", [](QNTListViewComponent& self, XQValue argument) {
        self.jsmethod_delete(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_update:", [](QNTListViewComponent& self, XQValue argument) {
        self.jsmethod_update(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_scrollTo:", [](QNTListViewComponent& self, XQValue argument) {
        self.jsmethod_scrollTo(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("list-view", QNTListViewComponent);

// The table's responder ---------------------------------------------------------------------------------

std::shared_ptr<QNTComponent> QNTTableViewResponder::owner() const
{
    // Gives a strong reference or null. Callers keep it for the whole forwarded call, so the host
    // cannot be destroyed in the middle of its own method.
    auto owner = m_owner.lock();
    return owner && !owner->isDisposed() ? owner : nullptr;
}

long QNTTableViewResponder::numberOfSections(ui::TableView& table)
{
    // The temporary reference from the condition lives until the whole return expression is done,
    // which covers the host's call. A disposed list reports no sections, and so the table has
    // nothing to ask about.
    return owner() ? m_host.numberOfSectionsInTableView(table) : 0;
}

long QNTTableViewResponder::numberOfRowsInSection(ui::TableView& table, long section)
{
    return owner() ? m_host.tableViewNumberOfRowsInSection(table, section) : 0;
}

std::shared_ptr<ui::TableViewCell> QNTTableViewResponder::cellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    // Building a cell can run page script that drops the list, so the owner is held by name until
    // the cell is returned.
    auto keep = owner();
    return keep ? m_host.tableViewCellForRow(table, indexPath) : nullptr;
}

std::optional<double> QNTTableViewResponder::estimatedHeightForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    return owner() ? m_host.tableViewEstimatedHeightForRow(table, indexPath) : std::nullopt;
}

std::optional<double> QNTTableViewResponder::estimatedHeightForHeader(ui::TableView& table, long section)
{
    return owner() ? m_host.tableViewEstimatedHeightForHeader(table, section) : std::nullopt;
}

std::shared_ptr<ui::View> QNTTableViewResponder::viewForHeaderInSection(ui::TableView& table, long section)
{
    auto keep = owner();
    return keep ? m_host.tableViewViewForHeaderInSection(table, section) : nullptr;
}

void QNTTableViewResponder::willDisplayHeaderView(ui::TableView& table, ui::View& view, long section)
{
    if (auto keep = owner())
        m_host.tableViewWillDisplayHeaderView(table, view, section);
}

void QNTTableViewResponder::didEndDisplayingHeaderView(ui::TableView& table, ui::View& view, long section)
{
    if (auto keep = owner())
        m_host.tableViewDidEndDisplayingHeaderView(table, view, section);
}

void QNTTableViewResponder::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // Scroll events go to the scrolling side of the list under the same guard, so no event is
    // handled after disposal.
    if (auto keep = owner())
        m_scroll.scrollViewDidScroll(scrollView);
}

void QNTTableViewResponder::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    if (auto keep = owner())
        m_scroll.scrollViewWillBeginDragging(scrollView);
}

void QNTTableViewResponder::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    if (auto keep = owner())
        m_scroll.scrollViewDidEndDragging(scrollView, willDecelerate);
}

void QNTTableViewResponder::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    if (auto keep = owner())
        m_scroll.scrollViewDidEndDecelerating(scrollView);
}

void QNTTableViewResponder::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    if (auto keep = owner())
        m_scroll.scrollViewDidEndScrollingAnimation(scrollView);
}

void QNTTableViewResponder::scrollViewDidScrollToTop(ui::ScrollView& scrollView)
{
    if (auto keep = owner())
        m_scroll.scrollViewDidScrollToTop(scrollView);
}

// Shared helpers -------------------------------------------------------------------------------------------

std::shared_ptr<ui::TableView> QNTMakeListTableView(QNTComponent& owner)
{
    auto table = ui::TableView::create();
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    table->setAllowsSelection(false);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The list follows the page's own way of dismissing the keyboard while scrolling. Without a
    // page the table keeps its default.
    if (auto context = owner.pageContext()) {
        if (auto page = context->page())
            table->setKeyboardDismissMode(page->scrollView()->keyboardDismissMode());
    }
    // Row heights come from the constraints of each cell's content, so a cell that pins its
    // component to its edges gets the component's height.
    table->setRowHeight(ui::TableView::automaticDimension);
    table->setBackgroundColor(ui::Color::clear());
    if (const auto& background = table->backgroundView())
        background->setBackgroundColor(ui::Color::clear());
    return table;
}

// Lays out a header or footer to the table's size and puts it at its end of the table. It may be
// called again at any time: the view is set only when it differs from the one shown, and the
// layout handler is installed only once.
void QNTLayoutListEnd(QNTComponent& list, const std::shared_ptr<ui::TableView>& table,
    const std::shared_ptr<QNTComponent>& end, bool header)
{
    if (!end || !table)
        return;
    ui::Size size = table->bounds().size;
    // Before the table has a size there is nothing to lay out against. The call does nothing then
    // and has to be repeated after layout, as viewDidLayoutSubviews does when the width changes.
    if (size.width == 0 || size.height == 0)
        return;
    const auto& view = end->view();
    // The layout comes before the view is handed over, so that the table finds the view with its
    // height already set.
    end->applyLayoutWithSize(size, 2);
    // A later header (or footer) takes the place of an earlier one at once; the earlier one's
    // later layouts no longer put it back.
    auto current = header ? table->tableHeaderView() : table->tableFooterView();
    if (current != view) {
        if (auto replaced = current ? qnt_component(current.get()) : nullptr)
            replaced->setLayoutHandler({});
        if (header)
            table->setTableHeaderView(view);
        else
            table->setTableFooterView(view);
    }
    // A handler already there is kept. One cleared when the view was replaced is made anew if that
    // component is placed again.
    if (end->layoutHandler())
        return;
    // The list holds the header or footer, which holds this handler, so strong references here
    // would keep all of them alive in a cycle.
    std::weak_ptr<QNTComponent> weakList = list.sharedComponent();
    std::weak_ptr<ui::TableView> weakTable = table;
    end->setLayoutHandler([weakList, weakTable, header](QNTComponent& laidOut, bool) {
        auto owner = weakList.lock();
        auto shown = weakTable.lock();
        if (!owner || !shown || owner->isDisposed())
            return;
        // Setting the view again makes the table take its new height.
        if (header)
            shown->setTableHeaderView(laidOut.view());
        else
            shown->setTableFooterView(laidOut.view());
    });
}

const base::Value& QNTListMethodParam(const std::shared_ptr<QNTMethodContext>& context)
{
    // One shared empty object stands in for missing or non-object parameters, so callers can look
    // up keys without checks and the returned reference stays valid.
    static const base::Value none = base::Value::object();
    if (!context || !context->param() || !context->param()->is_object())
        return none;
    return *context->param();
}

std::optional<long> QNTListIndexValue(const base::Value& entry)
{
    // Numbers and texts alone can name an index; a boolean, an array, an object or null gives
    // nothing. The result may still be negative or past the end, so each caller checks the range
    // against its own items.
    if (!entry.is_number() && !entry.is_string())
        return std::nullopt;
    auto number = base::boundedNumber(entry, base::NumberKind::Quantity);
    // A text without a number there is the first index.
    if (!number && !entry.is_string())
        return std::nullopt;
    return base::boundedInteger<long>(number.value_or(0));
}

// Turns the script's index list into what QNTListEraseIndexes needs: in range, ascending and
// without duplicates. With 5 items, [3, 1, 1, 9] becomes [1, 3]; entries that are no index are
// skipped, and a value that is no array gives an empty list.
std::vector<long> QNTListIndexesToDelete(const base::Value& indexs, size_t count)
{
    std::vector<long> indexes;
    if (!indexs.is_array())
        return indexes;
    for (const auto& entry : indexs) {
        auto index = QNTListIndexValue(entry);
        if (index && *index >= 0 && static_cast<size_t>(*index) < count)
            indexes.push_back(*index);
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// Removes the items in one pass by moving the kept ones forward. It relies on ascending, unique
// indexes: for a, b, c, d, e and [1, 3], c moves to place 1, e to place 2, and the resize to 3
// leaves a, c, e.
void QNTListEraseIndexes(std::vector<base::Value>& items, const std::vector<long>& indexes)
{
    size_t kept = 0;
    auto next = indexes.begin();
    for (size_t item = 0; item < items.size(); ++item) {
        // Only the next pending index is compared, so one out of order would never match and would
        // block those after it.
        if (next != indexes.end() && static_cast<size_t>(*next) == item) {
            ++next;
            continue;
        }
        // Until the first removal both positions are equal, and an item must not be moved onto
        // itself.
        if (kept != item)
            items[kept] = std::move(items[item]);
        ++kept;
    }
    items.resize(kept);
}

// The list's attribute names the key under which each item states its type; the hyphenated
// spelling wins over the camel-case one. An item without that key, or one that is no object,
// shares the default type "$cell". The result also serves as the table's reuse identifier.
std::string QNTListCellTypeOfItem(const QNTComponent& list, const base::Value& item)
{
    auto key = stringValueForKey(list.attributes(), "cell-type-key");
    if (!key)
        key = stringValueForKey(list.attributes(), "cellTypeKey");
    if (key && item.is_object()) {
        if (auto type = stringValueForKey(item, *key))
            return *type;
    }
    return "$cell";
}

// The first template with the wanted type wins, in the order they were added. An unknown type
// falls back to the first template, so the result is null only when there are none.
std::shared_ptr<QNTCellComponent> QNTListTemplateForCellType(
    const std::vector<std::shared_ptr<QNTCellComponent>>& templates, const std::string& type)
{
    for (const auto& cell : templates) {
        auto served = stringValueForKey(cell->attributes(), "cell-type");
        if (!served)
            served = stringValueForKey(cell->attributes(), "cellType");
        if (served && *served == type)
            return cell;
    }
    return templates.empty() ? nullptr : templates.front();
}

void QNTListKeepTemplate(QNTComponent& list, std::vector<std::shared_ptr<QNTCellComponent>>& templates,
    const std::shared_ptr<QNTCellComponent>& cell)
{
    cell->setScrollComponent(list.sharedComponent());
    // Adding the same template again must not store it twice, as the list's order decides which
    // template serves a type.
    if (std::find(templates.begin(), templates.end(), cell) == templates.end())
        templates.push_back(cell);
}

// Destroys all that a list holds outside its ordinary children: the cells made for rows, the
// templates, the header and the footer. Without a page there is no manager to do it, and the
// function returns before touching anything.
void QNTDisposeListParts(QNTComponent& list,
    const std::function<void(std::vector<std::string>& refs)>& takeMadeCells,
    const std::vector<std::shared_ptr<QNTCellComponent>>& templates,
    std::shared_ptr<QNTListHeaderComponent>& header, std::shared_ptr<QNTListFooterComponent>& footer)
{
    auto page = list.pageContext() ? list.pageContext()->page() : nullptr;
    if (!page)
        return;
    const auto& manager = page->componentManager();
    std::vector<std::string> refs;
    // All references are gathered before the first destruction, because destroying a component can
    // change the list's own containers.
    takeMadeCells(refs);
    // What the list holds goes as itself: its ref may name another element the page made since.
    std::vector<std::shared_ptr<QNTBaseComponent>> held(templates.begin(), templates.end());
    if (header)
        held.push_back(std::move(header));
    if (footer)
        held.push_back(std::move(footer));
    // The caller's slots are empty before anything is destroyed, so a removal that comes back to
    // the list no longer finds the header or footer there.
    header = nullptr;
    footer = nullptr;
    for (const auto& ref : refs)
        manager->destroyComponent(ref);
    for (const auto& component : held)
        manager->destroyComponent(component);
}

namespace {

// Treats a key holding null like an absent key, so callers test one pointer for both. The pointer
// leads into the dictionary and lives no longer than it.
const base::Value* listEntryOf(const base::Value& dict, const char* key)
{
    auto found = dict.find(key);
    return found == dict.end() || found->is_null() ? nullptr : &*found;
}

} // namespace

// The list
// ----------------------------------------------------------------------------------------------------

QNTListViewComponent::QNTListViewComponent() = default;

QNTListViewComponent::~QNTListViewComponent()
{
    // The table can be held elsewhere for longer than this component, so its links to the
    // responder are cut here.
    if (m_tableView) {
        m_tableView->setDelegate({});
        m_tableView->setDataSource({});
    }
}

void QNTListViewComponent::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext)
{
    QNTScrollViewBaseComponent::setupWithAttributes(attributes, pageContext);
    // Each setup starts with no rows and no templates.
    m_dataArray.clear();
    m_cellComponents.clear();
}

// Creates the table on first use together with its responder, so script methods can reach it
// before the view has loaded. The member keeps the responder alive alongside the table.
const std::shared_ptr<ui::TableView>& QNTListViewComponent::tableView()
{
    if (!m_tableView) {
        m_tableView = QNTMakeListTableView(*this);
        m_responder = std::make_shared<QNTTableViewResponder>(sharedComponent(), *this, *this);
        m_tableView->setDataSource(m_responder);
        m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(m_responder));
    }
    return m_tableView;
}

std::shared_ptr<ui::ScrollView> QNTListViewComponent::scrollView()
{
    return tableView();
}

void QNTListViewComponent::loadContentView()
{
    QNTScrollViewBaseComponent::loadContentView();
    // The table fills the component's content rectangle.
    setContentView(tableView());
}

void QNTListViewComponent::viewDidLayoutSubviews()
{
    QNTScrollViewBaseComponent::viewDidLayoutSubviews();
    // Row, header and footer heights depend on the width, so a change in height alone costs no
    // reload.
    if (!widthChanged())
        return;
    // The ends are laid out for the new width before the rows are asked for again. This also
    // places a header or footer that was added while the table had no size yet.
    layoutHeader();
    layoutFooter();
    tableView()->reloadData();
}

void QNTListViewComponent::layoutHeader()
{
    QNTLayoutListEnd(*this, tableView(), m_headerComponent, true);
}

void QNTListViewComponent::layoutFooter()
{
    QNTLayoutListEnd(*this, tableView(), m_footerComponent, false);
}

// Templates, header and footer go to their own slots and never reach the base class, so they are
// not placed as ordinary scrolling content; the given index has no meaning for them.
void QNTListViewComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    if (auto cell = std::dynamic_pointer_cast<QNTCellComponent>(child)) {
        // A template is only stored here; its copies are what the rows show.
        QNTListKeepTemplate(*this, m_cellComponents, cell);
        return;
    }
    if (auto header = std::dynamic_pointer_cast<QNTListHeaderComponent>(child)) {
        header->setScrollComponent(sharedComponent());
        header->setSupercomponent(sharedComponent());
        // The slot is filled before the layout, which reads it. If the table has no size yet, the
        // header waits there for a later layout pass.
        m_headerComponent = header;
        layoutHeader();
        return;
    }
    if (auto footer = std::dynamic_pointer_cast<QNTListFooterComponent>(child)) {
        footer->setScrollComponent(sharedComponent());
        footer->setSupercomponent(sharedComponent());
        m_footerComponent = footer;
        layoutFooter();
        return;
    }
    QNTScrollViewBaseComponent::addSubcomponent(child, index);
}

// Lets the base class remove the child first, then deals with the header and footer, which live in
// slots of their own. Any other child needs nothing more.
void QNTListViewComponent::_removeSubcomponent(const std::shared_ptr<QNTComponent>& child)
{
    QNTScrollViewBaseComponent::_removeSubcomponent(child);
    if (!child)
        return;
    auto page = pageContext() ? pageContext()->page() : nullptr;
    // The slot is emptied first: destroying the component leaves its parent, which comes back here.
    if (child == m_headerComponent) {
        auto header = std::move(m_headerComponent);
        m_headerComponent = nullptr;
        // The table's view is cleared only if it is still this header's, since a newer header may
        // have taken its place.
        if (m_tableView && m_tableView->tableHeaderView() == header->view())
            m_tableView->setTableHeaderView(nullptr);
        // Without this, a late layout of the removed header would set its view on the table again.
        header->setLayoutHandler({});
        if (page)
            page->componentManager()->destroyComponent(header);
    } else if (child == m_footerComponent) {
        auto footer = std::move(m_footerComponent);
        m_footerComponent = nullptr;
        if (m_tableView && m_tableView->tableFooterView() == footer->view())
            m_tableView->setTableFooterView(nullptr);
        footer->setLayoutHandler({});
        if (page)
            page->componentManager()->destroyComponent(footer);
    }
}

void QNTListViewComponent::setAttribute(const base::Value& changed)
{
    QNTScrollViewBaseComponent::setAttribute(changed);
    // Other attribute changes leave the estimate alone. The value is raised to at least 44: a
    // length of 20 gives 44, while 120 stays 120.
    if (stringValueForKey(changed, "estimated-height"))
        m_estimatedHeight
            = std::max(numberValueForKey(changed, "estimated-height", base::NumberKind::Length, 0), 44.0);
}

void QNTListViewComponent::dispose()
{
    QNTScrollViewBaseComponent::dispose();
    // Cells are tracked weakly, so only those still alive and holding a component give a ref. They
    // are looked up at this moment, when QNTDisposeListParts asks for them.
    auto takeMadeCells = [this](std::vector<std::string>& refs) {
        for (const auto& weak : m_madeCells) {
            if (auto cell = weak.lock(); cell && cell->component())
                refs.push_back(cell->component()->ref());
        }
        m_madeCells.clear();
    };
    QNTDisposeListParts(*this, takeMadeCells, m_cellComponents, m_headerComponent, m_footerComponent);
}

// Cells
// -------------------------------------------------------------------------------------------------------

std::string QNTListViewComponent::cellTypeOfItem(const base::Value& item) const
{
    return QNTListCellTypeOfItem(*this, item);
}

std::shared_ptr<QNTCellComponent> QNTListViewComponent::templateForCellType(const std::string& type) const
{
    return QNTListTemplateForCellType(m_cellComponents, type);
}

long QNTListViewComponent::tableViewNumberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(m_dataArray.size());
}

// Answers from the best source at hand: the stored estimate, which is the attribute's value or the
// height of the row bound last, then a fixed height in the template's style, then 100.
std::optional<double> QNTListViewComponent::tableViewEstimatedHeightForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    if (m_estimatedHeight > 0)
        return m_estimatedHeight;
    // Before any row was measured: the height the row's template fixes in its style, as a row
    // measured later would have it, whenever the list first learns its rows.
    long row = indexPath.row;
    // The table may ask about a row that the array no longer has, so the index is checked before
    // the item is read.
    if (!m_cellComponents.empty() && row >= 0 && static_cast<size_t>(row) < m_dataArray.size()) {
        if (auto served = templateForCellType(cellTypeOfItem(m_dataArray[static_cast<size_t>(row)]))) {
            // The template itself is never shown, so its style has to be taken in before its
            // height can be asked for.
            served->takeStyleUnshown();
            if (served->_heightIsDeterminate())
                return served->_determinateHeightValue(table.bounds().size.height);
        }
    }
    return 100;
}

// Creates a cell for a type that has none to reuse. With templates the component is a copy of the
// matching one; without them the page script creates it and answers with its ref. When no
// component results, the cell is still returned, only empty.
std::shared_ptr<QNTListViewCell> QNTListViewComponent::makeCell(
    const std::string& type, const base::Value& item, long row)
{
    auto cell = QNTListViewCell::create(type);
    cell->setBackgroundColor(ui::Color::clear());
    cell->setTableView(m_tableView);
    m_madeCells.push_back(cell);
    // Dropping expired entries at each creation keeps the record near the number of living cells.
    // The new cell survives because the local variable holds it.
    std::erase_if(m_madeCells, [](const auto& weak) { return weak.expired(); });
    if (!m_cellComponents.empty()) {
        if (auto served = templateForCellType(type))
            cell->setComponent(std::dynamic_pointer_cast<QNTCellComponent>(served->copy()));
        return cell;
    }
    auto page = pageContext() ? pageContext()->page() : nullptr;
    if (!page)
        return cell;
    auto made = page->invokeCreateCell({ base::Value(ref()), base::Value(type), item, base::Value(row) });
    // The script has just run and may have disposed this list, so that is checked before the
    // page's components are searched.
    if (isDisposed() || !made)
        return cell;
    auto component
        = std::dynamic_pointer_cast<QNTCellComponent>(page->componentManager()->_componentForRef(*made));
    // The ref comes from script and may name a component of another kind or one already disposed;
    // either leaves the cell empty.
    if (component && !component->isDisposed()) {
        component->setScrollComponent(sharedComponent());
        cell->setComponent(component);
    }
    return cell;
}

// Gives the table a bound cell for a row: it takes a reusable cell of the item's type or makes
// one, binds the item, and notes the resulting height as the estimate for other rows.
std::shared_ptr<ui::TableViewCell> QNTListViewComponent::tableViewCellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    long row = indexPath.row;
    if (row < 0 || static_cast<size_t>(row) >= m_dataArray.size())
        return nullptr;
    // Page script can run below and release the list, so this reference keeps it alive until the
    // method returns.
    auto self = sharedComponent();
    // A copy: the page script may change the items while it binds this one.
    base::Value item = m_dataArray[static_cast<size_t>(row)];
    std::string type = cellTypeOfItem(item);
    // The type is the reuse identifier, so a recycled cell holds a component that was made for the
    // same type.
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table.dequeueReusableCell(type));
    if (!cell)
        cell = makeCell(type, item, row);
    auto component = cell->component();
    // Making the cell can run script, so disposal is checked again before anything is bound.
    if (!component || isDisposed())
        return cell;
    ui::Size size = table.bounds().size;
    QNTIndexPath path { indexPath.section, row };
    if (!m_cellComponents.empty()) {
        // A template copy fills itself from the item.
        component->bindData(item, path, size);
    } else {
        // A cell made by script is filled by script, so the update call comes first. The binding
        // after it passes the row and size but no item.
        if (auto page = pageContext() ? pageContext()->page() : nullptr)
            page->invokeUpdateCell({ base::Value(ref()), base::Value(component->ref()), base::Value(type),
                item, base::Value(row) });
        component->bindData(std::nullopt, path, size);
    }
    // This replaces the value of "estimated-height" too, so once a row has been bound the estimate
    // follows real rows.
    m_estimatedHeight = component->calculatedFrame().size.height;
    return cell;
}

// Script methods
// -----------------------------------------------------------------------------------------------

void QNTListViewComponent::jsmethod_load(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = listEntryOf(param, "data");
    if (!data || !data->is_array())
        return;
    m_dataArray.assign(data->begin(), data->end());
    // With no height yet there are no rows to show, so only the data is kept; the reload in
    // viewDidLayoutSubviews picks it up.
    if (calculatedFrame().size.height > 0)
        tableView()->reloadData();
}

// Inserts items without making the visible rows jump. The place is "index" when given, otherwise
// the front for position "start" and the end for anything else; an unusable or out-of-range index
// cancels the whole insert.
void QNTListViewComponent::jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* data = listEntryOf(param, "data");
    if (!data || !data->is_array() || data->empty())
        return;
    long count = static_cast<long>(m_dataArray.size());
    long n = static_cast<long>(data->size());
    long at = stringValueForKey(param, "position", "") == "start" ? 0 : count;
    if (const base::Value* index = listEntryOf(param, "index")) {
        auto given = QNTListIndexValue(*index);
        if (!given)
            return;
        at = *given;
    }
    // The count itself is allowed and means appending: with 10 items, 10 is valid and 11 is not.
    if (at < 0 || at > count)
        return;
    // The table checks its row count against the data source, so the array must grow before
    // insertRows is called.
    m_dataArray.insert(m_dataArray.begin() + at, data->begin(), data->end());
    const auto& table = tableView();
    ui::View::performWithoutAnimation([&] {
        // The position is taken before the table learns of the new rows. Note the order in the
        // braces: ui::IndexPath takes the row first and then the section, while QNTIndexPath takes
        // the section first.
        double noted = table->rectForRow({ at, 0 }).origin.y;
        std::vector<ui::IndexPath> rows;
        for (long row = at; row < at + n; ++row)
            rows.push_back({ row, 0 });
        table->insertRows(rows, ui::TableViewRowAnimation::None);
        long total = count + n;
        // The list was empty before, so there is no earlier position to keep.
        if (n >= total)
            return;
        if (at != 0) {
            // Rows added at the end move nothing above them.
            if (at + n >= total)
                return;
            // The rows that were visible stay where they were.
            ui::Point offset = table->contentOffset();
            // The row that stood at the insertion point is now n further on, and the offset grows
            // by the distance it moved. With 3 rows put in at 4, old row 4 becomes row 7; if it
            // went from 400 to 700, the offset rises by 300.
            offset.y += table->rectForRow({ at + n, 0 }).origin.y - noted;
            table->setContentOffset(offset);
            return;
        }
        // After an insert at the front, the row that used to be first has index n and is brought
        // to the top.
        table->scrollToRow({ n, 0 }, ui::TableViewScrollPosition::Top, false);
        if (m_headerComponent) {
            ui::Point offset = table->contentOffset();
            // Backing up by the header's height leaves that row where it stood in an unscrolled
            // list. With a header of 50 it ends 50 below the top edge.
            offset.y -= m_headerComponent->calculatedFrame().size.height;
            table->setContentOffset(offset);
        }
    });
}

void QNTListViewComponent::jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* indexs = listEntryOf(param, "indexs");
    if (!indexs || !indexs->is_array() || indexs->empty())
        return;
    // Indexes that match no item are dropped here, and if none is left the table is not touched.
    auto indexes = QNTListIndexesToDelete(*indexs, m_dataArray.size());
    if (indexes.empty())
        return;
    QNTListEraseIndexes(m_dataArray, indexes);
    std::vector<ui::IndexPath> rows;
    rows.reserve(indexes.size());
    // The paths carry the positions from before the erase, which is how deleteRows reads them, so
    // they are not shifted for rows removed earlier in the list.
    for (long index : indexes)
        rows.push_back({ index, 0 });
    const auto& table = tableView();
    // The array has already shrunk by the same number of rows, so the table's count agrees when it
    // asks.
    ui::View::performWithoutAnimation([&] { table->deleteRows(rows, ui::TableViewRowAnimation::None); });
}

void QNTListViewComponent::jsmethod_update(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* item = listEntryOf(param, "item");
    const base::Value* given = listEntryOf(param, "index");
    // A missing or unusable index becomes -1, which the range check below turns away.
    long index = given ? QNTListIndexValue(*given).value_or(-1) : -1;
    if (!item || index < 0 || static_cast<size_t>(index) >= m_dataArray.size())
        return;
    m_dataArray[static_cast<size_t>(index)] = *item;
    // With "reload" false only the stored item changes; the row shows it the next time the table
    // asks for its cell.
    if (boolValueForKey(param, "reload", true))
        tableView()->reloadRows({ { index, 0 } }, ui::TableViewRowAnimation::None);
}

// With an index it scrolls to that row, and without one it leaves the request to the base class's
// scrolling. An index outside the items is ignored.
void QNTListViewComponent::jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context)
{
    const base::Value& param = QNTListMethodParam(context);
    const base::Value* given = listEntryOf(param, "index");
    if (!given) {
        scrollTo(context);
        return;
    }
    long index = QNTListIndexValue(*given).value_or(0);
    if (index < 0 || static_cast<size_t>(index) >= m_dataArray.size())
        return;
    std::string behavior = stringValueForKey(param, "behavior", "");
    // An absent or unknown behavior gives None, which names no particular place for the row in the
    // view.
    auto position = behavior == "top" ? ui::TableViewScrollPosition::Top
        : behavior == "center"        ? ui::TableViewScrollPosition::Middle
        : behavior == "bottom"        ? ui::TableViewScrollPosition::Bottom
                                      : ui::TableViewScrollPosition::None;
    tableView()->scrollToRow({ index, 0 }, position, boolValueForKey(param, "animated", true));
}
