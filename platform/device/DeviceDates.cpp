/*
 * Converts between date texts and seconds since 1970, using one zone identifier shared by the
 * whole process and guarded by a mutex. Parsing splits the text into integer fields, checks their
 * ranges and the calendar, then lets GLib place them in the zone; formatting goes the other way
 * through a UTC time. The GLib zone is built anew for each conversion, so a changed identifier
 * takes effect with the next call.
 */
#include "platform/device/DeviceDates.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

namespace device {

namespace {

    std::mutex& zoneLock()
    {
        // Made on first use, so a static initialiser elsewhere may already ask for the zone.
        static std::mutex lock;
        return lock;
    }

    std::string& zoneIdentifier()
    {
        static std::string identifier;
        return identifier;
    }

    GTimeZone* newZone()
    {
        // Works on a copy taken under the lock, which is released again before GLib is called.
        std::string identifier = DeviceDates::timeZone();
        if (identifier.empty())
            return g_time_zone_new_local();
        GTimeZone* zone = g_time_zone_new_identifier(identifier.c_str());
        // An identifier GLib cannot load yields null; UTC stands in, so callers need no null
        // check.
        return zone ? zone : g_time_zone_new_utc();
    }

    // Fields of digits separated by exactly the given separators; none for anything else.
    std::optional<std::vector<int>> fields(std::string_view text, std::string_view separators)
    {
        std::vector<int> values;
        size_t position = 0;
        // Runs once more than there are separators: the last field ends at the end of the text.
        // "2024-05-01" with "--" gives 2024, 5 and 1.
        for (size_t i = 0; i <= separators.size(); ++i) {
            size_t end = i < separators.size() ? text.find(separators[i], position) : text.size();
            if (end == std::string_view::npos || end == position || end - position > 9)
                return std::nullopt;
            int value = 0;
            auto [last, error] = std::from_chars(text.data() + position, text.data() + end, value);
            // from_chars stops at the first character that is no digit, so "1x" is caught by the
            // end check. Nine digits, the most let through above, still fit an int.
            if (error != std::errc() || last != text.data() + end)
                return std::nullopt;
            values.push_back(value);
            position = end + 1;
        }
        return values;
    }

    std::optional<double> secondsOf(int year, int month, int day, int hour, int minute, int second)
    {
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23
            || minute < 0 || minute > 59 || second < 0 || second > 59)
            return std::nullopt;
        // Needs the month and year checked above; refuses 2023-02-29 but takes 2024-02-29.
        if (day > g_date_get_days_in_month(static_cast<GDateMonth>(month), static_cast<GDateYear>(year)))
            return std::nullopt;
        GTimeZone* zone = newZone();
        GDateTime* time = g_date_time_new(zone, year, month, day, hour, minute, second);
        // The date-time keeps its own reference to the zone.
        g_time_zone_unref(zone);
        if (!time)
            return std::nullopt;
        double seconds = static_cast<double>(g_date_time_to_unix(time));
        g_date_time_unref(time);
        return seconds;
    }

    std::string format(double seconds, const char* pattern)
    {
        GTimeZone* zone = newZone();
        // Rounded down, not towards zero: -0.5 is the last second of 1969 in UTC, not the first of
        // 1970. A time outside GLib's range gives null and so an empty text.
        GDateTime* utc = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(seconds)));
        std::string text;
        if (utc) {
            GDateTime* local = g_date_time_to_timezone(utc, zone);
            gchar* formatted = local ? g_date_time_format(local, pattern) : nullptr;
            if (formatted)
                text = formatted;
            g_free(formatted);
            if (local)
                g_date_time_unref(local);
            g_date_time_unref(utc);
        }
        g_time_zone_unref(zone);
        return text;
    }

} // namespace

std::string DeviceDates::timeZone()
{
    std::lock_guard lock(zoneLock());
    return zoneIdentifier();
}

void DeviceDates::setTimeZone(std::string identifier)
{
    std::lock_guard lock(zoneLock());
    zoneIdentifier() = std::move(identifier);
}

std::optional<double> DeviceDates::parseDateTime(std::string_view text)
{
    auto values = fields(text, "-- ::");
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    return secondsOf(v[0], v[1], v[2], v[3], v[4], v[5]);
}

std::optional<double> DeviceDates::parseDate(std::string_view text)
{
    auto values = fields(text, "--");
    if (!values)
        return std::nullopt;
    const auto& v = *values;
    return secondsOf(v[0], v[1], v[2], 0, 0, 0);
}

std::string DeviceDates::formatDateTime(double seconds)
{
    return format(seconds, "%Y-%m-%d %H:%M:%S");
}

std::string DeviceDates::formatDate(double seconds)
{
    return format(seconds, "%Y-%m-%d");
}

} // namespace device
