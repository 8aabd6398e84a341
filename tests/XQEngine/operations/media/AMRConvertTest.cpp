/*
 * Checks the conversion between WAV and AMR files in both directions, on files built in a
 * temporary folder and read back byte by byte. The frame-count functions and the XQAMR wrappers
 * run on the same input, which shows that the wrapper succeeds exactly when at least one frame was
 * converted. A failed conversion may still leave a file with just its header, so the tests look at
 * the output as well as the result. The last test chains both directions and measures the energy
 * of what comes back.
 */
#include "XQEngine/operations/XQAMR.h"
#include "XQEngine/operations/XQAMRConvert.h"
#include "tests/XQEngine/operations/media/MediaFiles.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using mediatest::amrFile;
using mediatest::readBytes;
using mediatest::toneWave;
using mediatest::writeBytes;

// Reads four bytes, lowest first. The caller must have checked that at + 3 lies inside the data;
// each byte is widened before its shift, so the top one cannot overflow a signed int.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

class AMRConvertTest : public testing::Test {
protected:
    xqtest::TemporaryDirectory dir;
};

TEST_F(AMRConvertTest, FrameLengthsFollowTheModesBitRates)
{
    // Lengths include the header byte. Mode 7 has 244 bits per 20 ms, which fill 31 bytes and make
    // 32 with the header; modes 8 to 15 count as the header alone.
    const int lengths[16] = { 13, 14, 16, 18, 20, 21, 27, 32, 1, 1, 1, 1, 1, 1, 1, 1 };
    for (int mode = 0; mode < 16; ++mode) {
        EXPECT_EQ(XQAMRFrameLength(uint8_t(mode << 3)), lengths[mode]) << mode;
        // The mode sits above the low three bits, so setting bit 2 must leave the length
        // unchanged.
        EXPECT_EQ(XQAMRFrameLength(uint8_t(mode << 3 | 0x04)), lengths[mode]) << "quality bit, " << mode;
    }
}

TEST_F(AMRConvertTest, WaveToAmrEncodesWholeFramesOfMode7)
{
    struct Case {
        const char* name;
        int samples;
        bool listChunk;
        int frames;
    };
    // A frame takes 160 samples and a remainder is dropped: 1000 samples give 6 frames and leave
    // 40 over, 159 give none.
    for (const Case& c :
        { Case { "1000 samples", 1000, false, 6 }, Case { "exactly two frames", 320, false, 2 },
            Case { "a LIST chunk before the data", 1000, true, 6 },
            Case { "fewer than a frame", 159, false, 0 } }) {
        SCOPED_TRACE(c.name);
        std::string wave = dir.file("in.wav");
        std::string amr = dir.file("out.amr");
        writeBytes(wave, toneWave(c.samples, 8000, c.listChunk));
        EXPECT_EQ(XQAMREncodeFile(wave.c_str(), amr.c_str()), c.frames);
        // Writes the same output a second time, so the bytes checked below are those of the
        // wrapper.
        EXPECT_EQ(XQAMR::convertWav(wave, amr), c.frames > 0);
        auto bytes = readBytes(amr);
        ASSERT_EQ(bytes.size(), 6u + 32u * unsigned(c.frames));
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "#!AMR\n");
        // 0x3C is mode 7 shifted left by 3, which is 0x38, plus the quality bit 0x04.
        for (int frame = 0; frame < c.frames; ++frame)
            EXPECT_EQ(bytes[6 + 32 * size_t(frame)], 0x3C);
    }
}

TEST_F(AMRConvertTest, WaveWithoutDataOrInputLeavesOnlyTheMagic)
{
    std::string wave = dir.file("nodata.wav");
    std::string amr = dir.file("nodata.amr");
    auto bytes = toneWave(1000, 8000, false);
    bytes.resize(36); // RIFF header and the format chunk only
    writeBytes(wave, bytes);
    // The magic is already written when the data chunk turns out to be missing, so the result is
    // false although a file of six bytes remains.
    EXPECT_FALSE(XQAMR::convertWav(wave, amr));
    EXPECT_EQ(readBytes(amr), std::vector<uint8_t>({ '#', '!', 'A', 'M', 'R', '\n' }));

    // A missing input is noticed before the output is created, and an output folder that does not
    // exist fails too.
    EXPECT_FALSE(XQAMR::convertWav(dir.file("missing.wav"), dir.file("missing.amr")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.amr")));
    EXPECT_FALSE(XQAMR::convertWav(wave, dir.file("no/such/folder/x.amr")));
}

TEST_F(AMRConvertTest, AmrToWaveWritesTheHeaderForEachWholeFrame)
{
    std::string wave = dir.file("out.wav");
    for (int k : { 1, 3, 7 }) {
        SCOPED_TRACE(k);
        std::string amr = dir.file("in.amr");
        writeBytes(amr, amrFile(k));
        EXPECT_EQ(XQAMRDecodeFile(amr.c_str(), wave.c_str()), k);
        auto bytes = readBytes(wave);
        // 48 bytes of header: 12 for RIFF, 8 + 20 for the format chunk, 8 for the data chunk's
        // head. Each frame adds 160 samples of 2 bytes, so 3 frames make 1008.
        ASSERT_EQ(bytes.size(), 48u + 320u * unsigned(k));
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(le32(bytes, 4), 40u + 320u * unsigned(k));
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
        // A format chunk of 20 bytes, four more than plain PCM needs. The extra four are the zeros
        // at 36 and push "data" to 40.
        EXPECT_EQ(le32(bytes, 16), 20u);
        EXPECT_EQ(le16(bytes, 20), 1); // PCM
        EXPECT_EQ(le16(bytes, 22), 1); // mono
        EXPECT_EQ(le32(bytes, 24), 8000u);
        EXPECT_EQ(le32(bytes, 28), 16000u);
        EXPECT_EQ(le16(bytes, 32), 2);
        EXPECT_EQ(le16(bytes, 34), 16);
        EXPECT_EQ(le32(bytes, 36), 0u);
        EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), "data");
        EXPECT_EQ(le32(bytes, 44), 320u * unsigned(k));
    }
}

TEST_F(AMRConvertTest, AmrReadingDropsCutFramesAndSkipsStrayBytes)
{
    std::string amr = dir.file("in.amr");
    std::string wave = dir.file("out.wav");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int frames;
    };
    auto cutLast = amrFile(3);
    cutLast.resize(cutLast.size() - 5);
    auto cutFirst = amrFile(1);
    cutFirst.resize(20);
    auto stray = amrFile(1);
    auto second = amrFile(1);
    stray.insert(stray.end(), { 0x00, 0x11, 0x22 });
    // Skips the second file's six bytes of magic, so that just its frame follows the stray bytes.
    stray.insert(stray.end(), second.begin() + 6, second.end());
    for (const Case& c : { Case { "a cut last frame", cutLast, 2 }, Case { "a cut first frame", cutFirst, 0 },
             Case { "only the magic", amrFile(0), 0 }, Case { "stray bytes between frames", stray, 2 } }) {
        SCOPED_TRACE(c.name);
        writeBytes(amr, c.bytes);
        EXPECT_EQ(XQAMRDecodeFile(amr.c_str(), wave.c_str()), c.frames);
        // Even with no frame decoded the wave has its full header, while convertAmr reports false.
        EXPECT_EQ(readBytes(wave).size(), 48u + 320u * unsigned(c.frames));
        EXPECT_EQ(XQAMR::convertAmr(amr, wave), c.frames > 0);
    }
}

TEST_F(AMRConvertTest, AmrWithoutMagicCreatesNoWave)
{
    std::string amr = dir.file("bad.amr");
    auto bytes = amrFile(2);
    // One wrong byte in the magic is enough for a refusal, and it comes before the output is
    // created.
    bytes[1] = '?';
    writeBytes(amr, bytes);
    EXPECT_FALSE(XQAMR::convertAmr(amr, dir.file("bad.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.wav")));
    EXPECT_FALSE(XQAMR::convertAmr(dir.file("missing.amr"), dir.file("missing.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.wav")));
}

TEST_F(AMRConvertTest, RoundTripKeepsTheTone)
{
    std::string wave = dir.file("tone.wav");
    std::string amr = dir.file("tone.amr");
    std::string back = dir.file("back.wav");
    writeBytes(wave, toneWave(8000, 8000, false));
    ASSERT_TRUE(XQAMR::convertWav(wave, amr));
    ASSERT_TRUE(XQAMR::convertAmr(amr, back));
    auto decoded = readBytes(back);
    // 8000 samples are exactly 50 frames, so nothing is lost to a remainder.
    ASSERT_EQ(decoded.size(), 48u + 320u * 50u);
    // The speech codec keeps a 440 Hz tone's energy: not silence.
    int64_t energy = 0;
    // Leaves out the first 10 frames, 3200 bytes, so that the codec's start does not count.
    for (size_t at = 48 + 320 * 10; at + 1 < decoded.size(); at += 2) {
        auto sample = int16_t(le16(decoded, at));
        // Summed in 64 bits, as three squares of full-scale samples already exceed a 32-bit int.
        energy += int64_t(sample) * sample;
    }
    // The mean square over the remaining 6400 samples must exceed a million, an RMS of more than
    // 1000.
    EXPECT_GT(energy / int64_t((decoded.size() - 48 - 3200) / 2), 1000 * 1000);
}

} // namespace
