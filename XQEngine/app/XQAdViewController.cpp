/*
 * Builds the advert page window from its attributes and changes the status bar for as long as the
 * page shows. Loading has to come before the first appearance, because viewDidLoad saves the style
 * that viewWillDisappear later puts back.
 */
#include "XQEngine/app/XQAdViewController.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<XQAdViewController> XQAdViewController::windowContainerWithAttribute(
    const base::Value& attributes)
{
    auto page = KIVWindowContainer::windowContainerWithAttribute<XQAdViewController>(attributes);
    page->m_address = stringValueForKey(attributes, "url", "");
    return page;
}

void XQAdViewController::viewDidLoad()
{
    KIVWindowContainer::viewDidLoad();
    // Read once per load, before this page changes it, so a second appearance still gives back the
    // style from before the page and not its own light content.
    m_statusBarStyle = static_cast<int64_t>(ui::Application::shared().statusBarStyle());
}

void XQAdViewController::viewWillAppear(bool animated)
{
    KIVWindowContainer::viewWillAppear(animated);
    auto page = widget() ? widget() : XQWidget::mainWidget();
    // With neither an own nor a main widget the answer is true, which leaves the style alone.
    bool appearance = page ? boolValueForKey(page->preference(), "iOS7StatusBarAppearance", true) : true;
    if (!appearance)
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    if (m_address.starts_with("http://") || m_address.starts_with("https://"))
        showBackBtn();
}

void XQAdViewController::viewWillDisappear(bool animated)
{
    KIVWindowContainer::viewWillDisappear(animated);
    ui::Application::shared().setStatusBarStyle(static_cast<ui::StatusBarStyle>(m_statusBarStyle));
}

void XQAdViewController::didReceiveMemoryWarning()
{
    KIVWindowContainer::didReceiveMemoryWarning();
}

void XQAdViewController::backBtnClicked()
{
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
