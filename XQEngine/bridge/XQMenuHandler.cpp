/*
 * Turns an array of values into menu items and decides which menu actions may run. Each item's
 * action name is the custom prefix, its position and a colon; customActionIndex reads the position
 * back, and canPerformAction recognises the same prefix, so the three must agree on that form.
 */
#include "XQEngine/bridge/XQMenuHandler.h"

#include "XQEngine/foundation/XQValueConversion.h"

#include <algorithm>

std::vector<XQMenuHandler::MenuItem>& XQMenuHandler::sharedMenuItems()
{
    static std::vector<MenuItem> items;
    return items;
}

std::vector<XQMenuHandler::MenuItem> XQMenuHandler::menuItemsFor(const base::Value& customItems)
{
    std::vector<MenuItem> items;
    if (!customItems.is_array())
        return items;
    unsigned index = 0;
    for (const base::Value& item : customItems) {
        items.push_back(MenuItem { XQValueConversion::description(item),
            std::string(customActionPrefix) + std::to_string(index) + ":" });
        ++index;
    }
    return items;
}

std::optional<unsigned> XQMenuHandler::customActionIndex(const std::string& action)
{
    std::string prefix = customActionPrefix;
    // Requires at least one character between the prefix and the colon.
    if (action.rfind(prefix, 0) != 0 || action.size() < prefix.size() + 2 || action.back() != ':')
        return std::nullopt;
    std::string digits = action.substr(prefix.size(), action.size() - prefix.size() - 1);
    // Exactly one digit is accepted: "0:" to "9:" after the prefix give 0 to 9, while "10:" gives
    // none.
    if (digits.size() != 1 || digits[0] < '0' || digits[0] > '9')
        return std::nullopt;
    return static_cast<unsigned>(digits[0] - '0');
}

bool XQMenuHandler::canPerformAction(
    const XQMenuHandler* handler, const std::string& action, bool platformAnswer, bool implementsItself)
{
    if (!handler)
        return platformAnswer;
    if (action.rfind(customActionPrefix, 0) == 0)
        return handler->hasCustomItems();
    // Without custom items or a system list the platform decides; a list that is present but empty
    // refuses every system action.
    if (!handler->hasCustomItems() || !handler->systemMenuItems)
        return platformAnswer;
    const auto& allowed = *handler->systemMenuItems;
    if (allowed.empty())
        return false;
    // List entries carry no colon, so "copy:" is looked up as "copy".
    std::string name = action.empty() ? action : action.substr(0, action.size() - 1);
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end())
        return implementsItself ? true : platformAnswer;
    return false;
}
