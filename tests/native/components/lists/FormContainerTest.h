#pragma once

// A native page of a widget opened in a page container, in a shown window, on the manual clock:
// forms filled in as a user does it, with taps through the window (the container's own page tap
// recogniser included) and keys on the drawn keyboard or the keyboard model.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardWindow.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xqtest {

class FormContainerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        ui::Keyboard::shared().resetForTesting();
        installEngineScripts(m_sandbox);
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
    }
    void TearDown() override
    {
        closePage();
        QNTDisplayLinkManager::sharedManager().resetForTesting();
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    // The widget's page at `url` ("widget:///...") as the main page of a window filling the screen.
    void open(const std::string& configPath, const std::string& url)
    {
        m_widget = XQWidget::initWithConfigPath(configPath, false, false);
        ASSERT_TRUE(m_widget);
        m_window = ui::Window::create();
        m_window->makeKeyAndVisible();
        m_pages = std::make_shared<TestPageWindow>(m_window->bounds());
        m_window->addSubview(m_pages->root);
        m_page = m_pages->openMainPage(m_widget, url);
        ASSERT_TRUE(m_page && m_page->useNativeView());
        m_native = std::dynamic_pointer_cast<QNTPageView>(m_page->nativeView());
        ASSERT_TRUE(m_native);
        frame();
    }
    // The page disposed and its window hidden, the keyboard down (another page may open then).
    void closePage()
    {
        if (m_page)
            m_page->dispose();
        if (m_window)
            m_window->setHidden(true);
        m_page.reset();
        m_native.reset();
        m_pages.reset();
        m_window.reset();
        ui::Keyboard::shared().resetForTesting();
    }
    // A widget of one native page with this script, opened.
    void openScript(const std::string& script)
    {
        std::string folder = m_directory.file("widget");
        ASSERT_TRUE(writeFiles(folder,
            { { "config.xml", widgetConfigXML("A6000000000064", "Forms", "<access origin=\"*\"/>\n") },
                { "index.qnt", script } }));
        open(folder + "/config.xml", "widget:///index.qnt");
    }

    // Display frames go by: the page lays itself out.
    void frame() { m_clock.advance(0.1); }
    std::shared_ptr<QNTComponent> component(const std::string& id)
    {
        return m_native ? m_native->componentManager()->_componentForId(id) : nullptr;
    }
    base::Value eval(const std::string& script) { return evaluate(*m_page, script); }
    // A tap through the window in the middle of the component's view.
    void tap(const std::string& id)
    {
        auto found = component(id);
        ASSERT_TRUE(found && found->view()) << id;
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*found->view())).wait(0.5);
        frame();
    }

    // The drawn keyboard (up while an input types).
    std::shared_ptr<ui::KeyboardWindow> keyboardWindow() { return ui::Keyboard::shared().window(); }
    // A tap on the drawn keyboard's key with this title; false when the keyboard shows none.
    bool tapKey(const std::string& title)
    {
        auto keyboard = keyboardWindow();
        if (!keyboard || keyboard->isHidden())
            return false;
        auto keys = keyboard->keysView();
        const auto* key = keys->keyTitled(title);
        if (!key)
            return false;
        ui::Point centre { key->frame.x() + key->frame.width() / 2,
            key->frame.y() + key->frame.height() / 2 };
        ui::TouchScript(keyboard).tap(keys->convertPointToView(centre, nullptr)).wait(0.1);
        return true;
    }
    // A tap in the middle of a view of the drawn keyboard (its accessory view's buttons).
    void tapOnKeyboard(ui::View& view)
    {
        ui::TouchScript(keyboardWindow()).tap(ui::TouchScript::centerOf(view)).wait(0.5);
        frame();
    }

    SandboxScope m_sandbox;
    ManualClock m_clock;
    TemporaryDirectory m_directory;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<TestPageWindow> m_pages;
    std::shared_ptr<KIVWebView> m_page;
    std::shared_ptr<QNTPageView> m_native;
};

} // namespace xqtest
