#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Short texts kept as generic-password items of the machine's keychain (security::KeychainStore),
// one per service and account, so that they survive the removal and reinstallation of the
// application. Class operations only; any thread. An empty service or account counts as missing.
// Nothing is logged.
class XQKeychain {
public:
    XQKeychain() = delete;

    // The item query: {"class": "genericPassword"} plus "service" and "account" when given.
    static base::Value queryForService(
        std::optional<std::string_view> service, std::optional<std::string_view> account);

    // The stored text; none when an argument is missing, no item matches, the item holds no data
    // or its data is not UTF-8.
    static std::optional<std::string> passwordForService(std::string_view service, std::string_view account);
    // Replaces the item with one holding the text's bytes; true when the new item was added.
    static bool setPassword(std::string_view password, std::string_view service, std::string_view account);
    // True when an item was deleted.
    static bool deletePasswordForService(std::string_view service, std::string_view account);
};
