#pragma once

#include <optional>
#include <string>
#include <utility>

// One launch advert ready to show: its cached image file, its click-through value and the
// length of its skip countdown.
class XQAD {
public:
    XQAD() = default;
    XQAD(std::string filePath, std::optional<std::string> extra, double interval)
        : m_filePath(std::move(filePath))
        , m_extra(std::move(extra))
        , m_interval(interval)
    {
    }

    const std::string& filePath() const { return m_filePath; }
    void setFilePath(std::string path) { m_filePath = std::move(path); }
    // An address beginning with "http://", "https://" or "widget://", or any value handed to the
    // pages; none when the advert has no click-through.
    const std::optional<std::string>& extra() const { return m_extra; }
    void setExtra(std::optional<std::string> extra) { m_extra = std::move(extra); }
    // Seconds of the countdown.
    double interval() const { return m_interval; }
    void setInterval(double seconds) { m_interval = seconds; }

private:
    std::string m_filePath;
    std::optional<std::string> m_extra;
    double m_interval = 3;
};
