#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

// The height `container`'s content needs at `width`: for each visible subview, its top and
// bottom constraints against the container (multiplier 1) with its height between them (a
// constant height constraint, else its intrinsic height, else its frame's); a subview without
// such a pair counts with its frame's bottom. 0 for a container without visible subviews.
double contentFittingHeight(const View& container, double width);

// One row of a table view: a view with a content view that fills it, where the row's own views go.
// A table recycles its cells by reuse identifier (TableView::dequeueReusableCell).
//
// Automatic height: the table asks systemLayoutSizeFitting at its width when the row comes into
// view; by default that is the content view's contentFittingHeight, so a view pinned to the
// content view's four edges makes the row as high as that view's intrinsic height. An empty
// content view gives the platform's row height of an empty cell (defaultHeight).
class TableViewCell : public View {
public:
    static constexpr double defaultHeight = 44;

    explicit TableViewCell(std::string reuseIdentifier = {});
    static std::shared_ptr<TableViewCell> create(std::string reuseIdentifier = {})
    {
        return std::make_shared<TableViewCell>(std::move(reuseIdentifier));
    }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }

    // Called when the table hands the cell out again through dequeueReusableCell.
    virtual void prepareForReuse() { }
    // The size the cell needs at targetSize.width (the height part of targetSize is ignored).
    virtual Size systemLayoutSizeFitting(const Size& targetSize) const;

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    // The content view is put into the cell once the cell is owned (not in its constructor).
    void attachContentView();

    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
};

} // namespace ui
