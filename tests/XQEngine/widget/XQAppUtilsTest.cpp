/*
 * Checks JSON conversion in both directions, a key-value store shared by the whole process, colour
 * parsing, and how a block reaches the main thread. The first three call static functions and
 * compare their answers directly. The last runs one block from the main thread and one from a
 * worker, and needs the main run loop turned by hand before the second can be seen to run. Values
 * put in the store stay there after a test ends, so its keys carry a "test." prefix.
 */
#include "XQEngine/widget/XQAppUtils.h"

#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using base::Value;

namespace {

TEST(XQAppUtils, JSONClassMethods)
{
    Value dict = { { "a", "x\u2028" } };
    EXPECT_EQ(XQAppUtils::JSONToString(dict), "{\"a\":\"x\u2028\"}");
    EXPECT_EQ(XQAppUtils::JSONToEscapedString(dict), R"("{\"a\":\"x\\u2028\"}")");
    EXPECT_EQ(XQAppUtils::JSONToData(Value::array()), (std::vector<uint8_t> { '[', ']' }));
    // Only an array or an object converts. The string "[1]" is refused although its text would
    // parse as an array.
    for (const Value& scalar : { Value("[1]"), Value(1), Value(nullptr) }) {
        EXPECT_FALSE(XQAppUtils::JSONToString(scalar));
        EXPECT_FALSE(XQAppUtils::JSONToEscapedString(scalar));
        EXPECT_FALSE(XQAppUtils::JSONToData(scalar));
    }

    // Text is parsed leniently: what follows the first complete value is dropped. A value that is
    // already an array is not text and gives nothing.
    EXPECT_EQ(XQAppUtils::stringToJSON(Value("[1] trailing")), Value::array({ 1 }));
    EXPECT_FALSE(XQAppUtils::stringToJSON(Value::array({ 1 })));

    auto data = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    EXPECT_EQ(XQAppUtils::dataToJSON(data(R"({"k":[true]})")), Value({ { "k", Value::array({ true }) } }));
    // Bytes are decoded strictly: no retry, and a top-level value must be a container.
    EXPECT_FALSE(XQAppUtils::dataToJSON(data("[1] trailing")));
    EXPECT_FALSE(XQAppUtils::dataToJSON(data("12")));
    // The byte 0xFF cannot occur in UTF-8.
    EXPECT_FALSE(XQAppUtils::dataToJSON(data("\xFF")));

    EXPECT_EQ(XQAppUtils::getDefaultParams(), Value::object());
}

TEST(XQAppUtils, GlobalValues)
{
    EXPECT_TRUE(XQAppUtils::globalValueForKey("test.missing").isNone());

    XQAppUtils::setGlobalValue(Value { { "n", 1 } }, "test.value");
    // An empty XQValue neither replaces nor removes what is stored: the object set on the line
    // before is still found below.
    XQAppUtils::setGlobalValue(XQValue(), "test.value");
    XQValue found = XQAppUtils::globalValueForKey("test.value");
    const Value* stored = found.value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, Value({ { "n", 1 } }));

    // JSON null, unlike the empty XQValue, counts as a value and replaces the old one.
    XQAppUtils::setGlobalValue(Value(nullptr), "test.value");
    ASSERT_TRUE(XQAppUtils::globalValueForKey("test.value").isValue());
    EXPECT_TRUE(XQAppUtils::globalValueForKey("test.value").value()->is_null());

    auto object = std::make_shared<XQObject>();
    XQAppUtils::setGlobalValue(object, "test.object");
    // Pointers are compared, so the store must hand back the same object and not a copy.
    EXPECT_EQ(XQAppUtils::globalValueForKey("test.object").object(), object);
}

TEST(XQAppUtils, ColourForwarders)
{
    bool custom = false;
    EXPECT_TRUE(XQAppUtils::isValidColor("labelColor", custom));
    EXPECT_TRUE(custom);
    EXPECT_TRUE(XQAppUtils::isValidColor("#fff"));
    EXPECT_FALSE(XQAppUtils::isValidColor("images/bg.png"));
    EXPECT_EQ(XQAppUtils::colorFromNSString("red"), ui::Color(1, 0, 0));
}

TEST(XQRunOnMainThread, RunsAtOnceOnTheMainThreadAndQueuesFromOthers)
{
    ASSERT_TRUE(base::isMainThread());
    bool ran = false;
    XQRunOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> ranFromWorker = false;
    std::atomic<bool> onMain = false;
    std::thread worker([&] {
        XQRunOnMainThread([&] {
            // Set before ranFromWorker, so once the wait below sees that flag, onMain already
            // holds its answer.
            onMain = base::isMainThread();
            ranFromWorker = true;
        });
    });
    worker.join();
    // The worker has finished, but the main loop has not turned since, so the block must still be
    // waiting. If it ran on the worker, this would fail.
    EXPECT_FALSE(ranFromWorker);
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return ranFromWorker.load(); }, 5));
    EXPECT_TRUE(onMain);
}

} // namespace
