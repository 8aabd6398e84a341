/*
 * Checks XQAES against a published CBC vector, then by properties: ciphertext length, how keys and
 * IVs are fitted to 16 bytes, and which ciphertexts are refused. Encryption results are decrypted
 * again with the same key and IV where the round trip matters. Both calls return an optional,
 * which is empty on failure.
 */
#include "XQEngine/Libs/XQAES.h"
#include "tests/XQEngine/Libs/CipherTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ciphertest;

// Exactly 16 bytes each, so neither is padded or cut.
const std::string key16 = "0123456789abcdef";
const std::string iv16 = "fedcba9876543210";

TEST(XQAESTest, NistCbcVectorFirstBlock)
{
    // SP 800-38A F.2.1, CBC-AES128.Encrypt, block 1; PKCS#7 adds one block of padding.
    const std::string key = binary(fromHex("2b7e151628aed2a6abf7158809cf4f3c"));
    const std::string iv = binary(fromHex("000102030405060708090a0b0c0d0e0f"));
    const auto plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    auto cipher = XQAES::encryptAESData(plain, key, iv);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 32u);
    // The first 32 hex digits are the 16 bytes of block 1; the padding block after it is not part
    // of the vector.
    EXPECT_EQ(toHex(*cipher).substr(0, 32), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(XQAES::decryptAESData(*cipher, key, iv), plain);
}

TEST(XQAESTest, CiphertextIsWholeBlocksOneToSixteenBytesLonger)
{
    struct Case {
        size_t plain;
        size_t cipher;
    };
    // Padding is added even to whole blocks: 16 bytes grow to 32, while 1000 bytes need 8 more to
    // reach 63 blocks, 1008.
    const Case cases[] = { { 0, 16 }, { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 1000, 1008 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        std::vector<uint8_t> plain(c.plain, 0x5A);
        auto cipher = XQAES::encryptAESData(plain, key16, iv16);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), c.cipher);
        EXPECT_EQ(XQAES::decryptAESData(*cipher, key16, iv16), plain);
    }
}

TEST(XQAESTest, KeyAndIvArePaddedWithZeroBytesOrCutTo16)
{
    const auto plain = bytes("statistics report body");
    auto encrypt
        = [&](std::string_view key, std::string_view iv) { return XQAES::encryptAESData(plain, key, iv); };

    EXPECT_EQ(encrypt("0123456789", iv16), encrypt(std::string("0123456789") + std::string(6, '\0'), iv16));
    EXPECT_NE(encrypt("0123456789", iv16), encrypt("0123456789abcdef", iv16));
    EXPECT_EQ(encrypt(key16 + "ignored", iv16), encrypt(key16, iv16));
    EXPECT_EQ(encrypt(key16, "short"), encrypt(key16, std::string("short") + std::string(11, '\0')));
}

TEST(XQAESTest, BadCiphertextGivesNone)
{
    // The 16-byte message enciphers to 32 bytes, so dropping one leaves 31, which is no whole
    // number of blocks.
    auto cipher = *XQAES::encryptAESData(bytes("sixteen byte msg"), key16, iv16);
    EXPECT_FALSE(XQAES::decryptAESData(std::vector<uint8_t>(cipher.begin(), cipher.end() - 1), key16, iv16));
    EXPECT_FALSE(XQAES::decryptAESData({}, key16, iv16));
    EXPECT_FALSE(XQAES::decryptAESData(cipher, "another key 0000", iv16)); // padding wrong after deciphering
}

} // namespace
