#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace security {

// The machine's store of generic-password items, one per (service, account) pair. It lives
// outside every application container, so that items outlast the removal and reinstallation of
// an application. Each value is enciphered at rest with AES-256-GCM under a per-machine key kept
// in a file of mode 0600 beside the items, made on first use; the item's service and account are
// bound to its ciphertext, so an item file moved under another name does not decipher. Values
// are never logged. Safe from any thread; writes replace files atomically.
//
// Layout of the root directory (mode 0700): "machine.key" (32 random bytes) and "items/", one
// file per item named after a digest of its service and account.
class KeychainStore {
public:
    KeychainStore() = delete;

    // Where the store lives: the path set here, else $XQ_KEYCHAIN_DIR, else
    // $XDG_DATA_HOME/xq-keychain (~/.local/share/xq-keychain without XDG_DATA_HOME). An empty
    // path returns to the default. Tests point it at a fresh directory.
    static void setRootPath(std::string path);
    static std::string rootPath();
    static std::string defaultRootPath();

    // Adds an item; false when one already exists for the pair or it cannot be stored. An empty
    // value is stored as an item without data.
    static bool add(std::string_view service, std::string_view account, std::span<const uint8_t> value);
    // The item's value (empty for an item without data); none when there is no item or it cannot
    // be read or deciphered.
    static std::optional<std::vector<uint8_t>> copyMatching(
        std::string_view service, std::string_view account);
    // Deletes the item; false when there was none or it cannot be removed.
    static bool remove(std::string_view service, std::string_view account);
};

} // namespace security
