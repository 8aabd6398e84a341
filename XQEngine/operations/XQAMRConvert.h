#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// WAVE <-> AMR-NB file conversion around opencore-amr's AMR-NB interface.
//
// The AMR side is the single-channel storage format: the magic "#!AMR\n" and then frames back to
// back, each a header byte (bits 6-3 the mode, bit 2 the quality bit) and the mode's speech bits.
// Files written here hold only 12.2 kbit/s frames (32 bytes, header 0x3C). The WAVE side read is
// 8 kHz, 16-bit mono little-endian PCM from the "data" chunk (the format chunk is not consulted);
// the WAVE written has a 48-byte header (a 20-byte "fmt " chunk) and n frames of 160 samples.
// Streaming with fixed buffers: one frame and 160 samples at a time.

inline constexpr int XQAMRSamplesPerFrame = 160;
inline constexpr int XQAMRMaxFrameBytes = 32;
inline constexpr int XQAMRWaveHeaderBytes = 48;

// Bytes of a frame (header byte included) for a header byte: 13 .. 32 for modes 0-7, 1 else.
int XQAMRFrameLength(uint8_t header);

// Frames written to the AMR file (0 on any failure: input or output not opened, no data chunk,
// fewer than 160 samples). The AMR file is left holding at least the magic once created.
int XQAMREncodeFile(const char* wavePath, const char* amrPath);
// Frames decoded into the WAVE file (0 on failure: input not opened or without the magic, output
// not created, no whole first frame). The WAVE file is not created when the magic is wrong; once
// created it holds at least the header for 0 frames.
int XQAMRDecodeFile(const char* amrPath, const char* wavePath);

// Reads the RIFF header and skips chunks by their declared sizes up to the "data" chunk, leaving
// the file at the first sample (at its end when there is no data chunk).
void XQAMRWaveSkipHeader(FILE* file);
// 160 samples read, or 0 when fewer than 160 remain.
int XQAMRWaveReadFrame(int16_t samples[XQAMRSamplesPerFrame], FILE* file);
// The 48-byte header for `frames` frames at the current position.
void XQAMRWaveWriteHeader(FILE* file, int frames);
// The first frame: its header byte and length are given back for the frames after it. Whether a
// whole frame was read.
bool XQAMRFrameReadFirst(FILE* file, uint8_t frame[XQAMRMaxFrameBytes], int* length, uint8_t* header);
// The next frame of the first frame's kind: bytes that differ from its header byte are skipped.
bool XQAMRFrameReadNext(FILE* file, uint8_t frame[XQAMRMaxFrameBytes], int length, uint8_t header);

// The class face of the conversion: true when at least one frame was converted.
class XQAMRConvert {
public:
    static bool convertWav(const std::string& wavePath, const std::string& amrPath);
    static bool convertAmr(const std::string& amrPath, const std::string& wavePath);
};
