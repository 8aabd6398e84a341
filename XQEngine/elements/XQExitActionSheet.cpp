/*
 * Builds the exit sheet, ties its two buttons to the page, and leaves the closing itself to the
 * caller's callback. The page's did-show flag goes up before the sheet is presented, and either
 * button takes it down again.
 */
#include "XQEngine/elements/XQExitActionSheet.h"

#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

base::Value XQExitActionSheet::closeParameters()
{
    return base::Value { { "animation", { { "type", "flip" }, { "subType", "from_right" } } } };
}

std::shared_ptr<ui::AlertController> XQExitActionSheet::present(
    XQWebView& page, const CloseWidget& closeWidget)
{
    // The cast also turns away a page with no controller or with one of another kind, and nothing
    // has been changed on the page by then.
    auto controller = std::dynamic_pointer_cast<XQWidgetController>(page.wgtCtrl());
    if (!controller || !controller->longPressToExit() || !controller->isViewLoaded())
        return nullptr;
    auto window = std::dynamic_pointer_cast<ui::ViewController>(page.viewController());
    if (!window)
        return nullptr;
    page.setDidShowExitAction(true);
    auto sheet = ui::AlertController::create(
        engineLocalizedString("是否退出应用?"), "", ui::AlertControllerStyle::ActionSheet);
    // The actions hold the page weakly, so an open sheet does not keep it alive.
    std::weak_ptr<XQWebView> weakPage = page.sharedAs<XQWebView>();
    sheet->addAction(ui::AlertAction::create(
        engineLocalizedString("取消"), ui::AlertActionStyle::Cancel, [weakPage](ui::AlertAction&) {
            if (auto strong = weakPage.lock())
                strong->setDidShowExitAction(false);
        }));
    sheet->addAction(ui::AlertAction::create(engineLocalizedString("退出"), ui::AlertActionStyle::Destructive,
        [weakPage, closeWidget](ui::AlertAction&) {
            // If the page has gone, its widget is not closed either.
            auto strong = weakPage.lock();
            if (!strong)
                return;
            strong->setDidShowExitAction(false);
            if (closeWidget)
                closeWidget(closeParameters());
        }));
    if (window->isViewLoaded())
        sheet->view()->setOverrideInterfaceStyle(window->view()->effectiveInterfaceStyle());
    window->presentViewController(sheet, true);
    return sheet;
}
