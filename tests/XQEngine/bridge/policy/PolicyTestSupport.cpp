/*
 * Sets a policy test's scene: a widget folder written to disk and loaded as an XQWidget, page
 * containers built on that widget, and a lookup of the alert now showing. A test makes a
 * TestWidget first, passes its widget to makePage, and can call shownAlert once a page has raised
 * a dialog.
 */
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/WidgetFiles.h"

namespace policytest {

TestWidget::TestWidget(const Strings& preferences, const Strings& files)
{
    folder = directory.file("widget");
    std::string elements
        = "<access origin=\"*\"/>\n" + xqtest::preferenceElements({ preferences.begin(), preferences.end() });
    xqtest::writeFiles(
        folder, { { "config.xml", xqtest::widgetConfigXML("A6000000000077", "Policy", elements) } });
    // The extra files must be on disk before the next line loads the widget from the folder.
    xqtest::writeFiles(folder, { files.begin(), files.end() });
    widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
}

std::shared_ptr<KIVWebView> makePage(const std::shared_ptr<XQWidget>& widget, const base::Value& attributes,
    unsigned viewType, const std::shared_ptr<ui::View>& parent)
{
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    // Only type 0 gets a 375 by 667 frame; any other type starts with an empty one.
    ui::Rect frame = viewType == 0 ? ui::Rect(0, 0, 375, 667) : ui::Rect();
    auto page = KIVWebView::initWithFrame(frame, attributes, context, std::nullopt);
    // Set before the page joins its parent and before setupAttribute, so both steps find the type
    // in place.
    page->setViewType(static_cast<XQPageKind>(viewType));
    if (parent)
        parent->addSubview(page);
    page->setupAttribute(attributes, std::nullopt);
    return page;
}

std::shared_ptr<ui::AlertController> shownAlert()
{
    // Page dialogs come up as the engine's alerts, on their own window.
    if (auto alert = XQAlertController::topAlert())
        return alert;
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    // The cast yields null when the topmost presented controller is not an alert.
    return std::dynamic_pointer_cast<ui::AlertController>(root->topPresentedViewController());
}

} // namespace policytest
