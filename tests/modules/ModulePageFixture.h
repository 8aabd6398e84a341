/*
 * SetUp fills the sandbox's bundle with the module list, the engine scripts and a small widget,
 * and only then lets the shared managers read it, so a file written later is missed until the next
 * refresh. openPage loads that widget's index page in a window of its own and keeps both until
 * TearDown. The managers outlive a test, so TearDown removes the widget and resets them, or the
 * next test would start from this one's state.
 */
#pragma once

// Real WebKit pages of a main widget whose bundle carries the engine's shipped module list, so
// that page scripts reach the modules through kiv.require under the names that list gives.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/web/WebView.h"
#include "tests/support/HookScope.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moduletest {

class ModulePageFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP only leaves this function and TearDown still runs, which is why it asks the
        // same question.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        xqtest::installEngineScripts(m_sandbox);
        auto shipped = base::FileUtils::readText(std::string(XQ_SOURCE_DIR) + "/resources/module.json");
        ASSERT_TRUE(shipped);
        ASSERT_TRUE(base::FileUtils::writeAtomically(inBundle("module.json"), *shipped));
        XQModuleManager::resetSharedManagerForTesting();
        // Silences the configuration alert until TearDown has done its last refresh.
        m_alert.emplace(XQWgtManager::showConfigErrorAlert(), [](const auto&, const auto&, const auto&) {});
        ASSERT_TRUE(xqtest::writeFiles(inBundle("widget"),
            { { "config.xml",
                  xqtest::widgetConfigXML("A0000000000011", "Modules", "<access origin=\"*\"/>\n") },
                { "index.html",
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>var ready = "
                    "false;"
                    "window.kivready = function () { ready = true; };</script></body></html>" } }));
        // Needs the widget's files in place: mainWidget is taken from what this refresh finds.
        XQWgtManager::manager().refreshMainWidget();
        m_widget = XQWgtManager::manager().mainWidget();
        ASSERT_TRUE(m_widget);
    }
    void TearDown() override
    {
        for (auto& page : m_pages)
            page->dispose();
        m_pages.clear();
        if (!web::WebView::isAvailable())
            return;
        // The folder goes first, so that the refresh finds no widget; the alert hook must still be
        // in place then.
        base::FileUtils::removeRecursively(inBundle("widget"));
        XQWgtManager::manager().refreshMainWidget();
        m_alert.reset();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }
    std::string inBundle(const std::string& relative) const
    {
        return base::FileUtils::joinPath(m_sandbox.bundlePath(), relative);
    }
    // A loaded page of the widget whose bootstrap has run.
    std::shared_ptr<KIVWebView> openPage()
    {
        auto window = std::make_shared<xqtest::TestPageWindow>();
        m_windows.push_back(window);
        auto page = window->openMainPage(m_widget, "file://" + inBundle("widget/index.html"));
        m_pages.push_back(page);
        return page;
    }

    // Declared first and so destroyed last, after the widget, windows and pages that use its
    // folders.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::vector<std::shared_ptr<xqtest::TestPageWindow>> m_windows;
    std::vector<std::shared_ptr<KIVWebView>> m_pages;
    std::optional<xqtest::HookScope<XQWgtManager::ConfigErrorAlert>> m_alert;
};

} // namespace moduletest
