#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The signal half of the crash capture. A fatal signal runs where almost nothing is safe (no
// allocation, no locks, no stdio), so the handler only writes a minimal record with write(2) into
// a file opened beforehand, then ends the process by the signal's default action (SIGPIPE
// returns and the process goes on). The statistics service turns that record into its crash
// record on the next start (takeSignalRecord). At most ten signals are recorded per process.
class XQCrashCapture {
public:
    XQCrashCapture() = delete;

    // Opens (creating) the record file and installs the handler for SIGABRT, SIGILL, SIGSEGV,
    // SIGFPE, SIGBUS and SIGPIPE, in this order. A later call opens the file again.
    static bool installSignalHandlers(const std::string& recordPath);

    // What the handler records beside the signal: the current run's id and its seconds of active
    // use. Lock-free; any thread.
    static void setRunState(int64_t runningId, int64_t activeSeconds);
    // An exception recorded in full ends in abort(): its SIGABRT then records nothing, so that the
    // better record stays.
    static void markCrashRecorded();

    struct SignalRecord {
        int signalNumber = 0;
        int64_t timestamp = 0; // milliseconds since 1970
        int64_t runningId = 0;
        int64_t activeSeconds = 0;
        std::vector<std::string> stack;
    };
    // The record the handler left at the path, which is emptied; none when there is none.
    static std::optional<SignalRecord> takeSignalRecord(const std::string& recordPath);

    // "Signal SIGSEGV was raised!\n" and the like; "Signal %d was raised!" for other numbers.
    static std::string reasonForSignal(int signalNumber);
    // The calling thread's stack, at most 128 frames, one text per frame.
    static std::vector<std::string> backtrace();
};
