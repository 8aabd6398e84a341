#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {
class DataTask;
class URLSession;
}

// One HTTP GET of the download manager on the platform's URL session (libsoup): the body goes
// to a file, or into memory up to a limit. The body is written on the session's thread, never
// the main one. A file never takes the sandbox's file system below its free-space margin: a
// length announced past it fails at once, a body that grows past it fails as it does (`noSpace`).
// The completion runs once on the main thread; after cancel() it runs with `cancelled` set. A
// status of 400 or more is a failure.
class SuperPlayerFetch : public std::enable_shared_from_this<SuperPlayerFetch> {
public:
    struct Result {
        bool ok = false;
        bool cancelled = false;
        // The body would have left the sandbox's file system less free than its margin.
        bool noSpace = false;
        // The HTTP status (0 when no answer came) and, for a transport failure, its code.
        int64_t httpStatus = 0;
        int errorCode = 0;
        std::string message;
        std::vector<uint8_t> body; // memory fetches only
        uint64_t bytes = 0;
    };
    using Completion = std::function<void(Result result)>;
    // Bytes received so far, on the main thread, at most once each progress interval.
    using Progress = std::function<void(uint64_t bytes, int64_t expected)>;

    // Writes the body to `path` (replacing it); a failed or cancelled fetch leaves the file
    // as far as it came (closed: after cancel() nothing more is written), for the caller to
    // remove.
    static std::shared_ptr<SuperPlayerFetch> toFile(
        const std::string& url, const std::string& path, Completion completion, Progress progress = {});
    static std::shared_ptr<SuperPlayerFetch> toMemory(
        const std::string& url, size_t limit, Completion completion);
    ~SuperPlayerFetch();

    // Stops at once: the file is closed, no byte more is written and no progress reported.
    void cancel();

    struct Sink;

private:
    SuperPlayerFetch() = default;
    void start(const std::string& url);

    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<net::URLSession> m_session;
    std::shared_ptr<net::DataTask> m_task;
};
