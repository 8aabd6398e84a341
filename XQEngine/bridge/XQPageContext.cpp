/*
 * Builds a page's context from its window, widget controller and widget, keeping weak references.
 * The caller must hold the owners elsewhere; each getter then returns null once its object is
 * gone, or if null was passed.
 */
#include "XQEngine/bridge/XQPageContext.h"

#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/widget/XQWidget.h"

XQPageContext::XQPageContext(const std::shared_ptr<XQPageWindow>& viewController,
    const std::shared_ptr<XQPageWidgetController>& wgtCtrl, const std::shared_ptr<XQWidget>& widget)
    : m_viewController(viewController)
    , m_wgtCtrl(wgtCtrl)
    , m_widget(widget)
{
}

std::shared_ptr<XQPageContext> XQPageContext::initWithViewController(
    const std::shared_ptr<XQPageWindow>& viewController,
    const std::shared_ptr<XQPageWidgetController>& wgtCtrl, const std::shared_ptr<XQWidget>& widget)
{
    return std::make_shared<XQPageContext>(viewController, wgtCtrl, widget);
}
