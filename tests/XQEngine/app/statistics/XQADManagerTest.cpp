// The launch advert store with a loopback image server: what is stored, which images are cached,
// and an advert delivered this way counting down on the launch screen and raising its click.

#include "XQEngine/app/XQADManager.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/app/XQAdViewController.h"
#include "XQEngine/app/XQLaunchViewController.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/base/Limits.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/app/launch/LaunchTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"

namespace {

using xqtest::HttpTestServer;

// The advert manager is shared by the whole process, so the store is cleared before and after each
// test; otherwise an advert left by one test would show up in the next.
class XQADManagerTest : public launchtest::LaunchTest {
protected:
    XQADManagerTest()
    {
        XQADManager::sharedManager()->clearAd();
        launchtest::writeImage(scope.root() + "/advert.png", 40, 60, 1, 0, 1);
        auto bytes = base::FileUtils::readBytes(scope.root() + "/advert.png");
        HttpTestServer::Response image;
        // A failed read serves an empty body, since dereferencing the empty optional would be
        // undefined.
        image.body = bytes ? *bytes : std::vector<uint8_t> {};
        image.headers.add("Content-Type", "image/png");
        server.serve("/advert.png", image);
        server.serve("/missing.png", HttpTestServer::Response::text(404, "not found"));
    }
    ~XQADManagerTest() override { XQADManager::sharedManager()->clearAd(); }

    // A download counts as finished whether it brought an image or an error page, so a true result
    // says nothing about the cache. Call it after setAd and after a getAds that starts a fetch,
    // before looking at files or request counts.
    bool waitForDownloads()
    {
        return xqtest::waitFor([] { return XQADManager::sharedManager()->pendingDownloads() == 0; });
    }

    HttpTestServer server;
};

TEST_F(XQADManagerTest, StoresOneAdvertAndCachesOnlyRealImages)
{
    auto manager = XQADManager::sharedManager();
    manager->setAd(base::Value("not a dictionary"));
    // A value that is not a dictionary is refused before it reaches the preference, so the key
    // stays null.
    EXPECT_TRUE(XQPreference::preference()->objectForKey(XQADManager::storeKey).is_null());

    // An error page is not cached, and the advert is not ready.
    manager->setAd({ { "img", server.url("/missing.png") }, { "extra", "word" } });
    ASSERT_TRUE(waitForDownloads());
    EXPECT_EQ(server.requestCount("/missing.png"), 1u);
    EXPECT_FALSE(base::FileUtils::exists(XQADManager::imagePathFor(server.url("/missing.png"))));
    // This call has two effects: it reports no advert, and it starts the second fetch that the
    // next wait and the count of 2 rely on.
    EXPECT_FALSE(manager->getAds());
    ASSERT_TRUE(waitForDownloads());
    EXPECT_EQ(server.requestCount("/missing.png"), 2u) << "every getAds fetches a missing image again";

    auto address = server.url("/advert.png");
    manager->setAd({ { "img", address }, { "extra", "word" }, { "more", 1 } });
    ASSERT_TRUE(waitForDownloads());
    auto path = XQADManager::imagePathFor(address);
    // The file name is the MD5 of the whole address, query included, so the same image with ?v=2
    // appended is cached under another name.
    EXPECT_EQ(path, XQADManager::imageFolder() + "/" + XQSecurityUtils::md5Value(address));
    EXPECT_TRUE(base::FileUtils::isFile(path));
    EXPECT_NE(XQADManager::imagePathFor(address + "?v=2"), path);
    auto adverts = manager->getAds();
    ASSERT_TRUE(adverts && adverts->size() == 1);
    EXPECT_EQ((*adverts)[0].filePath(), path);
    EXPECT_EQ((*adverts)[0].extra(), "word");
    EXPECT_EQ((*adverts)[0].interval(), 3) << "3 s when the advert names no interval";
    // The preference holds an array with one dictionary, and keys the advert itself does not use,
    // such as this one, are kept in it.
    EXPECT_EQ(XQPreference::preference()->objectForKey(XQADManager::storeKey)[0]["more"], 1);

    // A dictionary in place of the array is no advert; clearing twice is no error.
    XQPreference::preference()->setObject({ { "img", address } }, XQADManager::storeKey);
    // The image is still cached at this point, so it is the shape of the stored value alone that
    // makes getAds refuse it.
    EXPECT_FALSE(manager->getAds());
    manager->clearAd();
    manager->clearAd();
    // Clearing removes the image folder as a whole, not just the file of the current advert.
    EXPECT_FALSE(base::FileUtils::exists(XQADManager::imageFolder()));
}

TEST_F(XQADManagerTest, DeliveredAdvertCountsDownAndRaisesItsClick)
{
    // The launch screen takes its adverts from the shared store, so the real manager stands in for
    // the fixture's store until this scope ends.
    xqtest::SwapScope<std::shared_ptr<XQLaunchAdStore>> realStore(
        XQLaunchAdStore::setSharedStore, XQADManager::sharedManager(), store);
    setMainWidget();
    auto manager = XQADManager::sharedManager();
    manager->setAd({ { "img", server.url("/advert.png") }, { "extra", "word" }, { "interval", 2.5 } });
    // The image has to be cached before the launch view is built, because getAds hands out no
    // advert whose image is missing.
    ASSERT_TRUE(waitForDownloads());

    auto skipTitle
        = [](int seconds) { return std::to_string(seconds) + " " + engineLocalizedString("跳过"); };
    launch().initLaunchView();
    auto window = launchWindow();
    ASSERT_TRUE(window);
    auto controller = window->launchViewController();
    ASSERT_TRUE(controller && controller->currentAd());
    auto button = controller->skipButton();
    ASSERT_TRUE(button);
    // The title shows whole seconds rounded down: 2.5 s left reads 2, after one second 1.5 reads
    // 1, and after two 0.5 reads 0.
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(2));
    clock.advance(1);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(1));
    clock.advance(1);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(0));

    std::vector<base::Value> clicks;
    auto& centre = base::NotificationCenter::defaultCenter();
    auto observer = centre.addObserver(this, "kEventsLaunchviewClickedNotification",
        [&](const base::Notification& notification) { clicks.push_back(notification.userInfo()); });
    // Two of the 2.5 seconds have passed, so the advert is still up and can take the tap. The next
    // second carries the clock past its end, and the observer stays until then so that a click
    // raised late is still collected.
    ui::TouchScript(window).tap({ 100, 400 });
    clock.advance(1);
    centre.removeObserver(observer);
    ASSERT_EQ(clicks.size(), 1u);
    // The advert's extra text travels as the value of the click event.
    EXPECT_EQ(clicks[0], (base::Value { { "value", "word" } }));
    EXPECT_FALSE(launchWindow());
}

TEST_F(XQADManagerTest, AdvertPageKeepsTheStatusBarStyleWhileItShows)
{
    setMainWidget({ { "iOS7StatusBarAppearance", "false" } });
    auto& application = ui::Application::shared();
    // Starts from dark so that the page's switch to light, and the way back, can both be seen.
    application.setStatusBarStyle(ui::StatusBarStyle::DarkContent);
    auto page = XQAdViewController::windowContainerWithAttribute(
        { { "name", "ad" }, { "url", "https://example.org/ad" }, { "bgColor", "#fff" } });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name(), "ad");
    page->loadViewIfNeeded();
    // By the time its view is loaded the page has noted the application's style. Appearing sets
    // light content, and disappearing puts back the noted style, not a fixed default.
    EXPECT_EQ(page->statusBarStyle(), static_cast<int64_t>(ui::StatusBarStyle::DarkContent));
    page->viewWillAppear(false);
    EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::LightContent);
    page->viewWillDisappear(false);
    EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::DarkContent);
}

// The interval a stored advert names is seconds of at most a minute (a number outside that is
// clamped, anything else is the default 3 s), so an advert of 1e6 s (eleven days) leaves the
// launch screen within a minute.
TEST_F(XQADManagerTest, AdvertIntervalsAreAtMostAMinute)
{
    auto manager = XQADManager::sharedManager();
    // The large values lie beyond what narrower types hold: 1e39 is over the float range, 1e300
    // over every integer type, and 9.2e18 just under the signed 64-bit limit. They must be clamped
    // as doubles before any conversion. The text "1e19" is not read as a number and gives 3, while
    // -1 is a number and becomes 0.
    const std::vector<std::pair<base::Value, double>> intervals { { 1e300, 60 }, { 1e39, 60 }, { -1, 0 },
        { 0, 0 }, { 2.5, 2.5 }, { "1e19", 3 }, { base::Value(), 3 }, { 9.2e18, 60 }, { 1e6, 60 } };
    for (const auto& [interval, expected] : intervals) {
        SCOPED_TRACE(interval.dump());
        manager->setAd({ { "img", server.url("/advert.png") }, { "interval", interval } });
        ASSERT_TRUE(waitForDownloads());
        auto adverts = manager->getAds();
        ASSERT_TRUE(adverts && adverts->size() == 1);
        EXPECT_EQ((*adverts)[0].interval(), expected);
    }

    xqtest::SwapScope<std::shared_ptr<XQLaunchAdStore>> realStore(
        XQLaunchAdStore::setSharedStore, XQADManager::sharedManager(), store);
    setMainWidget();
    manager->setAd({ { "img", server.url("/advert.png") }, { "interval", 1e6 } });
    ASSERT_TRUE(waitForDownloads());
    launch().initLaunchView();
    ASSERT_TRUE(launchWindow());
    // The limit is in milliseconds and the clock is advanced in seconds. Two seconds beyond the
    // longest permitted duration are enough for the window to go, though the advert asked for 1e6.
    clock.advance(base::limits::maxDurationMilliseconds / 1000 + 2);
    EXPECT_FALSE(launchWindow());
}

} // namespace
