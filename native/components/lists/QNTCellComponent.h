#pragma once

#include "native/components/lists/QNTTemplateComponent.h"

// "cell": the item template of a list view, section list or grid view. Its layout handler runs
// after every layout pass, so that a host learns of each new height of its content.
class QNTCellComponent : public QNTTemplateComponent {
public:
    QNTCellComponent();

    using QNTTemplateComponent::bindData;
    // Binds the item, then lays the cell out within the size (the host reads the calculated frame
    // for the row's height).
    void bindData(
        const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize)
    {
        bindDataAndLayout(item, indexPath, layoutSize);
    }
};
