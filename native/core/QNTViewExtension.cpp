#include "native/core/QNTViewExtension.h"

#include "native/core/QNTComponent.h"
#include "platform/ui/View.h"

std::shared_ptr<QNTComponent> qnt_component(const ui::View* view)
{
    if (!view)
        return nullptr;
    // Only components set the link (setQnt_component), so what it holds is one.
    return std::static_pointer_cast<QNTComponent>(view->extensionOwner().lock());
}

void setQnt_component(ui::View* view, const std::shared_ptr<QNTComponent>& component)
{
    if (view)
        view->setExtensionOwner(component);
}
