#pragma once

// Runs the real program as a user or a service manager would, gathering what it writes.

#include "tests/support/ProcessFigures.h"

#include <glib.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xqtest {

struct Outcome {
    int status = -1; // the exit status, -1 when the program did not run or end normally
    std::string out;
    std::string err;
    // The most resident memory the program held, sampled while it ran (bytes), and what it held
    // at the latest sample.
    int64_t peakResidentBytes = 0;
    int64_t residentBytes = 0;
};

// Stops the program once what it has written so far is enough for the test, as a user's Ctrl+C
// or a service manager's SIGTERM would (null: the program ends by itself).
using Enough = std::function<bool(const Outcome&)>;

// Runs the program to its end and gathers what it writes. With `enough`, the program gets SIGTERM
// as soon as that holds. A program still running after `limitSeconds` is killed (a fault: the
// runs here end by themselves well before). The test's own main loop turns meanwhile, so servers
// the test runs on it answer the program.
inline Outcome runShell(
    const std::vector<std::string>& arguments, const Enough& enough = {}, double limitSeconds = 120)
{
    std::vector<std::string> command { XQSHELL_PATH };
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Outcome outcome;
    GPid pid = 0;
    int outFd = -1;
    int errFd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
            &pid, nullptr, &outFd, &errFd, &error)) {
        outcome.err = error ? error->message : "spawn failed";
        g_clear_error(&error);
        return outcome;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    bool stopped = false;
    bool killed = false;
    std::array<pollfd, 2> streams { pollfd { outFd, POLLIN, 0 }, pollfd { errFd, POLLIN, 0 } };
    std::array<std::string*, 2> texts { &outcome.out, &outcome.err };
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (poll(streams.data(), streams.size(), 20) < 0 && errno != EINTR)
            break;
        for (int turns = 0; turns < 1000 && g_main_context_iteration(nullptr, FALSE); ++turns) { }
        outcome.residentBytes = xqtest::residentBytesOf(pid);
        outcome.peakResidentBytes = std::max(outcome.peakResidentBytes, outcome.residentBytes);
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1; // poll skips negative descriptors
            }
        }
        if (enough && !stopped && enough(outcome)) {
            stopped = true;
            kill(pid, SIGTERM);
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            killed = true;
            kill(pid, SIGKILL);
        }
    }
    for (const auto& stream : streams) {
        if (stream.fd >= 0)
            close(stream.fd);
    }
    int wait = 0;
    if (waitpid(pid, &wait, 0) == pid && WIFEXITED(wait))
        outcome.status = WEXITSTATUS(wait);
    g_spawn_close_pid(pid);
    if (killed)
        outcome.err += "\n(killed after " + std::to_string(limitSeconds) + " s)";
    return outcome;
}

} // namespace xqtest
