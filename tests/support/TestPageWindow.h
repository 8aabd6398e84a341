#pragma once

#include "XQEngine/bridge/XQPageWindow.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

class KIVWebView;
class XQWidget;

namespace xqtest {

// A window holding the pages of a test: every view goes into its root view, it opens no frames.
// Made with std::make_shared (its pages hold it weakly).
class TestPageWindow : public XQPageWindow, public std::enable_shared_from_this<TestPageWindow> {
public:
    explicit TestPageWindow(const ui::Rect& frame = ui::Rect(0, 0, 375, 667));

    XQWindowKind ctrlType() const override { return XQWindowKind::Window; }
    std::string ctrlName() const override { return "main"; }
    std::shared_ptr<XQWebView> webView() const override { return mainPage; }
    std::shared_ptr<ui::View> getViewByName(const base::Value&, bool) override { return root; }
    bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value&, bool) override;
    void openFrame(const base::Value&, const std::optional<std::string>&) override { }

    // The window's main page: a page container of the widget for the URL, in the root view,
    // loaded and with the engine's bootstrap script run (a failed load or wait fails the test).
    // The caller keeps the window alive as long as the page.
    std::shared_ptr<KIVWebView> openMainPage(const std::shared_ptr<XQWidget>& widget, const std::string& url);

    std::shared_ptr<ui::View> root;
    std::shared_ptr<XQWebView> mainPage;
};

} // namespace xqtest
