#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace base {

// The engine's console log. Lines are written only while logging is enabled; whether it is comes
// from a provider that the engine installs (its configuration's log switch). Without a provider
// nothing is logged.
class Log {
public:
    using Provider = std::function<bool()>;
    using Sink = std::function<void(std::string_view line)>;

    static bool enabled();
    static void setEnabledProvider(Provider provider);

    // Writes one line (a newline is added) when logging is enabled.
    static void line(std::string_view text);

    // Where lines go: standard output unless replaced (tests capture lines here). An empty sink
    // restores standard output.
    static void setSink(Sink sink);
};

} // namespace base
