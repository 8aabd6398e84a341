#include "XQEngine/Libs/XQSecurityUtils.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(XQSecurityUtilsTest, TextDigestsMatchPublishedValues)
{
    struct Case {
        std::string (*digest)(std::string_view);
        const char* input;
        const char* hex;
    };
    const Case cases[] = {
        { XQSecurityUtils::md5Value, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { XQSecurityUtils::md5Value, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { XQSecurityUtils::sha1Value, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { XQSecurityUtils::sha1Value, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { XQSecurityUtils::sha256Value, "",
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { XQSecurityUtils::sha256Value, "abc",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        // Every UTF-8 byte: the euro sign is three.
        { XQSecurityUtils::sha256Value, "\xE2\x82\xAC",
            "c4cc90ed3d26f12d4b08a75140970a7904035c31cbb4515a83f19b9003c00d1d" },
        { XQSecurityUtils::md5Value, "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C",
            "43bc99102ce99a607b562e210927ab2c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.digest(c.input), c.hex);
    }
}

TEST(XQSecurityUtilsTest, FileMd5ReadsTheWholeFileInPieces)
{
    xqtest::TemporaryDirectory directory;
    // 10,000 bytes: pieces of 4096, 4096 and 1808.
    std::string content;
    for (int k = 0; k < 10000; ++k)
        content.push_back(static_cast<char>(k % 251));
    const std::string path = directory.file("ten-thousand.bin");
    std::ofstream(path, std::ios::binary) << content;

    EXPECT_EQ(XQSecurityUtils::fileMd5Value(path), "bbf1c77538f97ceeb1e03126edaa3594");
    EXPECT_EQ(XQSecurityUtils::fileMd5Value(path), XQSecurityUtils::md5Value(content));

    const std::string empty = directory.file("empty");
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_EQ(XQSecurityUtils::fileMd5Value(empty), "d41d8cd98f00b204e9800998ecf8427e");

    EXPECT_EQ(XQSecurityUtils::fileMd5Value(directory.file("missing")), std::nullopt);
}

} // namespace
