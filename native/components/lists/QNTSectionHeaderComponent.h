#pragma once

#include "native/components/lists/QNTTemplateComponent.h"

// "section-header": the template of a section list's section headers.
class QNTSectionHeaderComponent : public QNTTemplateComponent {
public:
    using QNTTemplateComponent::bindData;
    // Binds the section, then lays the header out within the size.
    void bindData(
        const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize)
    {
        bindDataAndLayout(item, indexPath, layoutSize);
    }
};
