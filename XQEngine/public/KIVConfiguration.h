#pragma once

#include <atomic>
#include <optional>
#include <string>

// The options of an embedding host. A host-made configuration has every switch off and no
// widget path; the engine's own default (XQEngine::configuration) turns the delegate proxy on.
// The switches may be read from any thread (the log switch is read wherever the engine logs);
// the widget path is set and read on the main thread.
class KIVConfiguration {
public:
    KIVConfiguration() = default;
    KIVConfiguration(const KIVConfiguration&) = delete;
    KIVConfiguration& operator=(const KIVConfiguration&) = delete;

    // The engine writes console lines only while this is on.
    bool enableLog() const { return m_enableLog.load(std::memory_order_relaxed); }
    void setEnableLog(bool value) { m_enableLog.store(value, std::memory_order_relaxed); }

    // A normal build also starts the IDE sync service at launch and may take an IDE test package
    // as its main widget.
    bool enableWifiSync() const { return m_enableWifiSync.load(std::memory_order_relaxed); }
    void setEnableWifiSync(bool value) { m_enableWifiSync.store(value, std::memory_order_relaxed); }

    // The platform application's delegate is replaced by the delegate proxy at the end of the
    // launch work.
    bool enableAppDelegateProxy() const { return m_enableAppDelegateProxy.load(std::memory_order_relaxed); }
    void setEnableAppDelegateProxy(bool value)
    {
        m_enableAppDelegateProxy.store(value, std::memory_order_relaxed);
    }

    // The folder that holds the main widget's "config.xml"; none means the main bundle's "widget".
    const std::optional<std::string>& defaultWidgetPath() const { return m_defaultWidgetPath; }
    void setDefaultWidgetPath(std::optional<std::string> path) { m_defaultWidgetPath = std::move(path); }

private:
    std::atomic<bool> m_enableLog { false };
    std::atomic<bool> m_enableWifiSync { false };
    std::atomic<bool> m_enableAppDelegateProxy { false };
    std::optional<std::string> m_defaultWidgetPath;
};
