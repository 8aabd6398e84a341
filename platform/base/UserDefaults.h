#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Small persistent settings. Two domains: the standard domain, kept in
// <sandbox>/Library/Preferences/<bundle id>.json (a JSON object, written atomically on every
// change), and the registration domain (registerDefaults), kept in memory only and consulted
// when the standard domain lacks a key. The file follows the current sandbox and main bundle:
// when either changes, the next call reads the new file. A file that is missing or not a JSON
// object reads as empty. Safe from any thread.
class UserDefaults {
public:
    static UserDefaults& standard();

    UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Null when neither domain holds `key`.
    Value objectForKey(std::string_view key) const;
    // Texts; numbers as their text (booleans "1" and "0"); nullopt for anything else.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers other than 0; texts that start (after blanks and zeros) with Y, y, T, t or 1-9.
    bool boolForKey(std::string_view key) const;
    // Numbers (truncated), booleans and texts that begin with a number; 0 otherwise.
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

    // A null value removes the key.
    void setObject(Value value, std::string_view key);
    void setString(std::string value, std::string_view key) { setObject(Value(std::move(value)), key); }
    void setBool(bool value, std::string_view key) { setObject(Value(value), key); }
    void setInteger(int64_t value, std::string_view key) { setObject(Value(value), key); }
    void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
    void removeObjectForKey(std::string_view key);

    // Merges the keys of `defaults` (an object; anything else is ignored) over those registered
    // before.
    void registerDefaults(const Value& defaults);

    // Both domains merged, the standard one winning.
    Value dictionaryRepresentation() const;

    // Writes a change that could not be written before; otherwise reads the file again (another
    // instance may have written it). False when a pending change still cannot be written.
    bool synchronize();

    // The standard domain's file for the current sandbox and main bundle.
    static std::string filePath();

private:
    void followSandboxLocked() const;
    void loadLocked() const;
    bool writeLocked() const;
    Value lookupLocked(std::string_view key) const;

    mutable std::mutex m_mutex;
    mutable std::string m_path;
    mutable Value m_persistent;
    mutable bool m_dirty { false };
    Value m_registered;
};

} // namespace base
