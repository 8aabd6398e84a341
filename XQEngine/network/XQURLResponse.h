#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <string>
#include <vector>

// The answer a URL task fills in while its exchange runs.
class XQURLResponse {
public:
    // Status of the last response received; 0 until one arrives (or for an answer from the cache
    // before any response).
    int64_t statusCode() const { return m_statusCode; }
    void setStatusCode(int64_t code) { m_statusCode = code; }
    // Every header field of that response (name to text).
    const base::Value& header() const { return m_header; }
    void setHeader(base::Value header) { m_header = std::move(header); }
    // The body kept in memory, or the stored copy of an answer from the cache.
    const std::vector<uint8_t>& data() const { return m_data; }
    void setData(std::vector<uint8_t> data) { m_data = std::move(data); }
    // Destination file of a download task.
    const std::string& savePath() const { return m_savePath; }
    void setSavePath(std::string path) { m_savePath = std::move(path); }

private:
    int64_t m_statusCode = 0;
    base::Value m_header = base::Value::object();
    std::vector<uint8_t> m_data;
    std::string m_savePath;
};
