#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The buffered ranges of a media player, as the video and audio views offer them (`buffered`):
// fixed at construction, in seconds from the item's start.
class QNTTimeRanges {
public:
    using Range = std::pair<double, double>; // start, end

    explicit QNTTimeRanges(std::vector<Range> timeRanges)
        : m_timeRanges(std::move(timeRanges))
    {
    }

    size_t length() const { return m_timeRanges.size(); }
    // The start (end) of range `index`, each part taken through single precision; 0 for an
    // index at or past length().
    double start(size_t index) const;
    double end(size_t index) const;
    const std::vector<Range>& timeRanges() const { return m_timeRanges; }

private:
    std::vector<Range> m_timeRanges;
};
