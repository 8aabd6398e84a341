#pragma once

// A real WebKit page of a sub-widget made for the test (a folder with config.xml and index.html),
// on the run loop's manual clock, in a shown key window: what the refresh and interaction suites
// share.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xqtest {

class WidgetPageFixture : public testing::Test {
protected:
    // The widget with the page `html`; false (the test skipped) without a display.
    bool makeWidget(const std::string& html)
    {
        if (!web::WebView::isAvailable())
            return false;
        folder = directory.file("widget");
        writeFiles(folder,
            { { "config.xml", widgetConfigXML("A6000000000078", "Page", "<access origin=\"*\"/>\n") },
                { "index.html", html } });
        widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        return true;
    }
    void TearDown() override
    {
        if (page)
            page->dispose();
        if (window) {
            window->setRootViewController(nullptr);
            window->setHidden(true);
        }
    }

    // Opens index.html with the attributes in the window and waits until the page has loaded,
    // its bootstrap has run and its scroll model knows its height.
    void open(base::Value attributes = base::Value::object(), double contentHeight = 3000)
    {
        if (page)
            page->dispose();
        attributes["url"] = "index.html";
        auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
        page = KIVWebView::initWithFrame(window->bounds(), attributes, context, std::nullopt);
        page->setViewType(XQPageKind::WindowPage);
        root->view()->addSubview(page);
        page->setupAttribute(attributes, std::nullopt);
        ASSERT_TRUE(loadPage(*page));
        scroll = page->scrollView();
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(waitFor([&] { return scroll->contentSize().height >= contentHeight; }));
    }

    static XQModuleMethod kivCall(const std::string& method, base::Value param = base::Value::object())
    {
        XQModuleMethod call;
        call.setModuleName("kiv");
        call.setClassName("XQKIV");
        call.setModuleMethodName(method);
        call.setParam(std::move(param));
        call.setNewMode(true);
        return call;
    }

    double pageScrollY() { return evaluate(*page, "window.scrollY").get<double>(); }

    SandboxScope sandbox;
    ManualClock clock;
    TemporaryDirectory directory;
    std::string folder;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<KIVWebView> page;
    std::shared_ptr<ui::ScrollView> scroll;
};

} // namespace xqtest
