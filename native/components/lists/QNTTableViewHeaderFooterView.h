#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewHeaderFooterView.h"

#include <memory>
#include <string>

class QNTSectionHeaderComponent;

// The section header view of a section list: hosts one section header instance (a clone of the
// list's first "section-header" template) for its whole life and is bound again for each section
// it shows. The instance's view is pinned to the four edges of the content view, so the header's
// automatic height is the instance's laid-out height; when the instance lays itself out again on
// its own, the table measures its headers again. Main thread.
class QNTTableViewHeaderFooterView : public ui::TableViewHeaderFooterView {
public:
    explicit QNTTableViewHeaderFooterView(std::string reuseIdentifier);
    static std::shared_ptr<QNTTableViewHeaderFooterView> create(std::string reuseIdentifier)
    {
        return std::make_shared<QNTTableViewHeaderFooterView>(std::move(reuseIdentifier));
    }

    const std::shared_ptr<QNTSectionHeaderComponent>& component() const { return m_component; }
    // Installs the instance once (its view and the height tracking); null leaves the view empty.
    void setComponent(std::shared_ptr<QNTSectionHeaderComponent> component);

    std::shared_ptr<ui::TableView> tableView() const { return m_tableView.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& tableView) { m_tableView = tableView; }

    // The section the header was last bound to.
    long section() const { return m_section; }
    void setSection(long section) { m_section = section; }

private:
    std::shared_ptr<QNTSectionHeaderComponent> m_component;
    std::weak_ptr<ui::TableView> m_tableView;
    long m_section { 0 };
};
