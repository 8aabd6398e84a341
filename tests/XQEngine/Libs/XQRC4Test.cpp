/*
 * Checks XQRC4 with known keystreams and ciphertexts, then the rules for the offset, the key block
 * and absent input. Enciphering and deciphering are the same operation, so round trips call
 * dataWithRC4 twice with equal key and offset. RC4 takes the same bytes and key but returns text,
 * and so has one more way to give no result: output that is not valid UTF-8.
 */
#include "XQEngine/Libs/XQRC4.h"
#include "tests/XQEngine/Libs/CipherTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ciphertest;

TEST(XQRC4Test, OffsetZeroIsRC4)
{
    struct Case {
        std::string key;
        std::vector<uint8_t> input;
        const char* output;
    };
    const Case cases[] = {
        // RFC 6229, 40-bit key 0x0102030405: keystream bytes 0 to 31.
        { binary(fromHex("0102030405")), std::vector<uint8_t>(32, 0),
            "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919" },
        { "Key", bytes("Plaintext"), "bbf316e8d940af0ad3" },
        { "Wiki", bytes("pedia"), "1021bf0420" },
        { "Secret", bytes("Attack at dawn"), "4543cb48deea40ac797757fb1333" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto output = XQRC4::dataWithRC4(c.input, c.key);
        ASSERT_TRUE(output);
        EXPECT_EQ(toHex(*output), c.output);
        // Leaving out the offset must mean the same as passing 0.
        EXPECT_EQ(toHex(*XQRC4::dataWithRC4(c.input, c.key, 0)), c.output);
        // The same call deciphers.
        EXPECT_EQ(XQRC4::dataWithRC4(*output, c.key), c.input);
    }
}

TEST(XQRC4Test, OffsetShiftsTheKeystreamIndexModulo256)
{
    const auto plain = bytes("Plaintext");
    auto atZero = *XQRC4::dataWithRC4(plain, "Key", 0);
    EXPECT_EQ(*XQRC4::dataWithRC4(plain, "Key", 256), atZero);
    // Offset 1 is not the same as skipping one keystream byte: the second byte at offset 0 is
    // 0x9f, which would turn 'P' (0x50) into 0xcf, not 0x66.
    auto atOne = *XQRC4::dataWithRC4(plain, "Key", 1);
    EXPECT_EQ(toHex(atOne), "663f872d8508c7a38c");
    EXPECT_NE(atOne[0], atZero[0]);
    // Only the offset modulo 256 matters, also for the largest offsets.
    EXPECT_EQ(toHex(*XQRC4::dataWithRC4(plain, "Key", 0xFFFFFFFFFFFFFF05ull)), "2b8be49317e7ffc69c");
    EXPECT_EQ(*XQRC4::dataWithRC4(*XQRC4::dataWithRC4(plain, "Key", 77), "Key", 77), plain);
}

TEST(XQRC4Test, KeyBlockRules)
{
    const auto plain = bytes("the quick brown fox jumps over the lazy dog");
    // Exactly 256 bytes with no zero among them, since a zero byte would end the key early; the
    // last one, at k = 255, is 'v'.
    std::string longKey;
    for (int k = 0; k < 256; ++k)
        longKey.push_back(static_cast<char>('a' + k % 26));

    struct Case {
        const char* name;
        std::string key;
        std::string sameAs;
    };
    // Each key must act like its sameAs partner. The explicit length 11 keeps the bytes after the
    // embedded zero, which a plain literal would lose before the call.
    const Case cases[] = {
        { "only the first 256 key bytes count", longKey + "tail that is never used", longKey },
        { "a one-byte key fills the key block", "z", std::string(256, 'z') },
        { "the key ends at its first zero byte", std::string("Key\0ignored", 11), "Key" },
        { "key bytes count as unsigned", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9\xC3\xA9t\xC3\xA9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XQRC4::dataWithRC4(plain, c.key), XQRC4::dataWithRC4(plain, c.sameAs));
    }
    // The 256th key byte does count (over a long enough stream to show it).
    const std::vector<uint8_t> zeros(4096, 0);
    // With 255 bytes the key repeats from its start, so the last place in the block holds 'a'
    // instead of 'v'. That changes only the final step of the key setup, so short outputs could
    // still agree.
    EXPECT_NE(XQRC4::dataWithRC4(zeros, longKey), XQRC4::dataWithRC4(zeros, longKey.substr(0, 255)));
}

TEST(XQRC4Test, EmptyAndMissingInput)
{
    // Empty input is a valid message with an empty result, unlike std::nullopt below, which gives
    // no result.
    auto empty = XQRC4::dataWithRC4(std::vector<uint8_t> {}, "Key");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto emptyText = XQRC4::RC4(std::vector<uint8_t> {}, "Key");
    ASSERT_TRUE(emptyText);
    EXPECT_EQ(*emptyText, "");

    EXPECT_FALSE(XQRC4::dataWithRC4(std::nullopt, "Key"));
    EXPECT_FALSE(XQRC4::RC4(std::nullopt, "Key"));
    // No key: no result rather than an undefined key block.
    EXPECT_FALSE(XQRC4::dataWithRC4(bytes("abc"), ""));
    // The length 4 keeps the leading zero byte in the view; the key ends there, so it counts as
    // empty.
    EXPECT_FALSE(XQRC4::RC4(bytes("abc"), std::string_view("\0abc", 4)));
}

TEST(XQRC4Test, TextFormDecodesUTF8)
{
    const std::string text = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C"; // "héllo 世界"
    auto enciphered = XQRC4::dataWithRC4(bytes(text), "framework-key");
    ASSERT_TRUE(enciphered);
    EXPECT_EQ(XQRC4::RC4(*enciphered, "framework-key"), text);

    // Output bytes that are not UTF-8 give no text.
    for (const auto& invalid : { fromHex("fffe"), fromHex("c0af"), fromHex("eda080"), fromHex("e4b8") }) {
        SCOPED_TRACE(toHex(invalid));
        // Enciphering first makes RC4 decipher to exactly these bytes: one never used in UTF-8, an
        // overlong form, a surrogate and a cut-off sequence.
        auto cipher = XQRC4::dataWithRC4(invalid, "Key");
        EXPECT_FALSE(XQRC4::RC4(*cipher, "Key"));
    }
}

} // namespace
