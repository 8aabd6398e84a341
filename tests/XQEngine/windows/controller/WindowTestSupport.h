#pragma once

// What the window suites share: a widget in a fresh folder, a shown key window whose root is a
// widget controller stand-in (a navigation controller that animates windows with their open and
// close animations, as the engine's widget controller does), and helpers to make windows.

#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/Value.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <functional>
#include <memory>
#include <string>

class XQModule;
class XQModuleMethodContext;
class XQOrientationController;
class XQWidget;

namespace windowtest {

// A call context of a page call with the parameters; its answers go to the page given (a real
// page container or an xqtest::RecordingPage).
std::shared_ptr<XQModuleMethodContext> callFrom(
    const std::shared_ptr<XQWebViewSupportLayer>& page, base::Value param);

// The widget controller as a window sees it.
class TestWidgetController : public ui::NavigationController,
                             public XQPageWidgetController,
                             public ui::NavigationControllerDelegate {
public:
    std::shared_ptr<ui::TransitionAnimator> animationControllerForOperation(ui::NavigationController&,
        ui::NavigationOperation operation, ui::ViewController& from, ui::ViewController& to) override;
    std::shared_ptr<XQOrientationController> orientationController() override;
    void setOrientationController(const std::shared_ptr<XQOrientationController>& controller) override
    {
        m_orientationController = controller;
    }
    bool isPresented() const override { return presented; }

    bool presented = false;

private:
    std::shared_ptr<XQOrientationController> m_orientationController;
};

using xqtest::waitFor;

class WindowTest : public xqtest::ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the widget (config.xml with the preference elements given, and pages) and reads it.
    std::shared_ptr<XQWidget> makeWidget(const std::string& preferences = {});
    // A window of the widget, named, with the attributes, under the widget controller.
    std::shared_ptr<XQWebViewController> makeWindow(
        const std::string& name, base::Value attributes, int ctrlType = 1);
    // The file URL of a page of the widget.
    std::string pageURL(const std::string& page) const;
    // Puts the window at the bottom of the widget controller's stack and shows it.
    void showRoot(const std::shared_ptr<XQWebViewController>& root);
    // Runs the page's script and waits for its value.
    static base::Value evaluate(XQWebView& page, const std::string& script)
    {
        return xqtest::evaluate(page, script);
    }
    static bool loaded(XQWebView& page, double seconds = xqtest::eventWaitLimit);

    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory folder;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<TestWidgetController> widgetController;
    std::vector<std::shared_ptr<XQWebViewController>> windows;
};

} // namespace windowtest
