/*
 * Finds the picture behind a ref by going from page context to page to component, giving null
 * where a step finds nothing.
 */
#include "native/components/basic/canvas/QNTImageProvider.h"

#include "native/components/basic/QNTImageComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

std::shared_ptr<ui::Image> QNTImageForRef(const std::shared_ptr<QNTPageContext>& pageContext, const std::string& ref)
{
    auto page = pageContext ? pageContext->page() : nullptr;
    if (!page)
        return nullptr;
    auto component = page->componentManager()->_componentForRef(ref);
    if (!component)
        return nullptr;
    // The provider interface is separate from the component class, so it is asked for at run time;
    // image components are tried second.
    if (auto provider = dynamic_cast<QNTImageProvider*>(component.get()))
        return provider->getImage();
    if (auto image = dynamic_cast<QNTImageComponent*>(component.get()))
        return image->getImage();
    return nullptr;
}
