/*
 * Tests preferences that live in memory and in one JSON file, named after the bundle identifier,
 * below the current sandbox root. Changes mostly go in through the shared instance; separately
 * built UserDefaults objects or the raw file then show what was really stored. An instance keeps
 * the values it loaded until it synchronizes, yet it turns to another file as soon as the sandbox
 * changes. Registered defaults form a second layer that is read after the stored values and stays
 * in memory.
 */
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using base::UserDefaults;
using base::Value;
namespace files = base::FileUtils;

namespace {

// Gives each test a sandbox of its own, so the shared instance starts without stored values
// although it outlives the tests.
class UserDefaultsTest : public testing::Test {
protected:
    // Members are initialized in declaration order, so the sandbox is already current when the
    // shared instance is fetched on the next line. Swapping the two could let that instance see
    // the sandbox from outside the test.
    xqtest::SandboxScope sandbox { "com.xq.defaults" };
    UserDefaults& defaults = UserDefaults::standard();

    // Builds the expected path by hand instead of asking UserDefaults::filePath(), so that the two
    // can be compared.
    std::string preferencesFile() const
    {
        return sandbox.root() + "/Library/Preferences/com.xq.defaults.json";
    }
};

TEST_F(UserDefaultsTest, ValuesPersistAndAFreshInstanceReadsThem)
{
    EXPECT_EQ(UserDefaults::filePath(), preferencesFile());
    defaults.setString("E3B0C442-98FC-1C14-9AFB-F4C8996FB924", "XQUUID");
    defaults.setBool(true, "XQDidAgreePrivacyPolicy");
    defaults.setInteger(-12, "count");
    defaults.setDouble(31.25, "latitude");
    defaults.setObject(Value { { "nested", Value::array({ 1, "two" }) } }, "object");
    defaults.setString("gone", "removed");
    defaults.removeObjectForKey("removed");
    EXPECT_TRUE(defaults.synchronize());

    UserDefaults fresh;
    EXPECT_EQ(fresh.stringForKey("XQUUID"), "E3B0C442-98FC-1C14-9AFB-F4C8996FB924");
    EXPECT_TRUE(fresh.boolForKey("XQDidAgreePrivacyPolicy"));
    EXPECT_EQ(fresh.integerForKey("count"), -12);
    EXPECT_DOUBLE_EQ(fresh.doubleForKey("latitude"), 31.25);
    EXPECT_EQ(fresh.objectForKey("object"), (Value { { "nested", Value::array({ 1, "two" }) } }));
    EXPECT_TRUE(fresh.objectForKey("removed").is_null());
    // Six keys were set and one was removed, which leaves five. A removed key must vanish rather
    // than stay behind as a null entry.
    EXPECT_EQ(fresh.dictionaryRepresentation().size(), 5u);

    // Written without synchronize(): every change reaches the file at once.
    defaults.setInteger(3, "count");
    UserDefaults another;
    EXPECT_EQ(another.integerForKey("count"), 3);
    // synchronize() of the first fresh instance reads the other's change.
    EXPECT_EQ(fresh.integerForKey("count"), -12);
    fresh.synchronize();
    EXPECT_EQ(fresh.integerForKey("count"), 3);
}

TEST_F(UserDefaultsTest, AtomicWritesLeaveOnlyTheFile)
{
    // Each setter rewrites the file, so twenty rounds would reveal a temporary file left beside
    // it: the directory listing must hold one name.
    for (int i = 0; i < 20; ++i)
        defaults.setInteger(i, "key" + std::to_string(i));
    auto entries = files::listDirectory(sandbox.root() + "/Library/Preferences");
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, std::vector<std::string> { "com.xq.defaults.json" });
    auto stored = base::parseJSON(files::readText(preferencesFile()).value_or(""));
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.size(), 20u);
    EXPECT_EQ(stored["key19"], 19);
}

TEST_F(UserDefaultsTest, ACorruptFileReadsAsEmptyAndIsReplacedOnTheNextWrite)
{
    // A truncated object, two valid documents that are not objects, and binary bytes. The last one
    // passes its length, since a string built from the bare literal would stop at the leading NUL
    // and be empty.
    const std::vector<std::string> corruptFiles
        = { "{\"truncated\": ", "[1, 2]", "\"text\"", std::string("\0\xff\xfe", 3) };
    for (const auto& corrupt : corruptFiles) {
        SCOPED_TRACE(corrupt);
        // The corrupt text is written directly rather than through a setter, so the test provides
        // the directory itself.
        ASSERT_TRUE(files::createDirectory(sandbox.root() + "/Library/Preferences"));
        ASSERT_TRUE(files::writeAtomically(preferencesFile(), corrupt));
        UserDefaults fresh;
        EXPECT_TRUE(fresh.objectForKey("truncated").is_null());
        EXPECT_EQ(fresh.dictionaryRepresentation(), Value::object());
        // The write starts from the empty set that was read, so the file afterwards holds this key
        // alone and nothing of the corrupt text.
        fresh.setString("ok", "after");
        EXPECT_EQ(
            base::parseJSON(files::readText(preferencesFile()).value_or("")), (Value { { "after", "ok" } }));
    }
}

TEST_F(UserDefaultsTest, TheRegistrationDomainIsConsultedLastAndNeverWritten)
{
    defaults.registerDefaults(Value { { "UserAgent", "Mozilla/5.0 test" }, { "count", 1 } });
    defaults.registerDefaults(Value { { "count", 2 } }); // merged over the earlier registration
    defaults.registerDefaults(Value::array({ 1 })); // not an object: ignored
    EXPECT_EQ(defaults.stringForKey("UserAgent"), "Mozilla/5.0 test");
    EXPECT_EQ(defaults.integerForKey("count"), 2);

    defaults.setInteger(9, "count");
    EXPECT_EQ(defaults.integerForKey("count"), 9);
    // The representation merges both layers with the stored one on top: count is 9 here, not the
    // registered 2.
    EXPECT_EQ(
        defaults.dictionaryRepresentation(), (Value { { "UserAgent", "Mozilla/5.0 test" }, { "count", 9 } }));
    // Removing the stored 9 uncovers the registered 2 again; removal does not reach the
    // registration.
    defaults.removeObjectForKey("count");
    EXPECT_EQ(defaults.integerForKey("count"), 2);

    UserDefaults fresh;
    EXPECT_TRUE(fresh.objectForKey("UserAgent").is_null()) << "registered values stay in memory";
    EXPECT_EQ(files::readText(preferencesFile()).value_or("").find("UserAgent"), std::string::npos);
}

TEST_F(UserDefaultsTest, FollowsTheSandboxWhenItChanges)
{
    defaults.setString("outer", "where");
    {
        // The identifier is the same and the root differs, so a value missing here proves that the
        // root alone selects the file. When the scope ends the outer root is current again, and
        // "outer" must come back untouched by the write in between.
        xqtest::SandboxScope inner { "com.xq.defaults" };
        EXPECT_TRUE(defaults.objectForKey("where").is_null());
        defaults.setString("inner", "where");
        EXPECT_TRUE(files::exists(inner.root() + "/Library/Preferences/com.xq.defaults.json"));
    }
    EXPECT_EQ(defaults.stringForKey("where"), "outer");
    {
        // Now the identifier differs as well, and the file name follows it.
        xqtest::SandboxScope otherBundle { "com.xq.other" };
        EXPECT_EQ(UserDefaults::filePath(), otherBundle.root() + "/Library/Preferences/com.xq.other.json");
        EXPECT_TRUE(defaults.objectForKey("where").is_null());
    }
}

TEST_F(UserDefaultsTest, TypedGettersConvertLikeThePlatform)
{
    struct Case {
        Value stored;
        std::optional<std::string> text;
        bool flag;
        int64_t integer;
        double number;
    };
    // Text converts by its leading number: "12.7" gives the integer 12, " 0042" gives 42 with its
    // text unchanged, and "YES" gives 0 although its flag is true. Numbers are true unless zero
    // and lose their fraction as integers, so 3.9 gives 3, while 1e30 exceeds the range and is
    // held at INT64_MAX. Null, arrays and objects answer like a key that is not set.
    const std::vector<Case> cases = {
        { Value(), std::nullopt, false, 0, 0 },
        { "12.7", "12.7", true, 12, 12.7 },
        { " 0042", " 0042", true, 42, 42 },
        { "YES", "YES", true, 0, 0 },
        { "true", "true", true, 0, 0 },
        { "no", "no", false, 0, 0 },
        { "0", "0", false, 0, 0 },
        { true, "1", true, 1, 1 },
        { false, "0", false, 0, 0 },
        { 0, "0", false, 0, 0 },
        { -5, "-5", true, -5, -5 },
        { 3.9, "3.9", true, 3, 3.9 },
        { 1e30, "1e+30", true, INT64_MAX, 1e30 },
        { Value::array({ 1 }), std::nullopt, false, 0, 0 },
        { Value::object(), std::nullopt, false, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // The same key is overwritten in each round, so a null row also has to hide whatever was
        // stored before it.
        defaults.setObject(c.stored, "value");
        EXPECT_EQ(defaults.stringForKey("value"), c.text);
        EXPECT_EQ(defaults.boolForKey("value"), c.flag);
        EXPECT_EQ(defaults.integerForKey("value"), c.integer);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("value"), c.number);
    }
}

} // namespace
