#pragma once

#include "native/components/lists/QNTListViewComponent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTSectionHeaderComponent;

// "section-list": grouped data in a table. The page hands it sections ("load", "insert",
// "delete", "update"), each a dictionary whose "data" holds the section's row items; rows are
// clones of the "cell" templates (by the row item's field named "cellTypeKey", else "cell", and
// the template's "cellType"), recycled per type; every section has a header made from the first
// "section-header" template and bound to the whole section, floating at the top while its section
// is on screen. While the page listens, "sectionchanged" reports the section of the first
// visible row as headers come and go. "scrollTo" takes "section" or "position"; else the scroll
// component's request runs.
class QNTSectionListComponent : public QNTScrollViewBaseComponent, public QNTTableViewHost {
public:
    QNTSectionListComponent();
    ~QNTSectionListComponent() override;

    const std::shared_ptr<ui::TableView>& tableView();
    const std::vector<base::Value>& dataArray() const { return m_dataArray; }
    double estimatedHeight() const { return m_estimatedHeight; }
    const std::vector<std::shared_ptr<QNTCellComponent>>& cellComponents() const { return m_cellComponents; }
    const std::vector<std::shared_ptr<QNTSectionHeaderComponent>>& sectionHeaderComponents() const
    {
        return m_sectionHeaderComponents;
    }
    const std::shared_ptr<QNTListHeaderComponent>& headerComponent() const { return m_headerComponent; }
    const std::shared_ptr<QNTListFooterComponent>& footerComponent() const { return m_footerComponent; }

    // QNTComponent.
    std::shared_ptr<ui::ScrollView> scrollView() override;
    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void setAttribute(const base::Value& changed) override;
    void dispose() override;

    // Script methods.
    void jsmethod_load(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_update(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context);

    // The row items of a section (empty for an entry that is not a dictionary with a "data" array).
    const base::Value& rowsOfSection(long section) const;
    std::string cellTypeOfItem(const base::Value& item) const;
    std::shared_ptr<QNTCellComponent> templateForCellType(const std::string& type) const;

    // QNTTableViewHost.
    long numberOfSectionsInTableView(ui::TableView&) override;
    long tableViewNumberOfRowsInSection(ui::TableView&, long section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(
        ui::TableView&, const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewEstimatedHeightForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> tableViewEstimatedHeightForHeader(ui::TableView&, long section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, long section) override;
    void tableViewWillDisplayHeaderView(ui::TableView&, ui::View&, long section) override;
    void tableViewDidEndDisplayingHeaderView(ui::TableView&, ui::View&, long section) override;

private:
    // A header shown or hidden during the table's layout: "sectionchanged" fires once that layout
    // has ended (the next turn), with the first visible row's section then, so that the page's
    // listener never runs inside the table's update.
    void fireSectionChanged(ui::TableView& table);
    void firePendingSectionChanges();
    size_t m_pendingSectionChanges = 0;
    // A "load" came while the list had no height: the first layout pass that gives it one
    // reloads the table, as a pass that changes the width does.
    bool m_reloadWaitsForHeight = false;

    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<QNTTableViewResponder> m_responder;
    std::vector<base::Value> m_dataArray;
    double m_estimatedHeight { 0 };
    std::vector<std::shared_ptr<QNTCellComponent>> m_cellComponents;
    std::vector<std::shared_ptr<QNTSectionHeaderComponent>> m_sectionHeaderComponents;
    std::shared_ptr<QNTListHeaderComponent> m_headerComponent;
    std::shared_ptr<QNTListFooterComponent> m_footerComponent;
    // The components of the cells and header views this list made.
    std::vector<std::weak_ptr<QNTComponent>> m_madeComponents;
};
