#pragma once

#include "native/components/lists/QNTScrollViewBaseComponent.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTCellComponent;
class QNTListFooterComponent;
class QNTListHeaderComponent;
class QNTListViewCell;

// What a list component answers its table. The table holds its data source and delegate weakly,
// and a list component is a scroll component whose scroll-view delegate methods are its own, so
// the list owns a QNTTableViewResponder that puts the table's questions to the list and hands the
// scroll reports to the list's scroll handling.
class QNTTableViewHost {
public:
    virtual ~QNTTableViewHost() = default;
    virtual long numberOfSectionsInTableView(ui::TableView&) { return 1; }
    virtual long tableViewNumberOfRowsInSection(ui::TableView&, long section) = 0;
    virtual std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView&, const ui::IndexPath&) = 0;
    virtual std::optional<double> tableViewEstimatedHeightForRow(ui::TableView&, const ui::IndexPath&) = 0;
    virtual std::optional<double> tableViewEstimatedHeightForHeader(ui::TableView&, long)
    {
        return std::nullopt;
    }
    virtual std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, long)
    {
        return nullptr;
    }
    virtual void tableViewWillDisplayHeaderView(ui::TableView&, ui::View&, long) { }
    virtual void tableViewDidEndDisplayingHeaderView(ui::TableView&, ui::View&, long) { }
};

class QNTTableViewResponder final : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    QNTTableViewResponder(
        std::weak_ptr<QNTComponent> owner, QNTTableViewHost& host, QNTScrollViewBaseComponent& scroll)
        : m_owner(std::move(owner))
        , m_host(host)
        , m_scroll(scroll)
    {
    }

    // ui::TableViewDataSource.
    long numberOfSections(ui::TableView& table) override;
    long numberOfRowsInSection(ui::TableView& table, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ui::TableViewDelegate.
    std::optional<double> estimatedHeightForRow(
        ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> estimatedHeightForHeader(ui::TableView& table, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, long section) override;
    void willDisplayHeaderView(ui::TableView& table, ui::View& view, long section) override;
    void didEndDisplayingHeaderView(ui::TableView& table, ui::View& view, long section) override;

    // ui::ScrollViewDelegate, for the scroll component.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;

private:
    // The owner while it lives and is not disposed (its host and scroll references are valid then).
    std::shared_ptr<QNTComponent> owner() const;

    std::weak_ptr<QNTComponent> m_owner;
    QNTTableViewHost& m_host;
    QNTScrollViewBaseComponent& m_scroll;
};

// Settings shared by the tables of the list components: plain style, no inset adjustment, no
// selection, no separators, the page's keyboard dismiss mode, automatic row heights, clear.
std::shared_ptr<ui::TableView> QNTMakeListTableView(QNTComponent& owner);

// Lays a list header or footer out at the table's bounds size (width fixed, height free) and
// makes its view the table's header (or footer) view, again after each of its later layout
// passes, so that the table takes its new height; nothing while the table has no size.
void QNTLayoutListEnd(QNTComponent& list, const std::shared_ptr<ui::TableView>& table,
    const std::shared_ptr<QNTComponent>& end, bool header);

// The parameters of a data method's call (an empty object when it has none or they are not one).
const base::Value& QNTListMethodParam(const std::shared_ptr<QNTMethodContext>& context);

// The whole part of an entry that is a number or a text ("12abc" is 12, "x" is 0), read by the
// number reader as a signed quantity, so that a negative index stays negative for the caller to
// refuse; nothing for entries of other kinds.
std::optional<long> QNTListIndexValue(const base::Value& entry);

// The distinct indexes of "indexs" below `count` (entries of other kinds and negative ones left
// out), in ascending order.
std::vector<long> QNTListIndexesToDelete(const base::Value& indexs, size_t count);

// Removes the items at `indexes` (ascending, distinct, below the size) in one pass.
void QNTListEraseIndexes(std::vector<base::Value>& items, const std::vector<long>& indexes);

// The cell type of an item of a "list-view" or "grid-view": the item's field named by the
// component's "cell-type-key" (else "cellTypeKey"), else "$cell".
std::string QNTListCellTypeOfItem(const QNTComponent& list, const base::Value& item);

// The template of `templates` that serves `type` (its "cell-type", else "cellType"); the first
// template otherwise, none without templates.
std::shared_ptr<QNTCellComponent> QNTListTemplateForCellType(
    const std::vector<std::shared_ptr<QNTCellComponent>>& templates, const std::string& type);

// A "cell" child of a list or grid: kept once among its templates, scrolled by it.
void QNTListKeepTemplate(QNTComponent& list, std::vector<std::shared_ptr<QNTCellComponent>>& templates,
    const std::shared_ptr<QNTCellComponent>& cell);

// What a disposed list or grid made or holds aside goes with it, as the page's own tree does not
// reach it: the components of the cells it made (`takeMadeCells` adds their refs and forgets the
// cells), its templates, its header and its footer. The slots are emptied before anything is
// destroyed; nothing happens once the page is gone.
void QNTDisposeListParts(QNTComponent& list,
    const std::function<void(std::vector<std::string>& refs)>& takeMadeCells,
    const std::vector<std::shared_ptr<QNTCellComponent>>& templates,
    std::shared_ptr<QNTListHeaderComponent>& header, std::shared_ptr<QNTListFooterComponent>& footer);

// "list-view": a long, data-driven list of rows in a table. The page hands it items ("load",
// "insert", "delete", "update"); each visible row shows a table cell of the item's cell type (the
// item's field named by "cell-type-key", else "$cell"), recycled per type, whose component is a
// clone of the "cell" template serving that type (its "cell-type"; the first template otherwise)
// or, without templates, a cell the page script makes ("$_createCell") and fills
// ("$_updateCell"). Binding a row costs one script call for the whole clone; each row is as high
// as its cell's flexbox layout. A "list-header" shows above the rows and a "list-footer" below.
// "scrollTo" with "index" scrolls to a row; without it the scroll component's request runs.
class QNTListViewComponent : public QNTScrollViewBaseComponent, public QNTTableViewHost {
public:
    QNTListViewComponent();
    ~QNTListViewComponent() override;

    const std::shared_ptr<ui::TableView>& tableView();
    const std::vector<base::Value>& dataArray() const { return m_dataArray; }
    double estimatedHeight() const { return m_estimatedHeight; }
    const std::vector<std::shared_ptr<QNTCellComponent>>& cellComponents() const { return m_cellComponents; }
    const std::shared_ptr<QNTListHeaderComponent>& headerComponent() const { return m_headerComponent; }
    const std::shared_ptr<QNTListFooterComponent>& footerComponent() const { return m_footerComponent; }

    // QNTComponent.
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    std::shared_ptr<ui::ScrollView> scrollView() override;
    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void _removeSubcomponent(const std::shared_ptr<QNTComponent>& child) override;
    void setAttribute(const base::Value& changed) override;
    void dispose() override;

    // Script methods.
    void jsmethod_load(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_update(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context);

    void layoutHeader();
    void layoutFooter();
    // The cell type of an item, and the template that serves a type.
    std::string cellTypeOfItem(const base::Value& item) const;
    std::shared_ptr<QNTCellComponent> templateForCellType(const std::string& type) const;

    // QNTTableViewHost.
    long tableViewNumberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(
        ui::TableView&, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewEstimatedHeightForRow(ui::TableView&, const ui::IndexPath&) override;

private:
    std::shared_ptr<QNTListViewCell> makeCell(const std::string& type, const base::Value& item, long row);

    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<QNTTableViewResponder> m_responder;
    std::vector<base::Value> m_dataArray;
    double m_estimatedHeight { 0 };
    std::vector<std::shared_ptr<QNTCellComponent>> m_cellComponents;
    std::shared_ptr<QNTListHeaderComponent> m_headerComponent;
    std::shared_ptr<QNTListFooterComponent> m_footerComponent;
    // The cells this list made (the table keeps them, shown or pooled).
    std::vector<std::weak_ptr<QNTListViewCell>> m_madeCells;
};
