/*
 * Converts between WAVE and AMR-NB files by streaming one frame at a time through fixed buffers.
 * Encoding finds the sample data, turns 160 samples into a frame and appends it until a full block
 * can no longer be read. Decoding checks the magic, lets the first frame fix the header byte and
 * length of the frames after it, and writes the samples behind a provisional header. That header
 * is rewritten once the number of frames is known. The class methods turn the frame counts into a
 * yes or no.
 */
#include "XQEngine/operations/XQAMRConvert.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cstring>

namespace {

constexpr char amrMagic[] = "#!AMR\n";
// Leaves out the string's closing zero byte, which is not part of the file format.
constexpr size_t amrMagicLength = 6;

// Bit rates of the modes in bit/s; modes 8 to 15 carry no speech bits.
constexpr std::array<int, 16> modeBitRates = { 4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200 };

// A closing FILE owner for the early returns.
struct File {
    FILE* handle = nullptr;
    File(const char* path, const char* mode)
        : handle(path ? std::fopen(path, mode) : nullptr)
    {
    }
    ~File() { close(); }
    // Two copies would close the same handle twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    void close()
    {
        if (handle)
            std::fclose(handle);
        // Cleared so that the destructor does nothing after an explicit close.
        handle = nullptr;
    }
    explicit operator bool() const { return handle != nullptr; }
};

// Writes byte by byte, lowest first, so the result does not depend on the host's byte order.
void putLE32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

void putLE16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

uint32_t getLE32(const uint8_t* at)
{
    // Each byte is widened before its shift; a plain uint8_t would become a signed int, which a
    // shift by 24 can overflow.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Reads the rest of a frame after its header byte; false when the file ends first.
bool readFrameBody(FILE* file, uint8_t* frame, int length)
{
    // A length of 1 leaves nothing to read and counts as success.
    size_t rest = size_t(length - 1);
    return std::fread(frame + 1, 1, rest, file) == rest;
}

bool writeSamples(FILE* file, const int16_t samples[XQAMRSamplesPerFrame])
{
    uint8_t bytes[XQAMRSamplesPerFrame * 2];
    for (int i = 0; i < XQAMRSamplesPerFrame; ++i)
        putLE16(bytes + 2 * i, uint16_t(samples[i]));
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

} // namespace

int XQAMRFrameLength(uint8_t header)
{
    // The mask leaves four bits, so the index stays within 0 to 15, and the entries not listed are
    // 0. Header 0x3C gives mode 7 and 12200 bit/s: 12400 / 400 + 1 = 32 bytes. Mode 8 gives 200 /
    // 400 + 1 = 1.
    int bitRate = modeBitRates[(header & 0x78) >> 3];
    // bit rate / 50 / 8, rounded to the nearest whole number with halves up, plus the header byte.
    return (bitRate + 200) / 400 + 1;
}

void XQAMRWaveSkipHeader(FILE* file)
{
    // RIFF tag, size and WAVE tag are stepped over without being compared.
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, file) != sizeof riff)
        return;
    uint8_t chunk[8];
    while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
        if (std::memcmp(chunk, "data", 4) == 0)
            return;
        if (std::fseek(file, long(getLE32(chunk + 4)), SEEK_CUR) != 0) {
            std::fseek(file, 0, SEEK_END);
            return;
        }
    }
}

int XQAMRWaveReadFrame(int16_t samples[XQAMRSamplesPerFrame], FILE* file)
{
    uint8_t bytes[XQAMRSamplesPerFrame * 2];
    // A short last block is dropped, not padded: 400 samples make two frames and the last 80 are
    // left out.
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return 0;
    for (int i = 0; i < XQAMRSamplesPerFrame; ++i)
        samples[i] = int16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8);
    return XQAMRSamplesPerFrame;
}

void XQAMRWaveWriteHeader(FILE* file, int frames)
{
    // One second is 50 frames: 50 * 160 * 2 = 16000 bytes of samples.
    uint32_t dataSize = uint32_t(frames) * XQAMRSamplesPerFrame * 2;
    uint8_t header[XQAMRWaveHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 48 - 8 = 40, plus the samples.
    putLE32(header + 4, 40 + dataSize);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    putLE32(header + 16, 20);
    putLE16(header + 20, 1); // PCM
    putLE16(header + 22, 1); // mono
    putLE32(header + 24, 8000);
    // Bytes per second: 8000 samples of 2 bytes in one channel.
    putLE32(header + 28, 16000);
    putLE16(header + 32, 2);
    putLE16(header + 34, 16);
    // 36..39: an extension of size 0 and two zero bytes.
    std::memcpy(header + 40, "data", 4);
    putLE32(header + 44, dataSize);
    std::fwrite(header, 1, sizeof header, file);
}

bool XQAMRFrameReadFirst(FILE* file, uint8_t frame[XQAMRMaxFrameBytes], int* length, uint8_t* header)
{
    // Kept as an int so that EOF stays distinct from the byte 0xFF.
    int byte = std::fgetc(file);
    if (byte == EOF)
        return false;
    *header = uint8_t(byte);
    *length = XQAMRFrameLength(*header);
    frame[0] = *header;
    return readFrameBody(file, frame, *length);
}

// Length and header must be the ones XQAMRFrameReadFirst gave back; the length also bounds what is
// written into the frame buffer.
bool XQAMRFrameReadNext(FILE* file, uint8_t frame[XQAMRMaxFrameBytes], int length, uint8_t header)
{
    int byte;
    while ((byte = std::fgetc(file)) != EOF) {
        if (uint8_t(byte) == header)
            break;
    }
    if (byte == EOF)
        return false;
    frame[0] = header;
    return readFrameBody(file, frame, length);
}

int XQAMREncodeFile(const char* wavePath, const char* amrPath)
{
    File wave(wavePath, "rb");
    if (!wave)
        return 0;
    // Opened after the input, so a missing WAVE file does not empty an existing AMR file.
    File amr(amrPath, "wb");
    if (!amr)
        return 0;
    std::fwrite(amrMagic, 1, amrMagicLength, amr.handle);
    XQAMRWaveSkipHeader(wave.handle);

    // The argument 0 turns discontinuous transmission off, so silence is encoded at the full rate
    // too.
    void* encoder = Encoder_Interface_init(0);
    if (!encoder)
        return 0;
    int16_t samples[XQAMRSamplesPerFrame];
    uint8_t frame[XQAMRMaxFrameBytes * 2];
    int frames = 0;
    while (XQAMRWaveReadFrame(samples, wave.handle) == XQAMRSamplesPerFrame) {
        int bytes = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
        if (bytes > 0)
            std::fwrite(frame, 1, size_t(bytes), amr.handle);
        ++frames;
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

int XQAMRDecodeFile(const char* amrPath, const char* wavePath)
{
    File amr(amrPath, "rb");
    if (!amr)
        return 0;
    char magic[amrMagicLength];
    if (std::fread(magic, 1, amrMagicLength, amr.handle) != amrMagicLength
        || std::memcmp(magic, amrMagic, amrMagicLength) != 0)
        return 0;
    File wave(wavePath, "wb");
    if (!wave)
        return 0;
    // Reserves the first 48 bytes, so the samples start at their final offset and the header can
    // be replaced in place.
    XQAMRWaveWriteHeader(wave.handle, 0);

    void* decoder = Decoder_Interface_init();
    if (!decoder)
        return 0;
    uint8_t frame[XQAMRMaxFrameBytes] = {};
    int16_t samples[XQAMRSamplesPerFrame] = {};
    int frames = 0;
    int length = 0;
    uint8_t header = 0;
    if (XQAMRFrameReadFirst(amr.handle, frame, &length, &header)) {
        // The last argument 0 marks the frame as good, so the decoder does not treat it as lost.
        Decoder_Interface_Decode(decoder, frame, samples, 0);
        writeSamples(wave.handle, samples);
        ++frames;
        std::memset(frame, 0, sizeof frame);
        std::memset(samples, 0, sizeof samples);
        while (XQAMRFrameReadNext(amr.handle, frame, length, header)) {
            Decoder_Interface_Decode(decoder, frame, samples, 0);
            writeSamples(wave.handle, samples);
            ++frames;
            std::memset(frame, 0, sizeof frame);
            std::memset(samples, 0, sizeof samples);
        }
    }
    Decoder_Interface_exit(decoder);
    // Closing flushes the samples before the path is opened a second time below.
    wave.close();

    // The header with the final count; when the file cannot be opened again it keeps 0.
    File patched(wavePath, "r+b");
    // Mode "r+b" keeps the contents and starts at offset 0, where the new header covers the
    // provisional one; "wb" would discard the samples.
    if (patched)
        XQAMRWaveWriteHeader(patched.handle, frames);
    return frames;
}

bool XQAMRConvert::convertWav(const std::string& wavePath, const std::string& amrPath)
{
    return XQAMREncodeFile(wavePath.c_str(), amrPath.c_str()) > 0;
}

bool XQAMRConvert::convertAmr(const std::string& amrPath, const std::string& wavePath)
{
    return XQAMRDecodeFile(amrPath.c_str(), wavePath.c_str()) > 0;
}
