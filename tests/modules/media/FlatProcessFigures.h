#pragma once

// The process's threads and descriptors taken once, when what later runs share has started, and
// checked to come back there run after run (within a small slack for the engine's own pools). A
// closed pipeline lets go of its sockets and threads on GStreamer's own threads a moment after
// the page's answer, so each check waits for the figures to settle; a leak never does, and grows
// run after run. Descriptors of /proc and /sys files are not counted: WebKit's memory-pressure
// watcher opens its own (meminfo, the cgroup's limits) when the machine is busy, whatever the
// players do.

#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>
#include <optional>

namespace moduletest {

class FlatProcessFigures {
public:
    // The first call takes the figures; each later one checks that they have not grown.
    void check(size_t slack = 2)
    {
        if (!m_threads) {
            m_threads = xqtest::threadCount();
            m_targets = xqtest::openDescriptorTargets();
            m_descriptors = counted(m_targets);
            return;
        }
        auto settled = [&] {
            return xqtest::threadCount() <= *m_threads + slack
                && counted(xqtest::openDescriptorTargets()) <= *m_descriptors + slack;
        };
        xqtest::pollUntil(settled, 0.05, 10);
        EXPECT_LE(xqtest::threadCount(), *m_threads + slack) << *m_threads << " threads before";
        EXPECT_LE(counted(xqtest::openDescriptorTargets()), *m_descriptors + slack)
            << *m_descriptors << " descriptors before; more now: " << moreTargets();
    }

private:
    static size_t counted(const std::vector<std::string>& targets)
    {
        return size_t(std::count_if(targets.begin(), targets.end(), [](const std::string& target) {
            return !target.starts_with("/proc/") && !target.starts_with("/sys/");
        }));
    }
    // The descriptors' targets now that were not there at the first call (kind by kind).
    std::string moreTargets() const
    {
        std::vector<std::string> now = xqtest::openDescriptorTargets();
        std::vector<std::string> more;
        std::set_difference(now.begin(), now.end(), m_targets.begin(), m_targets.end(), std::back_inserter(more));
        std::string text;
        for (const auto& target : more)
            text += target + " ";
        return text;
    }

    std::vector<std::string> m_targets;
    std::optional<size_t> m_threads;
    std::optional<size_t> m_descriptors;
};

} // namespace moduletest
