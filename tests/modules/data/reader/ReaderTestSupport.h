#pragma once

#include "modules/data/reader/XQPageMeasurer.h"

#include <cmath>
#include <string>
#include <string_view>

namespace readertest {

// Text measured as lines of a fixed number of characters, each of a fixed height: with the
// defaults, 200 characters a page for a reader 112 points high.
class LinesMeasurer : public XQPageMeasurer {
public:
    explicit LinesMeasurer(int perLine = 20, double lineHeight = 10)
        : m_perLine(perLine)
        , m_lineHeight(lineHeight)
    {
    }
    double heightOfText(std::u16string_view text) override
    {
        return std::ceil(static_cast<double>(text.size()) / m_perLine) * m_lineHeight;
    }

private:
    int m_perLine;
    double m_lineHeight;
};

// A book of the given number of such pages, each of one letter.
inline std::string bookOf(int pages)
{
    std::string text;
    for (int i = 0; i < pages; ++i)
        text += std::string(200, static_cast<char>('a' + i % 26));
    return text;
}

} // namespace readertest
