#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class QNTCellComponent;

// The table cell of a list view or section list: hosts one cell component (a clone of a cell
// template, or a cell the page script made) for its whole life; reuse only binds new data to it.
// The component's view is pinned to the four edges of the cell's content view, so the row's
// automatic height is the component's laid-out height; when the component lays itself out again
// on its own (an image arrived), the table measures its rows again. Events from inside the
// component carry the row the cell shows now. Main thread.
class QNTListViewCell : public ui::TableViewCell {
public:
    explicit QNTListViewCell(std::string reuseIdentifier);
    static std::shared_ptr<QNTListViewCell> create(std::string reuseIdentifier)
    {
        return std::make_shared<QNTListViewCell>(std::move(reuseIdentifier));
    }

    const std::shared_ptr<QNTCellComponent>& component() const { return m_component; }
    // Installs the component once: its view into the content view, the row sizing and the index
    // path provider. Null leaves the cell empty.
    void setComponent(std::shared_ptr<QNTCellComponent> component);

    std::shared_ptr<ui::TableView> tableView() const { return m_tableView.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& tableView) { m_tableView = tableView; }

private:
    std::shared_ptr<QNTCellComponent> m_component;
    std::weak_ptr<ui::TableView> m_tableView;
};

// Pins `view` to the four edges of `container` (autoresizing off, multiplier 1, constant 0).
void QNTPinViewToEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& container);
