/*
 * Serves settings from an in-memory copy of one JSON file, backed by registered fallbacks. Public
 * calls take the mutex and then use the Locked helpers, which expect it to be held. Lookups and
 * changes first go through followSandboxLocked(), which swaps the copy when the file path has
 * changed. Each change is written out at once; if that fails, m_dirty keeps it pending in memory
 * for a later write. The typed getters convert a copy of the value after the lock is released.
 */
#include "platform/base/UserDefaults.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/Sandbox.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace base {

namespace {

    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed here: "
    // +5" becomes "5".
    std::string_view trimmedNumber(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
            text.remove_prefix(1);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        return text;
    }

    // Casting a double outside the int64_t range is undefined, so the limits sit slightly inside
    // it (2^63 is about 9.223e18). Values in range lose their fraction: -3.9 gives -3.
    int64_t clampToInteger(double value)
    {
        if (std::isnan(value))
            return 0;
        if (value >= 9.2e18)
            return std::numeric_limits<int64_t>::max();
        if (value <= -9.2e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(value);
    }

    double textToDouble(std::string_view text)
    {
        text = trimmedNumber(text);
        double value = 0;
        // Parses the longest numeric prefix, so "12.7kg" gives 12.7. When nothing parses or the
        // number is out of range, `value` keeps its 0.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    int64_t textToInteger(std::string_view text)
    {
        // "12.7" counts as 12, as a number would.
        return clampToInteger(textToDouble(text));
    }

} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* defaults = new UserDefaults; // lives as long as the process
    return *defaults;
}

UserDefaults::UserDefaults()
    : m_persistent(Value::object())
    , m_registered(Value::object())
{
}

std::string UserDefaults::filePath()
{
    std::string name = FileUtils::safeFileName(Bundle::main().bundleIdentifier(), "xqshell");
    return FileUtils::joinPath(Sandbox::current().preferencesPath(), name + ".json");
}

// m_path starts empty, so the first call loads the file. Afterwards this costs only a path
// comparison until the sandbox or bundle changes.
void UserDefaults::followSandboxLocked() const
{
    std::string path = filePath();
    if (path == m_path)
        return;
    // Must come before m_path changes and loadLocked() replaces the values, since writeLocked()
    // uses both.
    if (m_dirty) // a change the old file never got; it stays with the old sandbox
        writeLocked();
    m_path = std::move(path);
    loadLocked();
}

void UserDefaults::loadLocked() const
{
    // Emptied first, so a missing or unusable file leaves no values of the previous one behind.
    m_persistent = Value::object();
    m_dirty = false;
    auto text = FileUtils::readText(m_path);
    if (!text)
        return;
    Value value = parseJSON(*text);
    if (value.is_object())
        m_persistent = std::move(value);
    else
        Log::line("user defaults: ignoring unreadable " + m_path);
}

bool UserDefaults::writeLocked() const
{
    std::string directory = m_path.substr(0, m_path.rfind('/'));
    // With `replace`, invalid UTF-8 in a text becomes U+FFFD; the default handler would throw from
    // dump().
    std::string text = m_persistent.dump(2, ' ', false, Value::error_handler_t::replace);
    // The file isn't attempted when its directory can't be made; either failure leaves the change
    // pending.
    m_dirty = !(FileUtils::createDirectory(directory) && FileUtils::writeAtomically(m_path, text + "\n"));
    if (m_dirty)
        Log::line("user defaults: cannot write " + m_path);
    return !m_dirty;
}

Value UserDefaults::lookupLocked(std::string_view key) const
{
    followSandboxLocked();
    // Presence decides, not content: a null stored in the file is returned and hides the
    // registered value.
    if (auto it = m_persistent.find(key); it != m_persistent.end())
        return *it;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return *it;
    return Value();
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return lookupLocked(key);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return std::string(value.get<bool>() ? "1" : "0");
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (!value.is_string())
        return false;
    // Sign and zeros are stripped until the first telling character: " -007" comes down to "7" and
    // is true, "000" to nothing and is false.
    std::string_view text = trimmedNumber(value.get_ref<const std::string&>());
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    char first = text.front();
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

int64_t UserDefaults::integerForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    // Integers are handled before the double path, which would round those beyond 2^53. Unsigned
    // values above the int64_t maximum are clamped, as converting them would turn them negative.
    if (value.is_number_integer())
        return value.is_number_unsigned()
                && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
            ? std::numeric_limits<int64_t>::max()
            : value.get<int64_t>();
    if (value.is_number())
        return clampToInteger(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return textToInteger(value.get_ref<const std::string&>());
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    Value value = objectForKey(key);
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return textToDouble(value.get_ref<const std::string&>());
    return 0;
}

void UserDefaults::setObject(Value value, std::string_view key)
{
    // A discarded value is what a failed parse yields in the JSON library; it neither stores nor
    // removes anything.
    if (value.is_discarded())
        return;
    std::lock_guard lock(m_mutex);
    followSandboxLocked();
    if (value.is_null()) {
        auto it = m_persistent.find(key);
        // Removing an absent key changes nothing, so the file isn't rewritten. After a real
        // removal, lookups fall back to the registered value.
        if (it == m_persistent.end())
            return;
        m_persistent.erase(it);
    } else {
        m_persistent[std::string(key)] = std::move(value);
    }
    writeLocked();
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    setObject(Value(), key);
}

void UserDefaults::registerDefaults(const Value& defaults)
{
    if (!defaults.is_object())
        return;
    std::lock_guard lock(m_mutex);
    // Only top-level keys merge; a nested object replaces the earlier one whole. The file isn't
    // involved, so no sandbox check is needed.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered[it.key()] = it.value();
}

Value UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    followSandboxLocked();
    // Starting from the fallbacks lets stored keys overwrite them: registered {a:1, b:2} with
    // stored {b:3} gives {a:1, b:3}.
    Value merged = m_registered;
    for (auto it = m_persistent.begin(); it != m_persistent.end(); ++it)
        merged[it.key()] = it.value();
    return merged;
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    followSandboxLocked();
    // A pending change is written rather than reloaded, because loadLocked() would discard it.
    if (m_dirty)
        return writeLocked();
    loadLocked();
    return true;
}

} // namespace base
