/*
 * Writes a small text record when a signal strikes and reads it back later. The handler takes its
 * input from atomic globals filled in beforehand: the descriptor opened at installation and the
 * current run state. Writer and reader share one line format: marker, signal number, time in
 * milliseconds, run id, active seconds, then the stack frames. writeRecord and takeSignalRecord
 * must therefore change together.
 */
#include "XQEngine/app/XQCrashCapture.h"

#include "platform/base/FileUtils.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

constexpr const char* recordMagic = "xqsignal";
constexpr int capturedSignals[] = { SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE };
constexpr int maximumRecordedSignals = 10;
constexpr int maximumFrames = 128;

// Everything the handler reads: plain atomics, no objects with locks.
std::atomic<int> recordFile { -1 };
std::atomic<int> signalCount { 0 };
std::atomic<int64_t> currentRunningId { 0 };
std::atomic<int64_t> currentActiveSeconds { 0 };
std::atomic<bool> crashRecorded { false };

// Async-signal-safe helpers: write(2) only.
void writeText(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void writeNumberLine(int fd, int64_t value)
{
    char digits[24];
    // Digits are filled in from the end backwards: -45 stores '5', '4', then '-', and the text
    // starts at the last position written. The 24 bytes hold the longest case, 19 digits with sign
    // and terminator.
    int position = static_cast<int>(sizeof digits) - 1;
    digits[position] = '\0';
    bool negative = value < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart and negating it as
    // signed would overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[--position] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && position > 1);
    if (negative)
        digits[--position] = '-';
    writeText(fd, digits + position);
    writeText(fd, "\n");
}

int64_t nowMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // For example, 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void writeRecord(int fd, int signalNumber)
{
    // Each record starts at the beginning of the file, so a later signal replaces an earlier one,
    // such as a SIGPIPE the process survived.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return;
    writeText(fd, recordMagic);
    writeText(fd, "\n");
    writeNumberLine(fd, signalNumber);
    writeNumberLine(fd, nowMilliseconds());
    writeNumberLine(fd, currentRunningId.load());
    writeNumberLine(fd, currentActiveSeconds.load());
    void* frames[maximumFrames];
    int count = ::backtrace(frames, maximumFrames);
    backtrace_symbols_fd(frames, count, fd);
    // Cuts off what a longer earlier record left behind the new end; its frames would otherwise be
    // read as part of this stack.
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end > 0)
        (void)::ftruncate(fd, end);
}

void signalHandler(int signalNumber)
{
    // fetch_add returns the old value, so the tenth signal gets 10 and is still recorded, while
    // the eleventh gets 11 and is not.
    int count = signalCount.fetch_add(1) + 1;
    int fd = recordFile.load();
    bool alreadyRecorded = signalNumber == SIGABRT && crashRecorded.load();
    if (count <= maximumRecordedSignals && fd >= 0 && !alreadyRecorded)
        writeRecord(fd, signalNumber);
    if (signalNumber == SIGPIPE)
        return;
    // Returning would run the faulting instruction again: end with the default action instead.
    struct sigaction defaultAction { };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // effect once the handler returns.
    raise(signalNumber);
}

} // namespace

bool XQCrashCapture::installSignalHandlers(const std::string& recordPath)
{
    // The first backtrace() loads the unwinder, which allocates: do it here, not in the handler.
    void* frame[1];
    (void)::backtrace(frame, 1);

    // Opened without truncation, so a record from an earlier run stays until it is taken or
    // overwritten. On failure -1 is stored: the handlers are still installed but record nothing.
    int fd = ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int previous = recordFile.exchange(fd);
    if (previous >= 0)
        ::close(previous);

    struct sigaction action { };
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : capturedSignals)
        sigaction(signalNumber, &action, nullptr);
    return fd >= 0;
}

void XQCrashCapture::setRunState(int64_t runningId, int64_t activeSeconds)
{
    currentRunningId.store(runningId);
    currentActiveSeconds.store(activeSeconds);
}

void XQCrashCapture::markCrashRecorded()
{
    crashRecorded.store(true);
}

std::optional<XQCrashCapture::SignalRecord> XQCrashCapture::takeSignalRecord(const std::string& recordPath)
{
    auto text = base::FileUtils::readText(recordPath);
    if (!text || text->empty())
        return std::nullopt;
    // Emptied in place: the handler of this process may hold the file open.
    if (int fd = ::open(recordPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); fd >= 0)
        ::close(fd);

    // The file has been emptied by now, so a malformed record is dropped for good rather than met
    // again at the next call.
    std::istringstream lines(*text);
    std::string line;
    if (!std::getline(lines, line) || line != recordMagic)
        return std::nullopt;
    auto number = [&](int64_t& value) {
        if (!std::getline(lines, line))
            return false;
        char* end = nullptr;
        value = std::strtoll(line.c_str(), &end, 10);
        // At least one digit must be read; text after the number is ignored, so "11x" gives 11.
        return end && end != line.c_str();
    };
    SignalRecord record;
    int64_t signalNumber = 0;
    if (!number(signalNumber) || !number(record.timestamp) || !number(record.runningId)
        || !number(record.activeSeconds))
        return std::nullopt;
    record.signalNumber = static_cast<int>(signalNumber);
    while (std::getline(lines, line)) {
        if (!line.empty())
            record.stack.push_back(line);
    }
    return record;
}

std::string XQCrashCapture::reasonForSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGILL:
        return "Signal SIGILL was raised!\n";
    case SIGABRT:
        return "Signal SIGABRT was raised!\n";
    case SIGFPE:
        return "Signal SIGFPE was raised!\n";
    case SIGBUS:
        return "Signal SIGBUS was raised!\n";
    case SIGSEGV:
        return "Signal SIGSEGV was raised!\n";
    case SIGPIPE:
        return "Signal SIGPIPE was raised!\n";
    default:
        return "Signal " + std::to_string(signalNumber) + " was raised!";
    }
}

std::vector<std::string> XQCrashCapture::backtrace()
{
    void* frames[maximumFrames];
    int count = ::backtrace(frames, maximumFrames);
    std::vector<std::string> symbols;
    // backtrace_symbols returns one allocated block with the pointers and their texts, so a single
    // free releases it; null yields an empty list.
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
    if (!names)
        return symbols;
    for (int index = 0; index < count; ++index)
        symbols.emplace_back(names.get()[index]);
    return symbols;
}
