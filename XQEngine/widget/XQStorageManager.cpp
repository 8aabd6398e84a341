#include "XQEngine/widget/XQStorageManager.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/NotificationCenter.h"

#include <climits>

XQStorageManager& XQStorageManager::sharedManager()
{
    static XQStorageManager* const manager = new XQStorageManager;
    return *manager;
}

XQStorageManager::XQStorageManager()
{
    base::NotificationCenter::defaultCenter().addObserver(
        this, widgetDidCloseNotification, [this](const base::Notification& notification) {
            if (auto widgetId = notification.objectAs<std::string>())
                dropStoresOfWidget(*widgetId);
            else if (notification.userInfo().is_string())
                dropStoresOfWidget(notification.userInfo().get<std::string>());
        });
}

std::shared_ptr<XQPreference> XQStorageManager::storageForWidget(
    const std::shared_ptr<XQWidget>& widget, const std::optional<std::string>& domain)
{
    if (!widget)
        return nullptr;
    std::string widgetId = widget->widgetId();
    // The id and the domain make a file name in the widget's own folder.
    if (widgetId.empty() || !XQWidget::isValidWidgetId(widgetId))
        return nullptr;
    std::string storageDomain = domain.value_or("local");
    if (storageDomain.find('/') != std::string::npos)
        return nullptr;

    std::lock_guard lock(m_mutex);
    auto& stores = m_storageDict[widgetId];
    auto found = stores.find(storageDomain);
    if (found != stores.end())
        return found->second;

    std::string name = "storage_" + widgetId + "_" + storageDomain + ".plist";
    // A domain too long for a file name is named by its digest, so that its store still reaches
    // a file (the longer name could never be written and was lost at the next start).
    if (name.size() > NAME_MAX)
        name = "storage_" + widgetId + "_" + XQSecurityUtils::sha256Value(storageDomain) + ".plist";
    auto path = XQPathResolver::getPathWithXQSchemeURL("fs://" + name, std::nullopt, widget);
    if (!path)
        return nullptr;
    auto store = XQPreference::create(*path, false);
    stores.emplace(storageDomain, store);
    return store;
}

void XQStorageManager::dropStoresOfWidget(std::string_view widgetId)
{
    std::lock_guard lock(m_mutex);
    auto found = m_storageDict.find(widgetId);
    if (found != m_storageDict.end())
        m_storageDict.erase(found);
}
