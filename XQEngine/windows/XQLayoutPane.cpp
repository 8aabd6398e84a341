/*
 * Builds the window container for a pane, handing it the layout's own widget and widget controller
 * so pane and layout refer to the same ones.
 */
#include "XQEngine/windows/XQLayoutPane.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQWebViewController.h"

std::shared_ptr<KIVWindowContainer> XQLayoutPane::paneWindow(const XQWebViewController& layout,
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    auto pane = std::make_shared<KIVWindowContainer>();
    pane->setWidget(layout.widget());
    // Attributes without a "name" give the pane an empty name.
    pane->setCtrlName(stringValueForKey(attributes, "name", ""));
    pane->setCtrlType(XQWindowKind::LayoutPane);
    pane->setWgtCtrl(layout.wgtCtrl());
    pane->setOpenBaseUrl(baseUrl);
    pane->setAttributeDict(attributes);
    return pane;
}
