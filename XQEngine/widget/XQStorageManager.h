#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class XQPreference;
class XQWidget;

// Hands out the persistent local storage of widgets: one preference store (not enciphered) per
// widget and storage domain, in the file "storage_<widget id>_<domain>.plist" of the widget's
// file-system folder ("fs://", Documents/xqfs/<widget id>), holding JSON despite its extension.
// The domain is "local" when none is given. Stores are kept until their widget closes
// ("kEventsWidgetDidCloseNotification" with the closed widget's id as user info text, or as a
// posted std::string object); their files stay and are read again on the next request.
class XQStorageManager {
public:
    static constexpr const char* widgetDidCloseNotification = "kEventsWidgetDidCloseNotification";

    // Made on first use; observes widget closing from then on.
    static XQStorageManager& sharedManager();

    // The store of the widget and domain; none without a widget, for a widget whose id is not a
    // safe path component, or for a domain holding "/".
    std::shared_ptr<XQPreference> storageForWidget(
        const std::shared_ptr<XQWidget>& widget, const std::optional<std::string>& domain);
    std::shared_ptr<XQPreference> storageForWidget(const std::shared_ptr<XQWidget>& widget)
    {
        return storageForWidget(widget, std::nullopt);
    }

    // Drops the cached stores of the widget id (what the close notification does).
    void dropStoresOfWidget(std::string_view widgetId);

private:
    XQStorageManager();
    ~XQStorageManager() = delete;

    std::mutex m_mutex;
    // Widget id to storage domain to store.
    std::map<std::string, std::map<std::string, std::shared_ptr<XQPreference>>, std::less<>> m_storageDict;
};
