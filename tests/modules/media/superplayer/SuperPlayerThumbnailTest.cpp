// Thumbnails of the player-kit module are read off the main thread: a source whose server holds
// its answer leaves the main loop (bridge calls, timers) running, many calls share the probe
// queue's few threads, every call is answered once when the server lets go, and a module gone
// first is answered nothing and crashes nothing.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/SuperPlayerView.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/media/MediaProbe.h"
#include "tests/modules/media/superplayer/SuperPlayerFixture.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/HttpTestServer.h"


namespace {

using superplayertest::Reply;

const base::Value saveFail { { "status", false }, { "msg", "save fail" } };

class SuperPlayerThumbnailTest : public superplayertest::SuperPlayerFixture {
protected:
    SuperPlayerThumbnailTest() { m_server.holdAnswers("/slow.avi"); }
    ~SuperPlayerThumbnailTest() override
    {
        m_server.releaseAnswers("/slow.avi");
        xqtest::waitFor([] { return media::MediaProbe::pending() == 0; });
    }
    // The module plays the held address: the player's own request waits at the server.
    void playSlowSource(moduletest::JsCaller& js)
    {
        js.quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 120 } } } });
        js.quiet("initPlayer");
        js.quiet("playWithUrl", { { "videoURL", m_server.url("/slow.avi") } });
    }

    xqtest::HttpTestServer m_server;
};

TEST_F(SuperPlayerThumbnailTest, AHeldSourceLeavesTheMainLoopRunningAndIsAnsweredOnceReleased)
{
    ASSERT_TRUE(m_server.isListening());
    playSlowSource(*m_js);
    ASSERT_TRUE(xqtest::waitFor([&] { return m_server.requestCount("/slow.avi") >= 1; }));
    size_t threadsBefore = xqtest::threadCount();

    // Many calls at once: they wait their turn on the probe queue instead of a thread each.
    constexpr size_t calls = 40;
    std::vector<int64_t> ids;
    for (size_t i = 0; i < calls; ++i)
        ids.push_back(m_js->call("getThumbnail", { { "time", 1 } }));
    EXPECT_EQ(media::MediaProbe::pending(), calls);
    // The probes reach the held server; the main loop that serves it keeps running.
    ASSERT_TRUE(xqtest::waitFor([&] { return m_server.requestCount("/slow.avi") >= 2; }));
    EXPECT_LT(xqtest::threadCount(), threadsBefore + 20) << "a bounded number of probe threads";

    // While they wait: another bridge call is answered, and a timer of the main loop fires.
    EXPECT_EQ(m_js->answer("getPlayerState").ret, (base::Value { { "state", "buffering" } }));
    bool fired = false;
    base::RunLoop::main().performAfter(0, [&] { fired = true; });
    ASSERT_TRUE(xqtest::waitFor([&] { return fired; }));
    for (int64_t id : ids)
        EXPECT_TRUE(replies(id).empty()) << "no answer before the server answers";
    EXPECT_GT(media::MediaProbe::pending(), 0u);

    // The server lets go (a 404): each call is answered once with the failure, its callback kept.
    m_server.releaseAnswers("/slow.avi");
    ASSERT_TRUE(xqtest::waitFor([] { return media::MediaProbe::pending() == 0; }));
    base::RunLoop::main().drain();
    for (int64_t id : ids) {
        std::vector<Reply> answers = replies(id);
        ASSERT_EQ(answers.size(), 1u) << id;
        EXPECT_EQ(answers[0].ret, saveFail);
        EXPECT_FALSE(answers[0].err);
        EXPECT_FALSE(answers[0].final);
    }
}

TEST_F(SuperPlayerThumbnailTest, AModuleGoneBeforeTheAnswerGetsNone)
{
    ASSERT_TRUE(m_server.isListening());
    auto module = makeModule();
    std::optional<moduletest::JsCaller> js;
    js.emplace(module, m_page);
    playSlowSource(*js);
    int64_t first = js->call("getThumbnail");
    int64_t second = js->call("getThumbnail", { { "time", 2 } });
    ASSERT_TRUE(xqtest::waitFor([&] { return m_server.requestCount("/slow.avi") >= 2; }));

    // The page closes: its module is disposed and released while the probes wait.
    std::weak_ptr<VLSuperPlayer> weak = module;
    module->dispose();
    js.reset();
    module.reset();
    base::RunLoop::main().drain();
    EXPECT_TRUE(weak.expired());

    m_server.releaseAnswers("/slow.avi");
    ASSERT_TRUE(xqtest::waitFor([] { return media::MediaProbe::pending() == 0; }));
    base::RunLoop::main().drain();
    EXPECT_TRUE(replies(first).empty());
    EXPECT_TRUE(replies(second).empty());
    auto written = base::FileUtils::listDirectory(VLSuperPlayer::thumbnailPath());
    EXPECT_TRUE(!written || written->empty()) << "nothing was written";

    // The fixture's own module still answers from the local clip.
    std::string folder = XQPathResolver::filePathInXQFS(superplayertest::widgetId);
    ASSERT_TRUE(base::FileUtils::createDirectory(folder));
    ASSERT_TRUE(base::FileUtils::copy(clipFile(), folder + "/clip.avi"));
    m_js->quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 120 } } } });
    m_js->quiet("initPlayer");
    m_js->quiet("playWithUrl", { { "videoURL", "fs://clip.avi" } });
    Reply thumbnail = m_js->answer("getThumbnail", { { "time", 0.5 } });
    ASSERT_TRUE(thumbnail.ret && thumbnail.ret->value("status", false)) << thumbnail.ret->dump();
    EXPECT_TRUE(base::FileUtils::isFile(thumbnail.ret->value("thumbnail", std::string())));
}

} // namespace
