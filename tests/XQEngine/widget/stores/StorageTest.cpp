/*
 * Checks where widgets keep their data: XQStorageManager, which hands out one XQPreference per
 * widget and domain, and XQGlobalData, which holds values in memory. StorageTest makes two widgets
 * in a sandboxed bundle and asks the shared manager for their stores, then compares the instances,
 * their paths and their files. Since that manager outlives a test, the fixture drops both widgets'
 * stores before and after each one. The global data test works mainly on an instance of its own
 * and needs no fixture.
 */
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQStorageManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "tests/XQEngine/widget/stores/MainWidgetScope.h"

#include <gtest/gtest.h>

namespace {

using base::Value;

class StorageTest : public testing::Test {
protected:
    StorageTest()
        : m_widget(m_scope.makeWidget("wgt/A1", "A1"))
        , m_other(m_scope.makeWidget("wgt/A2", "A2"))
    {
        // The stores are dropped at the start as well, so a store left by anything that ran
        // earlier in the process cannot point into an old sandbox.
        forgetStores();
    }
    ~StorageTest() override { forgetStores(); }
    // The manager lives for the process: no test sees another's stores.
    void forgetStores()
    {
        manager().dropStoresOfWidget("A1");
        manager().dropStoresOfWidget("A2");
    }
    XQStorageManager& manager() { return XQStorageManager::sharedManager(); }
    static Value fileOf(const std::shared_ptr<XQPreference>& store)
    {
        // Changes are written in the background, so the file is current only after this wait. A
        // store that was never written gives a null Value.
        store->waitUntilSynchronized();
        auto text = base::FileUtils::readText(store->path());
        return text ? base::parseJSON(*text) : Value();
    }

    // Has to stay ahead of the widgets: they are initialised through it, and members are built in
    // the order of declaration.
    xqtest::MainWidgetScope m_scope;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<XQWidget> m_other;
};

TEST_F(StorageTest, OneStorePerWidgetAndDomainInTheWidgetsFolder)
{
    ASSERT_TRUE(m_widget && m_other);
    auto local = manager().storageForWidget(m_widget);
    auto host = manager().storageForWidget(m_widget, "example.com");
    ASSERT_TRUE(local && host);
    EXPECT_NE(local, host);
    // Naming no domain and naming "local" must lead to the same store, or two stores would write
    // the same file.
    EXPECT_EQ(manager().storageForWidget(m_widget, "local"), local);
    EXPECT_EQ(manager().storageForWidget(m_widget, "example.com"), host);
    EXPECT_FALSE(local->encrypt());

    std::string folder = XQPathResolver::filePathInXQFS("A1");
    EXPECT_EQ(local->path(), folder + "/storage_A1_local.plist");
    EXPECT_EQ(host->path(), folder + "/storage_A1_example.com.plist");
    EXPECT_FALSE(base::FileUtils::exists(local->path())); // made by the first change
    EXPECT_TRUE(local->keys().empty());

    auto otherLocal = manager().storageForWidget(m_other);
    EXPECT_NE(otherLocal, local);
    EXPECT_NE(otherLocal->path(), local->path());

    local->setObject("v", "k");
    EXPECT_EQ(fileOf(local), (Value { { "k", "v" } }));
    // The change must not show in the same widget's other domain, nor in the other widget's store
    // of the same domain.
    EXPECT_TRUE(host->keys().empty());
    EXPECT_TRUE(otherLocal->objectForKey("k").is_null());
}

TEST_F(StorageTest, ClosingAWidgetDropsItsStoresButNotTheirFiles)
{
    auto store = manager().storageForWidget(m_widget);
    store->setObject(Value { { "n", 1 } }, "saved");
    // Makes sure the value is on disk before the close, as the reopened store can get it from
    // nowhere else.
    store->waitUntilSynchronized();
    auto otherStore = manager().storageForWidget(m_other);

    base::NotificationCenter::defaultCenter().post(
        XQStorageManager::widgetDidCloseNotification, nullptr, "A1");
    auto reopened = manager().storageForWidget(m_widget);
    // The test still holds the old store, so its address cannot be used again and a different
    // pointer does prove a new store.
    EXPECT_NE(reopened, store);
    EXPECT_EQ(reopened->objectForKey("saved"), (Value { { "n", 1 } }));
    EXPECT_EQ(manager().storageForWidget(m_other), otherStore); // another widget's stay

    // The widget's id may also come as the notification's object instead of its third argument;
    // both forms must drop the stores.
    base::NotificationCenter::defaultCenter().post(
        XQStorageManager::widgetDidCloseNotification, std::make_shared<std::string>("A1"));
    EXPECT_NE(manager().storageForWidget(m_widget), reopened);
}

TEST_F(StorageTest, RefusesWhatWouldLeaveTheWidgetsFolder)
{
    EXPECT_EQ(manager().storageForWidget(nullptr), nullptr);
    // The domain becomes part of the file name, so a slash in it would turn the name into a path.
    EXPECT_EQ(manager().storageForWidget(m_widget, "a/b"), nullptr);
    EXPECT_EQ(manager().storageForWidget(m_widget, "../../evil"), nullptr);
    // The widget itself loads with a blank in its id; it is the store that is refused, since the
    // id names both the folder and the file.
    auto badId = m_scope.makeWidget("wgt/bad", "A1 2");
    ASSERT_TRUE(badId);
    EXPECT_EQ(manager().storageForWidget(badId), nullptr);
    auto noId = m_scope.makeWidget("wgt/none", "");
    ASSERT_TRUE(noId);
    EXPECT_EQ(manager().storageForWidget(noId), nullptr);
}

// An object without content of its own, enough to check that the same instance comes back.
class Marker : public XQObject { };

TEST(GlobalDataTest, KeepsValuesAndObjectsAsGiven)
{
    XQGlobalData data;
    auto marker = std::make_shared<Marker>();
    data.setObject(XQValue(marker), "object");
    data.setObject(Value { { "a", 1 } }, "value");
    data.setObject(XQValue(), "value"); // nothing: the earlier value stays
    data.setObject(Value("ignored"), "");

    EXPECT_EQ(data.objectForKey("object").object<Marker>(), marker); // the very same object
    // Checked first because the next line dereferences it.
    ASSERT_TRUE(data.objectForKey("value").value());
    EXPECT_EQ(*data.objectForKey("value").value(), (Value { { "a", 1 } }));
    EXPECT_TRUE(data.objectForKey("missing").isNone());
    EXPECT_EQ(data.keys(), Value::array({ "object", "value" }));

    data.removeObjectForKey("object");
    // Removing an absent key is harmless and leaves the other entry alone.
    data.removeObjectForKey("missing");
    EXPECT_EQ(data.keys(), Value::array({ "value" }));
    data.removeAllObjects();
    EXPECT_TRUE(data.keys().empty());
    EXPECT_EQ(XQGlobalData::globalData(), XQGlobalData::globalData());
}

} // namespace
