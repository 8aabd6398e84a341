#pragma once

#include <memory>

class XQPageWidgetController;
class XQPageWindow;
class XQWidget;

// The context of one page: its window, its widget controller and its widget, each held weakly,
// so that a page never keeps them alive. Any of them may be none (a page outside any window).
class XQPageContext {
public:
    static std::shared_ptr<XQPageContext> initWithViewController(
        const std::shared_ptr<XQPageWindow>& viewController,
        const std::shared_ptr<XQPageWidgetController>& wgtCtrl, const std::shared_ptr<XQWidget>& widget);

    XQPageContext(const std::shared_ptr<XQPageWindow>& viewController,
        const std::shared_ptr<XQPageWidgetController>& wgtCtrl, const std::shared_ptr<XQWidget>& widget);

    std::shared_ptr<XQPageWindow> viewController() const { return m_viewController.lock(); }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const { return m_wgtCtrl.lock(); }
    std::shared_ptr<XQWidget> widget() const { return m_widget.lock(); }

private:
    std::weak_ptr<XQPageWindow> m_viewController;
    std::weak_ptr<XQPageWidgetController> m_wgtCtrl;
    std::weak_ptr<XQWidget> m_widget;
};
