#pragma once

#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace widgettest {

// Writes a text file, making its folders.
inline void writeText(const std::string& path, std::string_view text)
{
    std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_TRUE(base::FileUtils::createDirectory(folder)) << folder;
    ASSERT_TRUE(base::FileUtils::writeAtomically(path, text)) << path;
}

// A widget folder holding `config` as its config.xml; answers the config.xml path.
inline std::string writeWidget(const std::string& folder, std::string_view config)
{
    std::string path = base::FileUtils::joinPath(folder, "config.xml");
    writeText(path, config);
    return path;
}

// A config.xml with the given id and the elements inside the root.
inline std::string config(std::string_view widgetId, std::string_view inner = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + std::string(widgetId)
        + "\" version=\"1.0.0\">\n" + std::string(inner) + "\n</widget>\n";
}

inline std::string sampleWidgetPath()
{
    return std::string(XQ_SOURCE_DIR) + "/examples/widget-sample";
}

// The font registrations made while it lives; none reaches the real font set.
class CapturedFonts {
public:
    CapturedFonts() = default;
    CapturedFonts(const CapturedFonts&) = delete;
    CapturedFonts& operator=(const CapturedFonts&) = delete;

    // Size of the font file and the family it was registered under.
    const std::vector<std::pair<size_t, std::optional<std::string>>>& registrations() const
    {
        return m_registrations;
    }

private:
    std::vector<std::pair<size_t, std::optional<std::string>>> m_registrations;
    xqtest::HookScope<XQWidget::FontRegistration> m_registration { XQWidget::registerFont(),
        [this](const std::vector<uint8_t>& data, const std::optional<std::string>& family) {
            m_registrations.emplace_back(data.size(), family);
            return true;
        } };
};

// The configuration-error alerts shown while it lives; none reaches standard error.
class CapturedAlerts {
public:
    struct Alert {
        std::string message;
        std::string button;
        std::function<void()> action;
    };

    CapturedAlerts() = default;
    CapturedAlerts(const CapturedAlerts&) = delete;
    CapturedAlerts& operator=(const CapturedAlerts&) = delete;

    const std::vector<Alert>& alerts() const { return m_alerts; }
    // From now on the engine's own alert shows them.
    void letTheEngineShowThem() { m_alert.restore(); }

private:
    std::vector<Alert> m_alerts;
    xqtest::HookScope<XQWgtManager::ConfigErrorAlert> m_alert { XQWgtManager::showConfigErrorAlert(),
        [this](const std::string& message, const std::string& button, const std::function<void()>& action) {
            m_alerts.push_back({ message, button, action });
        } };
};

// Drops the manager's main widget and cache at the end of a test, so that no later test sees a
// widget whose folder is gone.
class ManagerReset {
public:
    ~ManagerReset()
    {
        CapturedAlerts quiet;
        XQWgtManager::manager().refreshMainWidget();
    }
};

} // namespace widgettest
