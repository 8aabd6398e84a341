/*
 * Checks XQPreference, a key-value store that answers from memory and writes its JSON file on a
 * background queue. Most tests create a store on a file in the sandbox, change it, let the
 * HeldQueue run dry and then compare the file with what the store should have written. Reading the
 * file before the queue is idle would race with the write, so m_writes.open() comes before each
 * such check where that queue is used. Further tests cover loading, enciphering, failed writes,
 * termination and the engine's shared store.
 */
#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using base::Value;

// A serial write queue that the test can hold shut, to see what happens while a write runs.
class HeldQueue {
public:
    // The future is taken from the promise here, which works because m_gate is declared, and so
    // constructed, before m_opened.
    HeldQueue()
        : queue(base::BackgroundQueue::create("preference-test"))
        , m_opened(m_gate.get_future().share())
    {
    }
    // Releases a hold that a failed assertion may have left shut, and waits for the remaining
    // writes.
    ~HeldQueue() { open(); }

    void hold()
    {
        // The task takes its own copy of the shared future, so it waits without touching this
        // object from the queue's thread.
        auto opened = m_opened;
        queue->async([opened] { opened.wait(); });
    }
    void open()
    {
        // A promise may be fulfilled once, and a second set_value would throw. The flag lets tests
        // call open() repeatedly, where later calls just wait for the queue. After the first call
        // hold() no longer blocks anything.
        if (!m_isOpen) {
            m_isOpen = true;
            m_gate.set_value();
        }
        queue->waitUntilIdle();
    }

    std::shared_ptr<base::BackgroundQueue> queue;

private:
    std::promise<void> m_gate;
    std::shared_future<void> m_opened;
    bool m_isOpen = false;
};

class PreferenceTest : public testing::Test {
protected:
    std::string path() const { return base::FileUtils::joinPath(m_sandbox.root(), "Documents/store.json"); }
    // Gives a null Value when there is no file, which differs from the empty object a store
    // without entries writes.
    Value fileContents(bool encrypt = false, std::string_view bundleId = "com.xq.tests") const
    {
        std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(path());
        if (!bytes)
            return Value();
        // RC4 is symmetric: applying it with the same key to the enciphered bytes gives the plain
        // ones.
        if (encrypt)
            bytes = XQRC4::dataWithRC4(std::move(bytes), XQPreference::cipherKey(bundleId));
        return base::parseJSON(std::string(bytes->begin(), bytes->end()));
    }

    xqtest::SandboxScope m_sandbox;
    // Declared after the sandbox and therefore destroyed first, so pending writes finish while
    // their folder still exists.
    HeldQueue m_writes;
};

TEST_F(PreferenceTest, ChangesDuringAWriteFoldIntoOneFurtherWrite)
{
    auto store = XQPreference::create(path(), false, m_writes.queue);
    m_writes.hold();
    store->setObject("1", "a"); // starts a write, which waits behind the hold
    store->setObject(2, "b");
    store->setObject(Value { { "n", 3 } }, "c");
    m_writes.open();

    // Three changes make two writes: the one started by "a", and a single further one for "b" and
    // "c", which arrived while the first was still waiting.
    EXPECT_EQ(store->writesCompleted(), 2u);
    EXPECT_EQ(fileContents(), (Value { { "a", "1" }, { "b", 2 }, { "c", { { "n", 3 } } } }));
}

TEST_F(PreferenceTest, EmptyKeysNullValuesAndAbsentKeysWriteNothing)
{
    auto store = XQPreference::create(path(), false, m_writes.queue);
    store->setObject(Value(), "a");
    store->setObject("v", "");
    store->removeObjectForKey("absent");
    m_writes.open();
    EXPECT_EQ(store->writesCompleted(), 0u);
    // Not even an empty file may appear for calls that change nothing.
    EXPECT_FALSE(base::FileUtils::exists(path()));
    EXPECT_TRUE(store->objectForKey("a").is_null());

    store->removeAllObjects(); // writes also when already empty
    m_writes.open();
    EXPECT_EQ(store->writesCompleted(), 1u);
    EXPECT_EQ(fileContents(), Value::object());
}

TEST_F(PreferenceTest, LoadsObjectsOnlyAndReadsBackWhatWasWritten)
{
    struct Case {
        const char* name;
        std::string file;
        Value expected;
    };
    const std::vector<Case> cases {
        { "object", R"({"k":"v","n":1})", Value { { "k", "v" }, { "n", 1 } } },
        { "array", R"(["k","v"])", Value::object() },
        { "garbage", "{not json", Value::object() },
        { "empty file", "", Value::object() },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(base::FileUtils::writeAtomically(path(), std::string_view(test.file)));
        auto store = XQPreference::create(path(), false, m_writes.queue);
        // For the three files that are not objects this loop has nothing to run over; the count of
        // keys below is what checks them.
        for (const auto& item : test.expected.items())
            EXPECT_EQ(store->objectForKey(item.key()), item.value());
        EXPECT_EQ(store->keys().size(), test.expected.size());
    }
}

TEST_F(PreferenceTest, EncipheredRoundTripNeedsTheSameKey)
{
    {
        auto store = XQPreference::create(path(), true, m_writes.queue);
        store->setObject("10.0.0.2", "ideIP");
        store->setObject(Value::array({ 1, 2 }), "XQADStoreKey");
        // The write must be done before the file is read back below; leaving the block drops the
        // test's hold on the store.
        m_writes.open();
    }
    auto raw = base::FileUtils::readText(path());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find("ideIP"), std::string::npos); // enciphered on disk
    EXPECT_EQ(fileContents(true), (Value { { "ideIP", "10.0.0.2" }, { "XQADStoreKey", { 1, 2 } } }));

    auto again = XQPreference::create(path(), true, m_writes.queue);
    EXPECT_EQ(again->objectForKey("ideIP"), "10.0.0.2");

    m_sandbox.setInfo(Value { { "CFBundleIdentifier", "com.xq.other" } }); // another key
    auto otherKey = XQPreference::create(path(), true, m_writes.queue);
    // Deciphering with the wrong key gives bytes that are no JSON object, so the store starts
    // empty, just as it does with a garbage file.
    EXPECT_TRUE(otherKey->keys().empty());
}

TEST_F(PreferenceTest, InfoReportsKeysAndFileSize)
{
    auto store = XQPreference::create(path(), false, m_writes.queue);
    // Before the first write there is no file, and the size is reported as 0.
    EXPECT_EQ(store->getInfo(),
        (Value { { "keys", Value::array() }, { "currentSize", 0 }, { "limitSize", 10240 } }));

    std::string file = R"({"key":"value"})";
    file.resize(1536, ' '); // trailing blanks: still the same JSON object
    ASSERT_TRUE(base::FileUtils::writeAtomically(path(), std::string_view(file)));
    // A new store is needed because the file was written behind the first one's back. Its 1536
    // bytes are reported as 1536 / 1024 = 1.5, so the size counts units of 1024 bytes and keeps
    // the fraction.
    auto sized = XQPreference::create(path(), false, m_writes.queue);
    Value info = sized->getInfo();
    EXPECT_EQ(info["keys"], Value::array({ "key" }));
    EXPECT_DOUBLE_EQ(info["currentSize"].get<double>(), 1.5);
}

TEST_F(PreferenceTest, AnInterruptedWriteLeavesThePreviousFile)
{
    auto store = XQPreference::create(path(), false, m_writes.queue);
    store->setObject("kept", "a");
    m_writes.open();
    // What a crash in the middle of the next write leaves: a partial temporary file beside it.
    std::string partial = base::FileUtils::joinPath(m_sandbox.root(), "Documents/.store.json.tmp-1-0");
    // The partial file uses the same key "a", so loading it by mistake would show as a value other
    // than "kept".
    ASSERT_TRUE(base::FileUtils::writeAtomically(partial, std::string_view(R"({"a":"half)")));

    auto reopened = XQPreference::create(path(), false, m_writes.queue);
    EXPECT_EQ(reopened->objectForKey("a"), "kept");
    // The leftover temporary file must not get in the way of the next write either.
    reopened->setObject("next", "b");
    m_writes.open();
    EXPECT_EQ(fileContents(), (Value { { "a", "kept" }, { "b", "next" } }));
}

TEST_F(PreferenceTest, AFailedWriteKeepsTheChangeForTheNextWrite)
{
    std::string folderPath = base::FileUtils::joinPath(m_sandbox.root(), "Documents/blocked");
    std::string blocked = base::FileUtils::joinPath(folderPath, "store.json");
    ASSERT_TRUE(base::FileUtils::createDirectory(blocked)); // a folder where the file should be
    auto store = XQPreference::create(blocked, false, m_writes.queue);
    store->setObject("first", "a");
    m_writes.open();
    // The write could not replace a folder with a file, yet the value stays readable from memory.
    EXPECT_EQ(store->objectForKey("a"), "first");

    ASSERT_TRUE(base::FileUtils::removeRecursively(blocked));
    // Only "b" is set now. The file must still receive both entries, because a write carries the
    // store's whole content and "a" was not dropped after the failure.
    store->setObject("second", "b");
    m_writes.open();
    auto written = base::FileUtils::readText(blocked);
    ASSERT_TRUE(written);
    EXPECT_EQ(base::parseJSON(*written), (Value { { "a", "first" }, { "b", "second" } }));
}

TEST_F(PreferenceTest, TerminationWaitsForTheLastWrite)
{
    auto store = XQPreference::create(path(), false); // the shared background queue
    store->setObject("v", "k");
    // There is no wait between this post and the read on purpose: the post itself may return only
    // once the pending write has reached the file.
    base::NotificationCenter::defaultCenter().post(ui::ApplicationWillTerminateNotification);
    EXPECT_EQ(fileContents(), (Value { { "k", "v" } }));
}

TEST_F(PreferenceTest, TheEngineStoreIsEnciphered)
{
    auto store = XQPreference::preference();
    EXPECT_TRUE(store->encrypt());
    EXPECT_TRUE(store->path().ends_with("/Documents/Tessaryn/SaveFile/preference"));
    // Repeated calls hand out the same instance, so its users share one set of values.
    EXPECT_EQ(XQPreference::preference(), store);
}

} // namespace
