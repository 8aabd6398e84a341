#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

// A section header or footer of a table view that the table recycles by reuse identifier
// (TableView::dequeueReusableHeaderFooterView): a view with a content view that fills it. Its
// automatic height is systemLayoutSizeFitting at the table's width: by default the content
// view's contentFittingHeight (TableViewCell.h), 0 when the content view is empty.
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
    static std::shared_ptr<TableViewHeaderFooterView> create(std::string reuseIdentifier = {})
    {
        return std::make_shared<TableViewHeaderFooterView>(std::move(reuseIdentifier));
    }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }

    // Called when the table hands the view out again through dequeueReusableHeaderFooterView.
    virtual void prepareForReuse() { }
    // The size the view needs at targetSize.width (the height part of targetSize is ignored).
    virtual Size systemLayoutSizeFitting(const Size& targetSize) const;

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    // The content view is put into the view once the view is owned (not in its constructor).
    void attachContentView();

    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
};

} // namespace ui
