/*
 * Supplies the component with a QNTVideoView as its view, marked for independent layout, and hands
 * it back under that type, or null otherwise.
 */
#include "native/components/basic/media/QNTVideoInternalViewComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/media/QNTVideoView.h"

XQ_REGISTER_CLASS(QNTVideoInternalViewComponent, QNTViewComponent)
{
}

void QNTVideoInternalViewComponent::loadView()
{
    setIsIndependentLayout(true);
    setView(QNTVideoView::create());
}

std::shared_ptr<QNTVideoView> QNTVideoInternalViewComponent::videoView()
{
    return std::dynamic_pointer_cast<QNTVideoView>(view());
}
