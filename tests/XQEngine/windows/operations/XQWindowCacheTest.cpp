/*
 * Checks the static window cache, which files windows by widget id and then by window name. One
 * test follows ownership, replacement and removal through two widgets; the other feeds it empty
 * names, missing ids and nulls, which must neither store nor remove anything. Weak pointers show
 * when the cache holds the last reference.
 */
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class WindowCacheTest : public testing::Test {
protected:
    // Cleared on both sides of a test because the cache is shared by the whole process, other
    // suites included.
    WindowCacheTest() { XQWindowCache::cleanAllCachedWindow(); }
    ~WindowCacheTest() override { XQWindowCache::cleanAllCachedWindow(); }

    static std::shared_ptr<XQWebViewController> window(const std::string& name)
    {
        auto window = XQWebViewController::init();
        window->setCtrlName(name);
        return window;
    }

    // The folders come before the widgets, whose config.xml is written into them during member
    // initialisation.
    xqtest::TemporaryDirectory folderA, folderB, folderNoId;
    std::shared_ptr<XQWidget> widgetA = xqtest::makeWidget(folderA, "A0000000000091");
    std::shared_ptr<XQWidget> widgetB = xqtest::makeWidget(folderB, "A0000000000092");
    std::shared_ptr<XQWidget> noId = xqtest::makeWidget(folderNoId, "");
};

TEST_F(WindowCacheTest, KeepsWindowsStronglyByWidgetAndName)
{
    std::weak_ptr<XQWebViewController> kept;
    {
        auto first = window("w");
        // Once the block ends `first` is gone, so `kept` stays valid just as long as the cache
        // owns the window.
        kept = first;
        XQWindowCache::cacheWindow(first, widgetA);
    }
    ASSERT_FALSE(kept.expired());
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", widgetA), kept.lock());
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", widgetB), nullptr) << "another widget's windows are apart";

    auto second = window("w");
    XQWindowCache::cacheWindow(second, widgetA);
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", widgetA), second) << "same name replaces";
    // The replaced window had no other owner, so its end shows that the cache let go of it.
    EXPECT_TRUE(kept.expired());

    XQWindowCache::cacheWindow(window("w"), widgetB);
    XQWindowCache::cacheWindow(window("x"), widgetA);
    // The outer dictionary counts widgets, not windows: three windows are cached here (w and x of
    // one widget, w of the other) under two entries.
    EXPECT_EQ(XQWindowCache::windowCacheDict().size(), 2u);
    XQWindowCache::removeCachedWindow("w", widgetA);
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", widgetA), nullptr);
    EXPECT_NE(XQWindowCache::getCachedWindow("x", widgetA), nullptr);

    XQWindowCache::cleanCachedWindowForWidget(widgetA);
    EXPECT_EQ(XQWindowCache::getCachedWindow("x", widgetA), nullptr);
    EXPECT_NE(XQWindowCache::getCachedWindow("w", widgetB), nullptr);
    XQWindowCache::cleanAllCachedWindow();
    EXPECT_TRUE(XQWindowCache::windowCacheDict().empty());
}

TEST_F(WindowCacheTest, NoNameOrNoWidgetIdDoesNothing)
{
    // A widget must exist here, otherwise the no-id calls below would merely repeat the nullptr
    // ones.
    ASSERT_NE(noId, nullptr);
    ASSERT_TRUE(noId->widgetId().empty());
    XQWindowCache::cacheWindow(window(""), widgetA);
    XQWindowCache::cacheWindow(window("w"), noId);
    XQWindowCache::cacheWindow(window("w"), nullptr);
    XQWindowCache::cacheWindow(nullptr, widgetA);
    EXPECT_TRUE(XQWindowCache::windowCacheDict().empty());

    // One valid entry gives the faulty lookups and removals below something to hit by mistake; it
    // must still be there at the end.
    XQWindowCache::cacheWindow(window("w"), widgetA);
    EXPECT_EQ(XQWindowCache::getCachedWindow("", widgetA), nullptr);
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", noId), nullptr);
    EXPECT_EQ(XQWindowCache::getCachedWindow("w", nullptr), nullptr);
    XQWindowCache::removeCachedWindow("", widgetA);
    XQWindowCache::removeCachedWindow("w", nullptr);
    XQWindowCache::removeCachedWindow("missing", widgetA);
    XQWindowCache::cleanCachedWindowForWidget(nullptr);
    XQWindowCache::cleanCachedWindowForWidget(noId);
    EXPECT_NE(XQWindowCache::getCachedWindow("w", widgetA), nullptr);
}

} // namespace
