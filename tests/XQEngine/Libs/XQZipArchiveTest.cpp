#include "XQEngine/Libs/XQZipArchive.h"
#include "platform/base/FileUtils.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using base::FileUtils::exists;
using base::FileUtils::readText;

struct Entry {
    std::string name; // raw bytes as stored; a trailing "/" makes a directory entry
    std::string content;
    zip_uint16_t encryption = ZIP_EM_NONE;
    bool stored = false; // no compression, so that the test can find and damage the bytes
};

// Writes an archive with libzip; names that are not valid UTF-8 are stored without the UTF-8 flag.
void makeArchive(const std::string& path, const std::vector<Entry>& entries, const char* password = nullptr)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_GUESS);
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.encryption != ZIP_EM_NONE) {
            ASSERT_EQ(zip_file_set_encryption(
                          archive, static_cast<zip_uint64_t>(index), entry.encryption, password),
                0)
                << zip_strerror(archive);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class Recorder : public XQZipArchiveDelegate {
public:
    std::optional<std::string> fixFileName(const std::string& name) override
    {
        if (name == "rename-me.txt")
            return std::string("renamed.txt");
        return std::nullopt;
    }
    void didUnzipFile(const std::string& path) override { written.push_back(path); }
    std::vector<std::string> written;
};

class ZipArchiveTest : public testing::Test {
protected:
    std::string archivePath() const { return m_directory.file("archive.zip"); }
    std::string out(std::string_view relative = {}) const
    {
        return base::FileUtils::joinPath(m_directory.file("out"), relative);
    }
    xqtest::TemporaryDirectory m_directory;
};

TEST_F(ZipArchiveTest, WritesFoldersFilesAndTellsTheDelegateOfFilesOnly)
{
    makeArchive(archivePath(),
        { { "a/", "" }, { "a/b.txt", "bee" }, { "c\\d.txt", "dee" }, { "rename-me.txt", "new name" } });
    Recorder recorder;
    ASSERT_TRUE(XQZipArchive::unzipFile(archivePath(), out(), &recorder));

    EXPECT_TRUE(base::FileUtils::isDirectory(out("a")));
    EXPECT_EQ(readText(out("a/b.txt")), "bee");
    EXPECT_EQ(readText(out("c/d.txt")), "dee"); // backslash between folder and file
    EXPECT_EQ(readText(out("renamed.txt")), "new name");
    EXPECT_FALSE(exists(out("rename-me.txt")));
    std::vector<std::string> expected { out("a/b.txt"), out("c/d.txt"), out("renamed.txt") };
    EXPECT_EQ(recorder.written, expected);
}

TEST_F(ZipArchiveTest, ReplacesAnExistingFile)
{
    ASSERT_TRUE(base::FileUtils::createDirectory(out()));
    ASSERT_TRUE(base::FileUtils::writeAtomically(out("f.txt"), std::string_view("an older and longer text")));
    makeArchive(archivePath(), { { "f.txt", "new" } });
    ASSERT_TRUE(XQZipArchive::unzipFile(archivePath(), out()));
    EXPECT_EQ(readText(out("f.txt")), "new");
}

TEST_F(ZipArchiveTest, DecodesNamesByTheirFlag)
{
    // "中文.txt" in GB18030, stored without the UTF-8 flag, and "日本.txt" flagged UTF-8.
    const std::string gbName = "\xD6\xD0\xCE\xC4.txt";
    makeArchive(archivePath(), { { gbName, "gb" }, { "日本.txt", "utf8" } });
    ASSERT_TRUE(XQZipArchive::unzipFile(archivePath(), out()));
    EXPECT_EQ(readText(out("中文.txt")), "gb");
    EXPECT_EQ(readText(out("日本.txt")), "utf8");
}

TEST_F(ZipArchiveTest, KeepsEveryEntryInsideTheDestination)
{
    std::filesystem::create_directories(out());
    std::filesystem::create_directories(m_directory.file("elsewhere"));
    std::filesystem::create_symlink(m_directory.file("elsewhere"), out("link"));
    makeArchive(archivePath(),
        { { "../evil", "x" }, { "a/../../evil2", "x" }, { "/abs/evil3", "x" }, { "link/evil4", "x" },
            { "a/../fine.txt", "fine" } });
    Recorder recorder;
    ASSERT_TRUE(XQZipArchive::unzipFile(archivePath(), out(), &recorder));

    EXPECT_FALSE(exists(m_directory.file("evil")));
    EXPECT_FALSE(exists(m_directory.file("evil2")));
    EXPECT_FALSE(exists(out("abs/evil3")));
    EXPECT_FALSE(exists("/abs/evil3"));
    EXPECT_FALSE(exists(m_directory.file("elsewhere/evil4")));
    EXPECT_EQ(readText(out("fine.txt")), "fine");
    EXPECT_EQ(recorder.written, std::vector<std::string> { out("fine.txt") });
}

TEST_F(ZipArchiveTest, PasswordsOpenEncryptedEntries)
{
    std::vector<zip_uint16_t> methods { ZIP_EM_AES_128, ZIP_EM_AES_256 };
    if (zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1))
        methods.push_back(ZIP_EM_TRAD_PKWARE);
    struct Case {
        std::optional<std::string> password;
        bool opens;
    };
    const std::vector<Case> cases {
        { "s3cret", true }, { "wrong", false }, { std::nullopt, false }, { "", false },
        { "s3cr\xC3\xA9t", false }, // not ASCII: passed as none
    };
    for (auto method : methods) {
        makeArchive(archivePath(), { { "plain.txt", "open" }, { "secret.txt", "hidden", method } }, "s3cret");
        for (const auto& test : cases) {
            SCOPED_TRACE(
                "method " + std::to_string(method) + ", password " + test.password.value_or("(none)"));
            std::filesystem::remove_all(out());
            EXPECT_EQ(XQZipArchive::unzipFile(archivePath(), test.password, out(), nullptr), test.opens);
            EXPECT_EQ(readText(out("secret.txt")),
                test.opens ? std::optional<std::string>("hidden") : std::nullopt);
        }
    }
}

TEST_F(ZipArchiveTest, AReadErrorRemovesThePartialFileAndFails)
{
    const std::string content(20000, 'Q');
    makeArchive(archivePath(), { { "first.txt", "ok" }, { "broken.bin", content, ZIP_EM_NONE, true } });
    // Damage one stored byte: the entry's check sum no longer matches when its end is read.
    std::string bytes;
    {
        std::ifstream in(archivePath(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t at = bytes.find(content.substr(0, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 10000] = 'R';
    {
        std::ofstream outFile(archivePath(), std::ios::binary | std::ios::trunc);
        outFile << bytes;
    }

    Recorder recorder;
    EXPECT_FALSE(XQZipArchive::unzipFile(archivePath(), out(), &recorder));
    EXPECT_EQ(readText(out("first.txt")), "ok");
    EXPECT_FALSE(exists(out("broken.bin")));
    EXPECT_EQ(recorder.written, std::vector<std::string> { out("first.txt") });
}

TEST_F(ZipArchiveTest, ArchivesThatCannotBeWalkedFail)
{
    EXPECT_FALSE(XQZipArchive::unzipFile(m_directory.file("missing.zip"), out()));
    ASSERT_TRUE(base::FileUtils::writeAtomically(archivePath(), std::string_view("not a zip archive")));
    EXPECT_FALSE(XQZipArchive::unzipFile(archivePath(), out()));
    makeArchive(archivePath(), {});
    // libzip writes no file for an archive without entries.
    if (exists(archivePath())) {
        EXPECT_FALSE(XQZipArchive::unzipFile(archivePath(), out()));
    }
}

} // namespace
