#pragma once

#include "XQEngine/bridge/XQPageWindow.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace xqtest {

// A page window that is a view controller: what a native page's components present over (sheets,
// full-screen video). It holds no views of its own and opens no frames.
class ViewControllerPageWindow : public ui::ViewController, public XQPageWindow {
public:
    XQWindowKind ctrlType() const override { return XQWindowKind::Window; }
    std::string ctrlName() const override { return "main"; }
    std::shared_ptr<XQWebView> webView() const override { return nullptr; }
    std::shared_ptr<ui::View> getViewByName(const base::Value&, bool) override { return nullptr; }
    bool addSubview(const std::shared_ptr<ui::View>&, const base::Value&, bool) override { return false; }
    void openFrame(const base::Value&, const std::optional<std::string>&) override { }
};

} // namespace xqtest
