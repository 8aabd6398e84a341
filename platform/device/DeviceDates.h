#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace device {

// The simulated device's time zone and the date texts read and written in it. The zone is the
// machine's own (TZ) unless set: a GLib zone identifier ("Asia/Shanghai", "+08:00", "UTC").
// Any thread.
class DeviceDates {
public:
    static std::string timeZone();
    // "" restores the machine's zone.
    static void setTimeZone(std::string identifier);

    // "yyyy-MM-dd HH:mm:ss" (fields of one or more digits, each in its range) in the device's
    // zone, to seconds since 1970; none when the text is not of that form or names no time.
    static std::optional<double> parseDateTime(std::string_view text);
    // "yyyy-MM-dd": the start of that day in the device's zone.
    static std::optional<double> parseDate(std::string_view text);
    static std::string formatDateTime(double seconds);
    static std::string formatDate(double seconds);
};

} // namespace device
