// The audio streaming module on real GStreamer playback of generated tones (audio to fakesink):
// the open answer, seeking, state events, looping on the module's own stream only, the progress
// timer on the manual clock, queries, and dispose.

#include "modules/media/audiostreamer/audioStreamer.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/media/MediaPlayer.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using moduletest::call;
using moduletest::MediaTestPage;
using moduletest::Reply;

// Generated once into the build tree.
std::string mediaFile(const std::string& name)
{
    // The suite setup passes toneFixture "streamer-long.wav" and "streamer-short.wav", so `name`
    // here is "long.wav" or "short.wav". The prefix keeps the two spellings on the same file, and
    // changing one side alone breaks the copies.
    return std::string(XQ_BINARY_DIR) + "/tests/media-fixtures/streamer-" + name;
}

// Each test gets its own sandbox, widget, recording page and one ready streamer, while the two
// tones are made once for the suite. Tests call the module by selector and read what it sent from
// the page by callback id. Streamers made through make() are disposed when the test ends.
class AudioStreamerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        // Ten buffers of 800 samples at 8 kHz make one second, so 120 means 1200 buffers. The
        // durations, seek limits and percentages expected below all rest on this length.
        ASSERT_FALSE(moduletest::toneFixture("streamer-long.wav", 120).empty());
        ASSERT_FALSE(moduletest::toneFixture("streamer-short.wav", 1).empty());
    }
    AudioStreamerTest()
    {
        // The order matters: the widget lives under the sandbox's root, the page is built on the
        // widget, and make() hands the page to the streamer.
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = MediaTestPage::create(m_widget);
        m_streamer = make(m_page);
        // Streams play from the widget's "fs://" folder: the build tree lies outside its areas.
        base::FileUtils::createDirectory(XQPathResolver::filePathInXQFS(widgetId));
        for (const char* name : { "long.wav", "short.wav" })
            base::FileUtils::copy(mediaFile(name), sandboxFile(name));
    }
    static constexpr const char* widgetId = "A0000000000031";
    static std::string sandboxFile(const std::string& name)
    {
        return XQPathResolver::filePathInXQFS(widgetId) + "/" + name;
    }
    // Runs before the members are destroyed, so the page and sandbox still exist while the
    // streamers close. A test may have disposed its streamer already, so dispose() has to accept a
    // second call.
    ~AudioStreamerTest() override
    {
        for (auto& streamer : m_made)
            streamer->dispose();
    }
    // Creates the module by class name through the runtime and binds it to the page. The copy kept
    // in m_made lets the destructor dispose streamers that a test made for itself.
    std::shared_ptr<audioStreamer> make(const std::shared_ptr<MediaTestPage>& page)
    {
        auto streamer = std::dynamic_pointer_cast<audioStreamer>(XQRuntime::createInstance("audioStreamer"));
        streamer->initWithXQWebView(page);
        m_made.push_back(streamer);
        return streamer;
    }
    // Calls with the callback id and answers the first reply to it.
    std::optional<Reply> ask(audioStreamer& streamer, const std::string& selector, int64_t cbId,
        base::Value param = base::Value::object())
    {
        // The id must be new within the test: the page keeps all replies and waitFor returns the
        // first for the id, so a reused one would give the old answer at once.
        param["cbId"] = cbId;
        call(streamer, selector, std::move(param));
        return m_page->waitFor(cbId);
    }
    // getCurrentTime's answer as a number (-1 without one).
    double currentMilliseconds(audioStreamer& streamer)
    {
        auto reply = ask(streamer, "getCurrentTime:", m_nextQuery++);
        // The module answers milliseconds as text. Without a stream the text is "nan", which
        // parses to a NaN that fails every >= check, so a polling test keeps waiting.
        return reply && reply->ret ? std::stod(reply->ret->at("current").get<std::string>()) : -1.0;
    }
    // What the page has received for the id so far, oldest first, without waiting. A reply with no
    // result becomes an empty value, so the count still matches the replies.
    std::vector<base::Value> states(int64_t cbId)
    {
        std::vector<base::Value> found;
        for (const Reply& reply : m_page->repliesFor(cbId))
            found.push_back(reply.ret.value_or(base::Value()));
        return found;
    }

    // Declared first and so destroyed last, after the widget, page and streamers that use its
    // folder.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<MediaTestPage> m_page;
    std::shared_ptr<audioStreamer> m_streamer;
    std::vector<std::shared_ptr<audioStreamer>> m_made;
    // Starts far above the ids written out in the tests, so repeated position polls never collide
    // with them.
    int64_t m_nextQuery = 10000;
};

TEST_F(AudioStreamerTest, OpenAnswersTheDurationAndSeeksWithinIt)
{
    // Registered before the open, since "prepare" is sent during it and would otherwise be missed.
    call(*m_streamer, "addEventListener:", { { "cbId", 9 } });
    auto opened = ask(*m_streamer, "openPlayer:", 1, { { "path", "file://" + sandboxFile("long.wav") } });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->ret, (base::Value { { "status", true }, { "duration", "120" } }));
    EXPECT_FALSE(opened->final);
    EXPECT_EQ(opened->err, std::nullopt);
    ASSERT_TRUE(m_page->waitFor(9, 2));
    EXPECT_EQ(states(9),
        (std::vector<base::Value> {
            { { "state", "prepare" } }, { { "state", "buffering" }, { "BufferingTime", "120" } } }));

    // Pairs of asked and expected seconds. The upper limit is one second short of the duration,
    // 120 - 1 = 119; negative times become 0 and fractions are cut, 12.7 to 12.
    const std::pair<double, double> seeks[] = { { 300, 119 }, { -4, 0 }, { 12.7, 12 } };
    for (auto [asked, expected] : seeks) {
        call(*m_streamer, "seekToTime:", { { "time", asked } });
        EXPECT_EQ(m_streamer->lastSeekTime(), expected) << asked;
    }
    call(*m_streamer, "seekToTime:", { { "time", 300 } });
    // lastSeekTime only shows what was requested, so this polls the real position: second 119 is
    // 119000 ms, with 100 ms allowed below it.
    EXPECT_TRUE(xqtest::waitFor([&] { return currentMilliseconds(*m_streamer) >= 118900; }))
        << "the player moved to second 119";
    EXPECT_EQ(ask(*m_streamer, "getBufferingRatio:", 300)->ret, (base::Value { { "ratio", "100" } }));
}

TEST_F(AudioStreamerTest, OpenFailuresAnswerStatusFalse)
{
    std::string outside = mediaFile("short.wav");
    // The second and third paths name an existing tone, so they fail for where it lies and not for
    // being absent. Two steps up from /var/tmp is the root, which makes the third the same file as
    // the second.
    const std::string paths[] = { "fs://missing.wav", "file://" + outside, "/var/tmp/../.." + outside, "" };
    int64_t cbId = 1;
    for (const std::string& path : paths) {
        auto reply = ask(*m_streamer, "openPlayer:", cbId++, { { "path", path } });
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->ret, (base::Value { { "status", false } })) << path;
        // A failed open ends the callback, while a successful one keeps it.
        EXPECT_TRUE(reply->final) << path;
        EXPECT_EQ(reply->err, std::nullopt) << path;
    }
}

TEST_F(AudioStreamerTest, QueriesWithoutAStreamAndTheAudioSession)
{
    EXPECT_EQ(ask(*m_streamer, "getCurrentTime:", 1)->ret, (base::Value { { "current", "nan" } }));
    EXPECT_EQ(ask(*m_streamer, "getBufferingRatio:", 2)->ret, (base::Value { { "ratio", "0" } }));
    call(*m_streamer, "setVolume:", { { "volume", 0.5 } });
    auto volume = ask(*m_streamer, "getVolume:", 3);
    EXPECT_EQ(volume->ret, (base::Value { { "volume", "0.5" } }));
    EXPECT_FALSE(volume->final);
    call(*m_streamer, "seekToTime:", { { "time", 5 } });
    EXPECT_EQ(m_streamer->lastSeekTime(), std::nullopt) << "no stream, no seek";

    // Pause and resume still tell the listener.
    call(*m_streamer, "addEventListener:", { { "cbId", 4 } });
    call(*m_streamer, "pause:", base::Value::object());
    call(*m_streamer, "resume:", base::Value::object());
    // Read without waiting: both events are sent within the calls themselves.
    EXPECT_EQ(states(4), (std::vector<base::Value> { { { "state", "pause" } }, { { "state", "resume" } } }));

    EXPECT_EQ(audioStreamer::audioSessionCategory(), "playback");
    call(*m_streamer, "onCall:", base::Value::object());
    EXPECT_EQ(audioStreamer::audioSessionCategory(), "playAndRecord");
    call(*m_streamer, "onNormal:", base::Value::object());
    EXPECT_EQ(audioStreamer::audioSessionCategory(), "playback");
    // The volume set above outlives this streamer, so full volume is put back for the tests that
    // follow.
    audioStreamer::setSystemVolume(1);
}

TEST_F(AudioStreamerTest, LoopRestartsOnlyItsOwnStream)
{
    // A: a long stream, looping, paused at second 50. B: a short stream played to its end.
    auto streamerB = make(m_page);
    // Both streamers answer to the same page, so A uses ids 1 and 10 and B uses 2 and 20 to keep
    // their events apart.
    call(*m_streamer, "addEventListener:", { { "cbId", 10 } });
    ASSERT_TRUE(ask(*m_streamer, "openPlayer:", 1, { { "path", "file://" + sandboxFile("long.wav") } }));
    call(*m_streamer, "setLoop:", { { "loop", true } });
    call(*m_streamer, "pause:", base::Value::object());
    call(*m_streamer, "seekToTime:", { { "time", 50 } });

    call(*streamerB, "addEventListener:", { { "cbId", 20 } });
    ASSERT_TRUE(ask(*streamerB, "openPlayer:", 2, { { "path", "file://" + sandboxFile("short.wav") } }));
    call(*streamerB, "setLoop:", { { "loop", true } });
    // B ends, restarts from 0 and ends again: two "finished" events of its own.
    ASSERT_TRUE(xqtest::waitFor([&] {
        // Counted afresh on each poll, because states() returns the whole history each time.
        size_t finished = 0;
        for (const base::Value& state : states(20))
            finished += state == base::Value { { "state", "finished" } };
        return finished >= 2;
    }));
    call(*streamerB, "stop:", base::Value::object());
    for (const base::Value& state : states(10))
        EXPECT_NE(state, (base::Value { { "state", "finished" } })) << "A never ended";
    // A is paused at 50000 ms; a restart caused by B's end would put it near 0.
    EXPECT_GE(currentMilliseconds(*m_streamer), 49000) << "A was not restarted";
}

TEST_F(AudioStreamerTest, ProgressTimerTicksTwiceASecond)
{
    ASSERT_TRUE(ask(*m_streamer, "openPlayer:", 1, { { "path", "file://" + sandboxFile("long.wav") } }));
    call(*m_streamer, "pause:", base::Value::object());
    // Paused at second 60 of 120, the position holds still and each tick reports exactly 50.
    call(*m_streamer, "seekToTime:", { { "time", 60 } });
    ASSERT_TRUE(xqtest::waitFor([&] { return currentMilliseconds(*m_streamer) >= 59900; }));

    // In place before the listener is added, so that advance() drives the timer: one second gives
    // two ticks, half a second apart.
    xqtest::ManualClock clock;
    call(*m_streamer, "addProgressListener:", { { "cbId", 30 } });
    clock.advance(1.0);
    EXPECT_EQ(states(30), (std::vector<base::Value>(2, { { "progress", "50" } })));
    call(*m_streamer, "addProgressListener:", { { "cbId", 31 } });
    clock.advance(1.0);
    EXPECT_EQ(states(31).size(), 2u) << "the second listener replaced the first timer";
    EXPECT_EQ(states(30).size(), 2u);

    // Pause suspends the timer, resume fires it at once and goes on.
    call(*m_streamer, "pause:", base::Value::object());
    clock.advance(2.0);
    EXPECT_EQ(states(31).size(), 2u);
    call(*m_streamer, "pause:", base::Value::object());
    call(*m_streamer, "resume:", base::Value::object());
    // The clock has not moved since the resume, so the third answer is the immediate one.
    EXPECT_EQ(states(31).size(), 3u);
    call(*m_streamer, "pause:", base::Value::object());

    call(*m_streamer, "removeProgressListener:", { { "cbId", 32 } });
    EXPECT_EQ(states(32), (std::vector<base::Value> { { { "status", true } } }));
    EXPECT_FALSE(m_streamer->hasProgressTimer());
    // A timer that had survived removal would fire at once here, raising the count above 3.
    call(*m_streamer, "resume:", base::Value::object());
    call(*m_streamer, "pause:", base::Value::object());
    clock.advance(2.0);
    EXPECT_EQ(states(31).size(), 3u) << "no timer after removal";
}

TEST_F(AudioStreamerTest, DisposeClosesTheStreamStopsTheTimerAndForgetsTheListener)
{
    call(*m_streamer, "addEventListener:", { { "cbId", 7 } });
    ASSERT_TRUE(ask(*m_streamer, "openPlayer:", 1, { { "path", "file://" + sandboxFile("long.wav") } }));
    call(*m_streamer, "addProgressListener:", { { "cbId", 8 } });
    ASSERT_TRUE(m_streamer->hasStream());
    ASSERT_TRUE(m_streamer->hasProgressTimer());
    m_streamer->dispose();
    EXPECT_FALSE(m_streamer->hasStream());
    EXPECT_FALSE(m_streamer->hasProgressTimer());
    // Only the event listener's callback is released; the ids of the open (1) and the progress
    // listener (8) are not in the list.
    EXPECT_EQ(m_page->deleted(), (std::vector<int64_t> { 7 }));
}

} // namespace
