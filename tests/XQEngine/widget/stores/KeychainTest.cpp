/*
 * Checks the keychain through XQKeychain's text calls and, one layer down, through KeychainStore's
 * byte call. The fixture holds a KeychainScope, so a test starts with an empty store in a
 * directory of its own and can look at the files there: machine.key and one file per item under
 * items. Values go in by service and account and are read back by the same pair; some tests
 * inspect, swap or alter the files between write and read. The order of steps within a test
 * matters, because later steps build on the items that earlier ones left.
 */
#include "XQEngine/widget/XQKeychain.h"
#include "platform/base/FileUtils.h"
#include "platform/security/KeychainStore.h"
#include "tests/XQEngine/widget/stores/KeychainScope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class KeychainTest : public testing::Test {
protected:
    xqtest::KeychainScope m_keychain;
};

TEST_F(KeychainTest, StoresReplacesAndDeletesByServiceAndAccount)
{
    EXPECT_TRUE(XQKeychain::setPassword("first", "com.xq.app", "UUID"));
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.app", "UUID"), "first");
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.app", "accessToken"), std::nullopt);
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.other", "UUID"), std::nullopt);

    // Setting a pair that already has a value must overwrite its item file; a second file under
    // items would mean the old value was still lying there.
    EXPECT_TRUE(XQKeychain::setPassword("second", "com.xq.app", "UUID"));
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.app", "UUID"), "second");
    auto items = base::FileUtils::listDirectory(m_keychain.path() + "/items");
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1u); // one item remains

    EXPECT_TRUE(XQKeychain::deletePasswordForService("com.xq.app", "UUID"));
    // The first delete took the item away, so repeating it finds nothing and reports false.
    EXPECT_FALSE(XQKeychain::deletePasswordForService("com.xq.app", "UUID"));
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.app", "UUID"), std::nullopt);
}

TEST_F(KeychainTest, MissingArgumentsEmptyTextsAndBrokenTextsReadAsNone)
{
    struct Case {
        const char* name;
        std::string_view service;
        std::string_view account;
    };
    for (const auto& test : std::vector<Case> { { "no service", "", "a" }, { "no account", "s", "" } }) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(XQKeychain::setPassword("v", test.service, test.account));
        EXPECT_EQ(XQKeychain::passwordForService(test.service, test.account), std::nullopt);
        EXPECT_FALSE(XQKeychain::deletePasswordForService(test.service, test.account));
    }

    EXPECT_TRUE(XQKeychain::setPassword("", "s", "empty")); // an item without data
    EXPECT_EQ(XQKeychain::passwordForService("s", "empty"), std::nullopt);
    // These two bytes cannot occur in UTF-8. The write succeeds, but reading them back as text
    // gives none instead of a broken string.
    EXPECT_TRUE(XQKeychain::setPassword("\xFF\xFE", "s", "bytes"));
    EXPECT_EQ(XQKeychain::passwordForService("s", "bytes"), std::nullopt);

    // Without an account the query leaves that entry out altogether; it does not carry a null one.
    EXPECT_EQ(XQKeychain::queryForService("s", std::nullopt),
        (base::Value { { "class", "genericPassword" }, { "service", "s" } }));
}

TEST_F(KeychainTest, ValuesAreEncipheredUnderAPrivateMachineKey)
{
    const std::string secret = "token-1234567890";
    ASSERT_TRUE(security::KeychainStore::add("svc", "acct",
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(secret.data()), secret.size())));

    struct stat info;
    ASSERT_EQ(::stat((m_keychain.path() + "/machine.key").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries; what remains must be read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(m_keychain.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    auto items = base::FileUtils::listDirectory(m_keychain.path() + "/items");
    ASSERT_TRUE(items && items->size() == 1);
    std::string itemPath = m_keychain.path() + "/items/" + items->front();
    ASSERT_EQ(::stat(itemPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto stored = base::FileUtils::readText(itemPath);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(secret), std::string::npos);
    EXPECT_EQ(stored->find("svc"), std::string::npos);

    // A second add of the same pair is refused, as the platform's keychain refuses it.
    EXPECT_FALSE(security::KeychainStore::add("svc", "acct", {}));

    // A damaged item, or one moved under another pair's name, does not decipher.
    ASSERT_TRUE(XQKeychain::setPassword("other", "svc", "other"));
    auto both = base::FileUtils::listDirectory(m_keychain.path() + "/items");
    ASSERT_TRUE(both && both->size() == 2);
    // Directory order is not relied on: of the two names, the one that is not the first item's
    // belongs to the new pair.
    std::string otherPath
        = m_keychain.path() + "/items/" + (both->front() == items->front() ? both->back() : both->front());
    ASSERT_TRUE(base::FileUtils::removeRecursively(otherPath));
    ASSERT_TRUE(base::FileUtils::copy(itemPath, otherPath));
    // The copied file is intact and was made with the same key, so what makes it unreadable is the
    // pair it is now filed under.
    EXPECT_EQ(XQKeychain::passwordForService("svc", "other"), std::nullopt);
    EXPECT_EQ(XQKeychain::passwordForService("svc", "acct"), secret);

    std::string damaged = *stored;
    // Flipping the lowest bit is sure to change the byte and keeps the file's length, so the read
    // has to notice the content itself.
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    ASSERT_TRUE(base::FileUtils::writeAtomically(itemPath, std::string_view(damaged)));
    EXPECT_EQ(XQKeychain::passwordForService("svc", "acct"), std::nullopt);
}

TEST_F(KeychainTest, TheKeyIsKeptAcrossUses)
{
    ASSERT_TRUE(XQKeychain::setPassword("kept", "svc", "acct"));
    auto key = base::FileUtils::readBytes(m_keychain.path() + "/machine.key");
    ASSERT_TRUE(XQKeychain::setPassword("kept again", "svc", "acct2"));
    // A new key at the second write would leave the first item undecipherable, which the last
    // check would show.
    EXPECT_EQ(base::FileUtils::readBytes(m_keychain.path() + "/machine.key"), key);
    EXPECT_EQ(XQKeychain::passwordForService("svc", "acct"), "kept");
}

} // namespace
