#pragma once

// A page for the interface operations: a container view that records every answer, shown in a
// window controller of the element suites' key window, on the manual clock.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace interfaceops {

struct Answer {
    int64_t cbId;
    std::optional<base::Value> ret;
    std::optional<base::Value> err;
    bool final;
};

// The page's window: a plain controller whose view is the page area.
class PageWindow : public ui::ViewController, public XQPageWindow {
public:
    XQWindowKind ctrlType() const override { return XQWindowKind {}; }
    std::string ctrlName() const override { return "root"; }
    std::shared_ptr<XQWebView> webView() const override { return nullptr; }
    std::shared_ptr<ui::View> getViewByName(const base::Value&, bool) override { return nullptr; }
    bool addSubview(const std::shared_ptr<ui::View>&, const base::Value&, bool) override { return false; }
    void openFrame(const base::Value&, const std::optional<std::string>&) override { }
};

// The page container: a view inside the window's view that records the answers.
class PageView : public ui::View, public XQWebViewSupportLayer {
public:
    explicit PageView(const ui::Rect& frame)
        : ui::View(frame)
    {
    }

    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override
    {
        answers.push_back({ cbId, std::move(ret), std::move(err), doDelete });
    }
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString, int32_t,
        const std::optional<base::Value>& err, bool doDelete) override
    {
        sendResultEventWithCallbackId(cbId, dataString, err, doDelete);
    }
    void deleteCallback(int64_t) override { }
    void evalJs(const std::string&) override { }
    void evaluateJavaScript(const std::string&, web::EvaluateCompletion = {}) override { }
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>&) override { }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override
    {
        if (auto other = otherWindow.lock())
            return other;
        return window.lock();
    }
    std::shared_ptr<XQWidget> widget() const override { return nullptr; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_listener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return nullptr; }

    std::weak_ptr<PageWindow> window;
    // Another window that the page reports as its own (a tab layout window).
    std::weak_ptr<XQPageWindow> otherWindow;
    std::vector<Answer> answers;

private:
    std::optional<std::string> m_url;
    std::shared_ptr<XQObject> m_listener;
};

// The element suites' application and key window, with the page's window as its root controller.
class InterfaceTest : public elementtest::ElementTest {
protected:
    InterfaceTest()
    {
        controller = std::make_shared<PageWindow>();
        window->setRootViewController(controller);
        // The page container is shorter than the page area: a bar sits above it.
        ui::Rect area = controller->view()->bounds();
        pageView = std::make_shared<PageView>(ui::Rect { 0, 100, area.width(), area.height() - 200 });
        pageView->window = controller;
        controller->view()->addSubview(pageView);
        kiv = std::make_shared<XQKIV>();
        kiv->initWithXQWebView(pageView);
        operation = std::make_shared<XQKIVUIComponentOperation>();
    }

    // A tablet screen, where pickers show as popovers.
    void useTablet()
    {
        ui::DeviceProfile profile = ui::DeviceProfile::defaultProfile();
        profile.idiom = ui::InterfaceIdiom::Pad;
        profile.screenSize = ui::Size(768, 1024);
        ui::Screen::main().setProfile(profile);
        window->setFrame(ui::Screen::main().bounds());
    }
    std::shared_ptr<XQModuleMethodContext> context(const std::string& method, base::Value param)
    {
        return XQModuleMethodContext::initWithModule(kiv, method, std::move(param), ++m_nextCbId);
    }
    const std::vector<Answer>& answers() const { return pageView->answers; }
    // A tap on a row of the sheet (0 the first), on its cancel button (-1) or on the dimmed area
    // above the rows (-2).
    void tapSheet(const XQActionSheet& sheet, int row)
    {
        ui::TouchScript touches(window);
        if (row >= 0)
            touches.tap(ui::TouchScript::centerOf(*sheet.buttons()[static_cast<size_t>(row)]));
        else if (row == -1)
            touches.tap(ui::TouchScript::centerOf(*sheet.cancelButton()));
        else
            touches.tap(ui::Point(100, 60));
    }
    // Lets every transition run to its end.
    void settle() { clock.advance(2); }

    std::shared_ptr<PageWindow> controller;
    std::shared_ptr<PageView> pageView;
    std::shared_ptr<XQKIV> kiv;
    std::shared_ptr<XQKIVUIComponentOperation> operation;

private:
    int64_t m_nextCbId = 0;
};

// The frontmost subview of the view that is a T.
template <typename T> std::shared_ptr<T> lastSubviewOf(const ui::View& view)
{
    for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
        if (auto found = std::dynamic_pointer_cast<T>(*it))
            return found;
    }
    return nullptr;
}

} // namespace interfaceops
