/*
 * Reads, replaces and deletes one text per service and account in the keychain store. The calls
 * share no state of their own, and those that reach the store first refuse an empty service or
 * account. queryForService() only builds a dictionary and does not touch the store.
 */
#include "XQEngine/widget/XQKeychain.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/security/KeychainStore.h"

#include <span>

base::Value XQKeychain::queryForService(
    std::optional<std::string_view> service, std::optional<std::string_view> account)
{
    base::Value query { { "class", "genericPassword" } };
    if (service)
        query["service"] = std::string(*service);
    if (account)
        query["account"] = std::string(*account);
    return query;
}

std::optional<std::string> XQKeychain::passwordForService(std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return std::nullopt;
    auto data = security::KeychainStore::copyMatching(service, account);
    // An empty item reads as none, so an empty password cannot be told from a missing one.
    if (!data || data->empty())
        return std::nullopt;
    std::string text(data->begin(), data->end());
    // setPassword() stores bytes unchecked, so the UTF-8 rule is applied here, on reading.
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

bool XQKeychain::setPassword(std::string_view password, std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return false;
    // The old item goes first, so that a write always replaces the whole item.
    security::KeychainStore::remove(service, account);
    // The result is that of the add alone; remove() may well find nothing on a first write.
    return security::KeychainStore::add(service, account,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
}

bool XQKeychain::deletePasswordForService(std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return false;
    return security::KeychainStore::remove(service, account);
}
