/*
 * Hosts a native page without a view controller, on a temporary widget folder and a clock that
 * moves only when told to. A test loads a script, which creates the page if needed, and then
 * evaluates expressions or looks up components in it; those lookups require the page to exist.
 */
#include "tests/native/core/page/NativePageFixture.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "platform/base/FileUtils.h"
#include "platform/js/Context.h"
#include "tests/support/WidgetFiles.h"

#include <filesystem>

namespace xqtest {

NativePageTest::NativePageTest()
{
    // The parent folder has to exist before the link can be created in it.
    std::filesystem::create_directories(m_sandbox.bundlePath() + "/Engine.bundle");
    std::filesystem::create_directory_symlink(
        std::string(XQ_ENGINE_SCRIPTS_DIR) + "/native", m_sandbox.bundlePath() + "/Engine.bundle/native");
    QNTFileManager::defaultManager()->resetForTesting();
}

NativePageTest::~NativePageTest()
{
    // The page is released before the shared managers it may still use are reset.
    m_page.reset();
    QNTDisplayLinkManager::sharedManager().resetForTesting();
    QNTFileManager::defaultManager()->resetForTesting();
}

void NativePageTest::makePage(const std::string& configElements)
{
    std::string folder = m_directory.file("W1");
    writeFiles(folder, { { "config.xml", widgetConfigXML("W1", "Native", configElements) } });
    m_widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
    ASSERT_TRUE(m_widget);
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, m_widget);
    m_page = QNTPageView::create(ui::Rect(0, 0, 375, 600), context);
    // The delegate is read here, so a test that wants one sets it before the page is made.
    m_page->setDelegate(m_delegate);
}

void NativePageTest::load(const std::string& script)
{
    // Call makePage() first when the widget needs extra config elements.
    if (!m_page)
        makePage();
    // The script is passed in directly; its URL only places it in the widget folder.
    m_page->loadHTMLString(script, "file://" + widgetFile("index.qnt"));
    // Runs the queued work, so the page can be inspected on return.
    m_clock.drain();
}

void NativePageTest::frame()
{
    m_clock.advance(1.0 / 60);
}

base::Value NativePageTest::eval(const std::string& script)
{
    // A result without a value becomes a readable marker that a comparison can show.
    return m_page->bridge().evaluateScript(script).toValue().value_or(base::Value("<undefined>"));
}

std::shared_ptr<QNTComponent> NativePageTest::component(const std::string& id)
{
    return m_page->componentManager()->_componentForId(id);
}

std::shared_ptr<QNTComponent> NativePageTest::body()
{
    return m_page->componentManager()->rootComponent();
}

std::string NativePageTest::widgetFile(const std::string& name) const
{
    return m_widget->folderPath() + "/" + name;
}

} // namespace xqtest
