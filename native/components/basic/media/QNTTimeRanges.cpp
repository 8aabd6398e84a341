/*
 * Reads the buffered ranges by index and answers 0 past the last.
 */
#include "native/components/basic/media/QNTTimeRanges.h"

double QNTTimeRanges::start(size_t index) const
{
    if (index >= m_timeRanges.size())
        return 0;
    return static_cast<float>(m_timeRanges[index].first);
}

double QNTTimeRanges::end(size_t index) const
{
    if (index >= m_timeRanges.size())
        return 0;
    const Range& range = m_timeRanges[index];
    // Start plus length: (10, 25) gives 10 + 15.
    return static_cast<float>(range.first) + static_cast<float>(range.second - range.first);
}
