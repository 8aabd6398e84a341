// The shared URL cache of the stand-alone start: installed by the launch with its capacities at
// the platform's default disk path, it answers a fresh GET a second time without the network,
// stays within its capacities and keeps its files for the next start.

#include "tests/XQEngine/app/startup/StartupTestSupport.h"

#include "XQEngine/app/XQSharedURLCache.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "platform/net/URLSession.h"
#include "tests/support/HttpTestServer.h"

#include <glib.h>

#include <chrono>
#include <memory>
#include <string>

namespace startuptest {
namespace {

    // A session delegate that gathers the body of the one task it runs.
    class StartupCacheLoader : public net::URLSessionDelegate {
    public:
        void didReceiveData(net::URLSession&, net::DataTask&, std::span<const uint8_t> data) override
        {
            body.append(data.begin(), data.end());
        }
        void didComplete(net::URLSession&, net::DataTask&, const std::optional<net::URLError>&) override
        {
            completed = true;
        }
        std::string body;
        bool completed = false;
    };

    // The body of a GET through a session that uses the shared cache, as a native load would.
    // The session paces its reads on the run loop, whose clock the wait moves on.
    std::string startupLoadThroughSharedCache(xqtest::ManualClock& clock, const std::string& url)
    {
        net::URLSessionConfiguration configuration;
        configuration.urlCache = XQSharedURLCache::sharedURLCache();
        auto loader = std::make_shared<StartupCacheLoader>();
        auto session = net::URLSession::sessionWithConfiguration(configuration, loader);
        auto task = session->dataTaskWithRequest(net::URLRequest(url));
        task->resume();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!loader->completed && std::chrono::steady_clock::now() < limit) {
            clock.advance(0.01);
            g_main_context_iteration(nullptr, FALSE);
        }
        EXPECT_TRUE(loader->completed) << url;
        session->invalidateAndCancel();
        return loader->body;
    }

    TEST_F(StartupTest, TheLaunchInstallsTheSharedURLCacheWithItsCapacities)
    {
        writeMainWidget();
        ASSERT_TRUE(start());
        auto cache = XQSharedURLCache::sharedURLCache();
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->memoryCapacity(), 4'000'000u);
        EXPECT_EQ(cache->diskCapacity(), 10'000'000u);
        EXPECT_EQ(cache->diskPath(),
            base::FileUtils::joinPath(
                base::Sandbox::current().cachesPath(), base::Bundle::main().bundleIdentifier()));
        EXPECT_TRUE(base::FileUtils::isDirectory(cache->diskPath()));

        // A fresh answer is loaded once; the second load is answered from the cache.
        xqtest::HttpTestServer server;
        auto fresh = xqtest::HttpTestServer::Response::text(200, "fresh body");
        fresh.headers.set("Cache-Control", "max-age=600");
        server.serve("/fresh", fresh);
        EXPECT_EQ(startupLoadThroughSharedCache(m_clock, server.url("/fresh")), "fresh body");
        EXPECT_EQ(startupLoadThroughSharedCache(m_clock, server.url("/fresh")), "fresh body");
        EXPECT_EQ(server.requestCount("/fresh"), 1u);
        EXPECT_GT(cache->currentDiskUsage(), 0u);

        // 180 answers of 60 kB (10.8 MB) leave both stores within their capacities, the latest
        // kept and the first gone; an answer bigger than a twentieth of the disk is kept in
        // neither store.
        constexpr int count = 180;
        auto bigBody = [](int index) { return std::string(60'000, char('a' + index % 26)); };
        for (int index = 0; index < count; ++index) {
            auto big = xqtest::HttpTestServer::Response::text(200, bigBody(index));
            big.headers.set("Cache-Control", "max-age=600");
            server.serve("/big" + std::to_string(index), big);
            ASSERT_EQ(
                startupLoadThroughSharedCache(m_clock, server.url("/big" + std::to_string(index))).size(),
                60'000u);
        }
        EXPECT_LE(cache->currentMemoryUsage(), cache->memoryCapacity());
        EXPECT_GT(cache->currentMemoryUsage(), cache->memoryCapacity() / 2);
        EXPECT_LE(cache->currentDiskUsage(), cache->diskCapacity());
        EXPECT_GT(cache->currentDiskUsage(), cache->diskCapacity() / 2);
        const std::string last = "/big" + std::to_string(count - 1);
        EXPECT_EQ(startupLoadThroughSharedCache(m_clock, server.url(last)), bigBody(count - 1));
        EXPECT_EQ(server.requestCount(last), 1u);
        startupLoadThroughSharedCache(m_clock, server.url("/big0"));
        EXPECT_EQ(server.requestCount("/big0"), 2u);
        auto huge = xqtest::HttpTestServer::Response::text(200, std::string(600'000, 'h'));
        huge.headers.set("Cache-Control", "max-age=600");
        server.serve("/huge", huge);
        startupLoadThroughSharedCache(m_clock, server.url("/huge"));
        startupLoadThroughSharedCache(m_clock, server.url("/huge"));
        EXPECT_EQ(server.requestCount("/huge"), 2u);

        // The next start of the process finds the files and answers from them.
        uint64_t kept = cache->currentDiskUsage();
        TearDown();
        SetUp();
        writeMainWidget();
        ASSERT_TRUE(start());
        auto next = XQSharedURLCache::sharedURLCache();
        ASSERT_TRUE(next);
        ASSERT_NE(next, cache);
        EXPECT_EQ(next->currentDiskUsage(), kept);
        EXPECT_EQ(next->currentMemoryUsage(), 0u);
        EXPECT_EQ(startupLoadThroughSharedCache(m_clock, server.url(last)), bigBody(count - 1));
        EXPECT_EQ(server.requestCount(last), 1u);
    }

} // namespace
} // namespace startuptest
