/*
 * Keeps a provider and a sink in function-local statics behind one mutex; line() copies each out
 * under the lock and calls the copy after releasing it, so either callback may call back into Log
 * without deadlocking on that mutex.
 */
#include "platform/base/Log.h"

#include <cstdio>
#include <mutex>

namespace base {

namespace {
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}
Log::Provider& provider()
{
    static Log::Provider value;
    return value;
}
Log::Sink& sink()
{
    static Log::Sink value;
    return value;
}
} // namespace

bool Log::enabled()
{
    Provider current;
    {
        std::lock_guard lock(logMutex());
        current = provider();
    }
    return current && current();
}

void Log::setEnabledProvider(Provider value)
{
    std::lock_guard lock(logMutex());
    provider() = std::move(value);
}

void Log::setSink(Sink value)
{
    std::lock_guard lock(logMutex());
    sink() = std::move(value);
}

void Log::line(std::string_view text)
{
    if (!enabled())
        return;
    Sink current;
    {
        std::lock_guard lock(logMutex());
        current = sink();
    }
    if (current) {
        current(text);
        return;
    }
    // The lock keeps a text and its newline together when several threads write.
    std::lock_guard lock(logMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace base
