#pragma once

#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"

#include <functional>
#include <memory>
#include <string>

class XQWidget;

namespace xqtest {

// A fresh sandbox and bundle whose widget/config.xml makes the main widget (the build's widget
// id replaces the one written), chosen anew; at the end the widget manager is left without a main
// widget. Without a config (`withWidget` false) there is no main widget at all.
class MainWidgetScope {
public:
    explicit MainWidgetScope(bool withWidget = true, std::string version = "1.2.3");
    ~MainWidgetScope();
    MainWidgetScope(const MainWidgetScope&) = delete;
    MainWidgetScope& operator=(const MainWidgetScope&) = delete;

    SandboxScope& sandbox() { return m_sandbox; }
    std::shared_ptr<XQWidget> widget() const;
    // Makes another widget folder under the bundle and reads it (not the main widget).
    std::shared_ptr<XQWidget> makeWidget(const std::string& folder, const std::string& widgetId) const;

private:
    void choose();

    SandboxScope m_sandbox;
    HookScope<void(const std::string&, const std::string&, const std::function<void()>&)> m_quietAlerts;
};

} // namespace xqtest
