/*
 * Sets up a main widget for a test by writing a small config.xml into the sandbox's bundle and
 * letting the process-wide widget manager choose again. The destructor takes the folder away and
 * has the manager choose once more, so the next test does not inherit this widget. Further widgets
 * can be made beside it without the manager being asked.
 */
#include "tests/XQEngine/widget/stores/MainWidgetScope.h"

#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"

namespace xqtest {

namespace {

    // Both texts go into the XML unescaped, so they must not hold quotes, ampersands or angle
    // brackets.
    std::string configXml(const std::string& widgetId, const std::string& version)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + widgetId + "\" version=\""
            + version + "\">\n  <name>State</name>\n  <content src=\"index.html\"/>\n</widget>\n";
    }

} // namespace

// The engine alert for a main widget that cannot be read (the scope chooses without one) stays
// off the suite's screens.
MainWidgetScope::MainWidgetScope(bool withWidget, std::string version)
    : m_quietAlerts(XQWgtManager::showConfigErrorAlert(), [](const auto&, const auto&, const auto&) {})
{
    if (withWidget) {
        std::string folder = base::FileUtils::joinPath(m_sandbox.bundlePath(), "widget");
        base::FileUtils::createDirectory(folder);
        base::FileUtils::writeAtomically(base::FileUtils::joinPath(folder, "config.xml"),
            std::string_view(configXml("A0000000000042", version)));
    }
    // The config has to be on disk by now, since the manager looks for it during this call.
    choose();
}

MainWidgetScope::~MainWidgetScope()
{
    // Members outlive the destructor's body, so the sandbox and the silenced alert are still in
    // place while the manager finds no config.
    base::FileUtils::removeRecursively(base::FileUtils::joinPath(m_sandbox.bundlePath(), "widget"));
    choose();
}

void MainWidgetScope::choose()
{
    XQWgtManager::manager().refreshMainWidget();
}

std::shared_ptr<XQWidget> MainWidgetScope::widget() const
{
    return XQWgtManager::manager().mainWidget();
}

std::shared_ptr<XQWidget> MainWidgetScope::makeWidget(
    const std::string& folder, const std::string& widgetId) const
{
    std::string path = base::FileUtils::joinPath(m_sandbox.bundlePath(), folder);
    base::FileUtils::createDirectory(path);
    base::FileUtils::writeAtomically(
        base::FileUtils::joinPath(path, "config.xml"), std::string_view(configXml(widgetId, "1.0")));
    return XQWidget::initWithConfigPath(base::FileUtils::joinPath(path, "config.xml"));
}

} // namespace xqtest
