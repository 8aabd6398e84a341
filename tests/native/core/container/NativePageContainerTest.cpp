/*
 * Opens the sample widget's native page in a test window and follows it from the built component
 * tree to a drawn picture and a click handled by the page script. Each test goes the same way:
 * config to widget, window to page, page to native view, and from there to the component manager,
 * which finds components by id. The fixture links the engine scripts into a sandboxed bundle
 * first, because the page cannot run without them, and resets the shared managers so that tests do
 * not see each other's state.
 */
#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TestPageWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class NativePageContainer : public testing::Test {
protected:
    NativePageContainer()
    {
        // The parent folder must exist first: creating a symlink makes no missing directories and
        // would throw.
        std::filesystem::create_directories(m_sandbox.bundlePath() + "/Engine.bundle");
        std::filesystem::create_directory_symlink(
            std::string(XQ_ENGINE_SCRIPTS_DIR) + "/native", m_sandbox.bundlePath() + "/Engine.bundle/native");
        QNTFileManager::defaultManager()->resetForTesting();
    }
    ~NativePageContainer() override
    {
        // The destructor body runs before members are destroyed, so both managers are reset while
        // the sandbox still exists.
        QNTDisplayLinkManager::sharedManager().resetForTesting();
        QNTFileManager::defaultManager()->resetForTesting();
    }

    xqtest::SandboxScope m_sandbox;
};

} // namespace

// The sample widget's native page, opened like any page of a window: the container chooses the
// native engine for the ".qnt" address, the framework builds the tree, the toolkit draws it.
TEST_F(NativePageContainer, TheSampleWidgetsNativePageRendersAndAnswersEvents)
{
    std::string widgetFolder = std::string(XQ_SOURCE_DIR) + "/examples/widget-sample";
    auto widget = XQWidget::initWithConfigPath(widgetFolder + "/config.xml", false, false);
    ASSERT_TRUE(widget);
    std::vector<std::string> console;
    // Only the address matters: it is the key under which the observer is added and later removed.
    int observer = 0;
    // Registered before the page opens, so lines logged while its script loads are collected too.
    base::NotificationCenter::defaultCenter().addObserver(
        &observer, "kEventsReceivedLogNotification", [&](const base::Notification& notification) {
            console.push_back(notification.userInfo().value("content", ""));
        });

    auto window = std::make_shared<xqtest::TestPageWindow>();
    auto page = window->openMainPage(widget, "file://" + widgetFolder + "/html/native.qnt");
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->useNativeView());
    auto native = std::dynamic_pointer_cast<QNTPageView>(page->nativeView());
    ASSERT_TRUE(native);
    auto manager = native->componentManager();
    ASSERT_TRUE(manager->rootComponent());
    auto card = manager->_componentForId("card");
    auto cell = manager->_componentForId("cell1");
    ASSERT_TRUE(card && cell);
    EXPECT_EQ(native->rootView(), manager->rootComponent()->view());
    EXPECT_GT(cell->view()->frame().size.width, 0);
    EXPECT_EQ(cell->view()->frame().size.height, 60);

    std::string png = std::string(XQ_BINARY_DIR) + "/test-output/native-page.png";
    ASSERT_TRUE(ui::Renderer::writePNG(*window->root, png));
    EXPECT_TRUE(base::FileUtils::isFile(png));

    // A click on the second cell reaches the page script's listener.
    ASSERT_TRUE(cell->listensToTouch("click"));
    // The event is fired on the component directly, without touch input, and its log line must
    // have arrived by the time the console is searched.
    cell->fireEvent("click", std::optional<base::Value>());
    base::NotificationCenter::defaultCenter().removeObservers(&observer);
    EXPECT_NE(std::find(console.begin(), console.end(), "tapped #f2a541"), console.end());
}

TEST_F(NativePageContainer, AWidgetAddressOpensTheNativePage)
{
    std::string widgetFolder = std::string(XQ_SOURCE_DIR) + "/examples/widget-sample";
    auto widget = XQWidget::initWithConfigPath(widgetFolder + "/config.xml", false, false);
    ASSERT_TRUE(widget);
    auto window = std::make_shared<xqtest::TestPageWindow>();
    // The empty host leaves "/html/native.qnt" as the path, which must lead to the same page as
    // the file address above.
    auto page = window->openMainPage(widget, "widget:///html/native.qnt");
    ASSERT_TRUE(page);
    auto native = std::dynamic_pointer_cast<QNTPageView>(page->nativeView());
    ASSERT_TRUE(native);
    EXPECT_TRUE(native->componentManager()->_componentForId("card"));
}
