#pragma once

// Media files the suite makes itself: a tone as a WAVE file, AMR files of real encoded frames.

#include "XQEngine/operations/XQAMRConvert.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace mediatest {

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// A 440 Hz tone of `samples` 16-bit mono samples in a canonical WAVE file, optionally with a
// "LIST" chunk between the format and data chunks.
inline std::vector<uint8_t> toneWave(int samples, int rate, bool listChunk)
{
    std::vector<uint8_t> out;
    std::string list = "INFOISFT\x06\0\0\0xqtest";
    uint32_t extra = listChunk ? uint32_t(8 + list.size()) : 0;
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    put32(out, 36 + extra + uint32_t(samples) * 2);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    if (listChunk) {
        out.insert(out.end(), { 'L', 'I', 'S', 'T' });
        put32(out, uint32_t(list.size()));
        out.insert(out.end(), list.begin(), list.end());
    }
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    put32(out, uint32_t(samples) * 2);
    for (int i = 0; i < samples; ++i)
        put16(out, uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return out;
}

// The magic and `frames` real 12.2 kbit/s frames of a tone.
inline std::vector<uint8_t> amrFile(int frames)
{
    std::vector<uint8_t> out = { '#', '!', 'A', 'M', 'R', '\n' };
    if (frames == 0)
        return out;
    char wavePath[] = "/tmp/xqamrXXXXXX";
    int fd = mkstemp(wavePath);
    if (fd >= 0)
        close(fd);
    std::string amrPath = std::string(wavePath) + ".amr";
    writeBytes(wavePath, toneWave(160 * frames, 8000, false));
    XQAMREncodeFile(wavePath, amrPath.c_str());
    out = readBytes(amrPath);
    std::remove(wavePath);
    std::remove(amrPath.c_str());
    return out;
}

} // namespace mediatest
