/*
 * Plays a short AVI clip and a WAVE tone, generated once for the suite, and checks what the player
 * and the duration and frame readers answer. The player tests set their handlers, open an item and
 * then turn the main run loop until a handler has fired, because opening and playing only start
 * the work. Two table tests need no playback and put texts through the address parser that decides
 * which sources may be opened. The remaining tests read durations and stills, either blocking the
 * caller or through the probe queue, whose answers come back on the main loop.
 */
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaAddress.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaProbe.h"
#include "tests/platform/media/MediaClips.h"
#include "tests/support/TemporaryDirectory.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <cmath>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using media::MediaInfo;
using media::MediaPlayer;

// Generous limits: reached only when something is wrong, never by a slow machine.
constexpr double limit = 60;

// The clip and the tone are made once for the suite.
class MediaPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the first player is made, so that sound goes to GStreamer's fakesink and the
        // tests need no sound device. The final 1 overrides a value already in the environment.
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        // Owned by hand through a static pointer, so the directory lasts from the suite's set-up
        // to its tear-down. clip() and tone() go through this pointer and may be called only
        // between the two.
        s_dir = new xqtest::TemporaryDirectory();
        // Three seconds at 25 frames each make 75 frames of 160 x 120. The tone is 8000 samples,
        // written as ten buffers of 800. The durations and sizes expected further down follow from
        // these.
        ASSERT_TRUE(mediatest::makeTestClip(clip(), 3));
        ASSERT_TRUE(mediatest::makeToneWave(tone(), 1));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string clip() { return s_dir->file("clip.avi"); }
    static std::string tone() { return s_dir->file("tone.wav"); }

    // Handlers are called from the main loop, so a condition that waits for one can only come true
    // while this turns it. False means that the limit passed first.
    bool runUntil(const std::function<bool()>& condition)
    {
        return base::RunLoop::main().runUntil(condition, limit);
    }

    static xqtest::TemporaryDirectory* s_dir;
};

xqtest::TemporaryDirectory* MediaPlayerTest::s_dir = nullptr;

TEST_F(MediaPlayerTest, ClipPlaysToItsEndIntoTheVideoView)
{
    MediaPlayer player;
    auto view = ui::ImageView::create();
    player.setVideoView(view);
    // Counters and not flags, so that a ready or end event sent twice would be noticed.
    int ready = 0, frames = 0, ends = 0;
    std::string error;
    player.setReadyHandler([&] { ++ready; });
    player.setFrameHandler([&](const std::shared_ptr<ui::Image>& image) {
        ++frames;
        EXPECT_EQ(image->pixelWidth(), 160);
    });
    player.setEndHandler([&] { ++ends; });
    player.setErrorHandler([&](const std::string& message) { error = message; });
    ASSERT_TRUE(player.open(clip()));
    // Opening returns before the item is loaded: the state is Loading until the main loop turns.
    EXPECT_EQ(player.state(), MediaPlayer::State::Loading);
    player.play();
    // Stops on an error too, so that a broken playback fails at once with its message in the next
    // check instead of after the full limit.
    ASSERT_TRUE(runUntil([&] { return ends > 0 || !error.empty(); })) << "no end event";
    EXPECT_EQ(error, "");
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ready, 1);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(player.state(), MediaPlayer::State::Ended);
    EXPECT_NEAR(player.duration(), 3.0, 0.1);
    EXPECT_NEAR(player.position(), 3.0, 0.1);
    EXPECT_EQ(player.videoSize(), (ui::Size { 160, 120 }));
    // The view keeps the last picture after the end of the clip.
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelHeight(), 120);
    // The pattern's first bar is opaque white-ish, not an empty bitmap.
    EXPECT_EQ(view->image()->pixel(2, 2).a, 255);
}

TEST_F(MediaPlayerTest, PausedItemSeeksAndReportsPosition)
{
    MediaPlayer player;
    bool ready = false;
    player.setReadyHandler([&] { ready = true; });
    ASSERT_TRUE(player.open(clip()));
    ASSERT_TRUE(runUntil([&] { return ready; }));
    // Nothing has called play, so a loaded item rests in Paused, ready to be moved or started.
    EXPECT_EQ(player.state(), MediaPlayer::State::Paused);
    EXPECT_NEAR(player.duration(), 3.0, 0.1);
    // Not a number is no position, and leaves the item where it was.
    EXPECT_FALSE(player.seek(std::nan("")));
    // True only says that the seek was accepted. The position follows later, so the test turns the
    // loop until it passes 1.9 and then checks that it did not overshoot.
    EXPECT_TRUE(player.seek(2.0));
    ASSERT_TRUE(runUntil([&] { return player.position() > 1.9; }));
    EXPECT_LT(player.position(), 2.1);
    // Played from there, the item ends.
    bool ended = false;
    // A handler may also be set after the item is open; it is in place before play, which is what
    // leads to the end.
    player.setEndHandler([&] { ended = true; });
    player.play();
    EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
    ASSERT_TRUE(runUntil([&] { return ended; }));
}

TEST_F(MediaPlayerTest, TheVideoSizeIsKnownWhenReady)
{
    // A size of its own, so that nothing but this clip's stream can give it.
    std::string wide = s_dir->file("wide.avi");
    ASSERT_TRUE(mediatest::makeTestClip(wide, 1, 320, 176));
    // The tone has no picture, so its expected size is the empty one.
    const std::pair<std::string, ui::Size> items[] = { { wide, { 320, 176 } }, { tone(), {} } };
    for (const auto& [item, expected] : items) {
        MediaPlayer player;
        int frames = 0;
        std::optional<ui::Size> sizeWhenReady;
        player.setFrameHandler([&](const std::shared_ptr<ui::Image>&) { ++frames; });
        // The size is copied inside the handler, so the check is about the moment of the ready
        // event and not about some later time. The optional stays unset until then and so serves
        // as the signal to wait for.
        player.setReadyHandler([&] { sizeWhenReady = player.videoSize(); });
        ASSERT_TRUE(player.open(item));
        ASSERT_TRUE(runUntil([&] { return sizeWhenReady.has_value(); })) << item;
        EXPECT_EQ(*sizeWhenReady, expected) << item;
        EXPECT_EQ(frames, 0) << "paused: no frame played yet";
        // Opening another item forgets the size of the one before.
        ASSERT_TRUE(player.open(tone()));
        // Checked before the loop turns again: open itself must drop the old size, not the loading
        // that follows it.
        EXPECT_EQ(player.videoSize(), ui::Size()) << item;
    }
}

TEST_F(MediaPlayerTest, SoundPlaysToItsEndThroughTheConfiguredSink)
{
    // The name comes from the XQ_AUDIO_SINK variable set for the suite.
    EXPECT_EQ(MediaPlayer::audioSinkName(), "fakesink");
    MediaPlayer player;
    bool ended = false;
    int frames = 0;
    player.setEndHandler([&] { ended = true; });
    player.setFrameHandler([&](const std::shared_ptr<ui::Image>&) { ++frames; });
    ASSERT_TRUE(player.open(tone()));
    player.play();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    // Sound alone reaches its end without a single frame event, and the video size stays empty.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(player.videoSize(), ui::Size());
}

TEST_F(MediaPlayerTest, UnplayableItemsAnswerAnError)
{
    std::string garbage = s_dir->file("garbage.mp4");
    {
        // The file exists and can be read but holds plain text under a movie's name, which sets it
        // apart from the missing file: one fails on opening, the other on its content.
        FILE* file = fopen(garbage.c_str(), "wb");
        fputs("this is not a movie", file);
        fclose(file);
    }
    for (const std::string& item : { s_dir->file("missing.avi"), garbage }) {
        SCOPED_TRACE(item);
        MediaPlayer player;
        std::string error;
        bool ended = false;
        player.setErrorHandler([&](const std::string& message) { error = message; });
        player.setEndHandler([&] { ended = true; });
        // Open accepts both items, since each is a well-formed path. That they cannot be played is
        // found out later and told through the error handler.
        ASSERT_TRUE(player.open(item));
        player.play();
        ASSERT_TRUE(runUntil([&] { return !error.empty(); }));
        EXPECT_FALSE(ended);
        EXPECT_EQ(player.state(), MediaPlayer::State::Failed);
        // A failed item accepts no seek, and its end handler must not have run either: a failure
        // is not an end.
        EXPECT_FALSE(player.seek(1));
    }
}

TEST_F(MediaPlayerTest, StoppedOrDestroyedPlayersCallNoHandler)
{
    bool called = false;
    {
        MediaPlayer player;
        player.setReadyHandler([&] { called = true; });
        player.setEndHandler([&] { called = true; });
        ASSERT_TRUE(player.open(tone()));
        player.play();
        // Stop puts the player back to Idle and forgets the duration, and a seek is refused from
        // then on. Leaving the block then destroys the player as well.
        player.stop();
        EXPECT_EQ(player.state(), MediaPlayer::State::Idle);
        EXPECT_EQ(player.duration(), 0);
        EXPECT_FALSE(player.seek(0.5));
    }
    // A second player plays the same tone to its end. That keeps the main loop turning for about a
    // second, long enough for an event left over from the first player to arrive and set the flag.
    MediaPlayer later;
    bool laterEnded = false;
    later.setEndHandler([&] { laterEnded = true; });
    ASSERT_TRUE(later.open(tone()));
    later.play();
    ASSERT_TRUE(runUntil([&] { return laterEnded; }));
    EXPECT_FALSE(called);
}

TEST_F(MediaPlayerTest, HandlerMayReleaseThePlayer)
{
    auto player = std::make_unique<MediaPlayer>();
    bool ended = false;
    player->setEndHandler([&] {
        // Destroys the player while it is still calling this handler. After the call the player
        // must not touch its own members, and the function itself has to stay alive until it
        // returns, since the next line still uses what it captured.
        player.reset();
        ended = true;
    });
    ASSERT_TRUE(player->open(tone()));
    player->play();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_FALSE(player);
}

TEST_F(MediaPlayerTest, OnlyFilesAndNetworkStreamsBecomeURIs)
{
    struct Case {
        std::string text;
        std::optional<std::string> uri;
    };
    // Paths are escaped and their ".." steps folded; a file URI loses its "localhost" and gets a
    // lower-case scheme, while network addresses pass through as written. Control characters are
    // refused. The last text is built with its length, 12, because a plain literal would end at
    // the zero byte and become the valid path "/tmp/a".
    const std::vector<Case> cases {
        { "/tmp/a b.wav", "file:///tmp/a%20b.wav" },
        { "/tmp/x/../a.wav", "file:///tmp/a.wav" },
        { "file:///tmp/x.wav", "file:///tmp/x.wav" },
        { "FILE:///tmp/x.wav", "file:///tmp/x.wav" },
        { "file://localhost/tmp/x.wav", "file:///tmp/x.wav" },
        { "http://127.0.0.1/x.mp3", "http://127.0.0.1/x.mp3" },
        { "HTTPS://127.0.0.1:8443/live/index.m3u8?k=1", "HTTPS://127.0.0.1:8443/live/index.m3u8?k=1" },
        { "rtmp://127.0.0.1/live/a", "rtmp://127.0.0.1/live/a" },
        // Refused: relative paths, other hosts' files, texts that only look like addresses, and
        // every other source GStreamer has.
        { "", std::nullopt },
        { "a.wav", std::nullopt },
        { "httpx/../../outside/private.avi", std::nullopt },
        { "http:a.mp3", std::nullopt },
        { "http:///a.mp3", std::nullopt },
        { "https//127.0.0.1/a.mp3", std::nullopt },
        { "file://otherhost/tmp/x.wav", std::nullopt },
        { "fd://0", std::nullopt },
        { "v4l2:///dev/video0", std::nullopt },
        { "rtsp://127.0.0.1/a", std::nullopt },
        { "appsrc://", std::nullopt },
        { "data:audio/x-wav;base64,UklGRg==", std::nullopt },
        { "udp://127.0.0.1:5000", std::nullopt },
        { "smb://127.0.0.1/share/a.avi", std::nullopt },
        { "sftp://127.0.0.1/a.avi", std::nullopt },
        { "dvd://", std::nullopt },
        { "pulse://", std::nullopt },
        { "/tmp/a\nb.wav", std::nullopt },
        { "http://127.0.0.1/a\r\nHost: b", std::nullopt },
        { std::string("/tmp/a\0b.wav", 12), std::nullopt },
    };
    for (const Case& test : cases)
        EXPECT_EQ(media::MediaAddress::uriFor(test.text), test.uri) << test.text;
}

TEST_F(MediaPlayerTest, NetworkAddressesAreParsedNotPrefixed)
{
    struct Case {
        const char* text;
        bool network;
        bool web;
    };
    const std::vector<Case> cases {
        { "http://127.0.0.1/a.mp3", true, true },
        { "Https://localhost:8080/a.m3u8", true, true },
        { "http://[::1]/a.mp3", true, true },
        { "rtmp://127.0.0.1/live/a", true, false },
        { "httpx/../../outside/private.avi", false, false },
        { "http/../a.mp3", false, false },
        { "http:a.mp3", false, false },
        { "http:///a.mp3", false, false },
        { "https//127.0.0.1/a", false, false },
        { "httpfoo://127.0.0.1/a", false, false },
        { "file:///tmp/a.wav", false, false },
        { "/tmp/a.wav", false, false },
        { "fd://0", false, false },
        { "rtsp://127.0.0.1/a", false, false },
        { "", false, false },
    };
    for (const Case& test : cases) {
        EXPECT_EQ(media::MediaAddress::isNetworkAddress(test.text), test.network) << test.text;
        EXPECT_EQ(media::MediaAddress::isWebAddress(test.text), test.web) << test.text;
    }
}

// The tone reached through sources that GStreamer would play: none opens, reads or calls back;
// the same tone by its path or file URI plays.
TEST_F(MediaPlayerTest, RefusedSourcesOpenNothing)
{
    auto bytes = base::FileUtils::readBytes(tone());
    ASSERT_TRUE(bytes);
    // GLib allocates the encoded text, so it is copied into the string and then released with
    // g_free.
    gchar* encoded = g_base64_encode(bytes->data(), bytes->size());
    std::string dataURI = std::string("data:audio/x-wav;base64,") + encoded;
    g_free(encoded);
    // Opened at offset 0. A source that read through this descriptor would move the offset, which
    // the lseek after the loop would show.
    int descriptor = ::open(tone().c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    for (const std::string& item : { "fd://" + std::to_string(descriptor), dataURI,
             std::string("v4l2:///dev/video0"), std::string("tone.wav") }) {
        // Cut short because the data URI carries the whole tone, more than 21,000 characters in
        // base64.
        SCOPED_TRACE(item.substr(0, 40));
        MediaPlayer player;
        bool called = false;
        player.setReadyHandler([&] { called = true; });
        player.setEndHandler([&] { called = true; });
        player.setErrorHandler([&](const std::string&) { called = true; });
        EXPECT_FALSE(player.open(item));
        // Playing after a refused open does nothing: there is no item, the state stays Idle and
        // the URI empty.
        player.play();
        EXPECT_EQ(player.state(), MediaPlayer::State::Idle);
        EXPECT_EQ(player.uri(), "");
        // Runs whatever is already waiting on the main loop, so that a callback queued by open or
        // play has its chance to show before the check.
        base::RunLoop::main().drain();
        EXPECT_FALSE(called);
        // The blocking readers must turn down the same sources as the player, with no value as
        // their answer.
        EXPECT_FALSE(MediaInfo::duration(item, 5));
        EXPECT_FALSE(MediaInfo::frameAt(item, 0, 5));
    }
    EXPECT_EQ(::lseek(descriptor, 0, SEEK_CUR), 0) << "nothing read the descriptor";
    ::close(descriptor);

    for (const std::string& item : { tone(), "file://" + tone() }) {
        MediaPlayer player;
        bool ended = false;
        player.setEndHandler([&] { ended = true; });
        ASSERT_TRUE(player.open(item)) << item;
        player.play();
        EXPECT_TRUE(runUntil([&] { return ended; })) << item;
    }
}

TEST_F(MediaPlayerTest, InfoReadsDurationAndFrames)
{
    // These calls block until the answer is there and need no turning of the loop in the test. A
    // missing file is an empty result, not an exception.
    auto duration = MediaInfo::duration(clip());
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 3.0, 0.1);
    auto toneDuration = MediaInfo::duration(tone());
    ASSERT_TRUE(toneDuration);
    EXPECT_NEAR(*toneDuration, 1.0, 0.05);
    EXPECT_FALSE(MediaInfo::duration(s_dir->file("missing.avi")));

    auto frame = MediaInfo::frameAt(clip(), 1.0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 160);
    EXPECT_EQ(frame->pixelHeight(), 120);
    // The tone can be read but has no picture, so asking it for a frame answers null just as a
    // missing file does.
    EXPECT_FALSE(MediaInfo::frameAt(tone(), 0));
    EXPECT_FALSE(MediaInfo::frameAt(s_dir->file("missing.avi"), 0));
}

TEST_F(MediaPlayerTest, InfoGivesUpOnAFramelessMovieWithinOneTimeout)
{
    // A movie that never shows a frame: the clip's headers down to its frames, then only filler
    // chunks, fed through a named pipe for as long as the call reads.
    std::ifstream in(clip(), std::ios::binary);
    std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t frames = movie.find("movi");
    ASSERT_NE(frames, std::string::npos);
    // Keeps everything up to and including the four letters "movi", after which an AVI file holds
    // its frames. The reader learns of a video stream but gets none of its pictures.
    movie.resize(frames + 4);
    std::string pipe = s_dir->file("frameless.avi");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // With O_RDWR this process holds both ends of the pipe. The reader meets no end of file while
    // the feeder pauses, and a write after the reader has closed does not fail as a broken pipe.
    int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK); // never blocks, never broken
    ASSERT_GE(writer, 0);
    std::atomic<bool> done { false };
    std::thread feeder([&] {
        // An AVI chunk is a four-letter name, a four-byte length and the content, here 4 + 4 +
        // 4088 = 4096 bytes. Linux writes up to 4096 bytes to a pipe as a whole or not at all, so
        // a full pipe drops a complete chunk and the stream stays in step.
        std::string filler = "JUNK";
        uint32_t size = 4088;
        filler.append(reinterpret_cast<const char*>(&size), 4).append(size, '\0');
        // The pipe is empty at this point, so the headers are expected to fit in one write.
        EXPECT_EQ(::write(writer, movie.data(), movie.size()), ssize_t(movie.size()));
        while (!done) {
            (void)!::write(writer, filler.data(), filler.size()); // a full pipe just skips one
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const double timeout = 5; // before: 10 s; the bound leaves 3 s for a busy machine
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MediaInfo::frameAt(pipe, 0, timeout));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The feeder loops until it sees this flag, so it is set before the join. The descriptor is
    // closed only after the join, because the thread writes to it until then.
    done = true;
    feeder.join();
    ::close(writer);
    // The waits for the pause and for the frame share the one timeout (before, each had its own).
    EXPECT_GE(elapsed, timeout * 0.9);
    // The upper bound is 5 * 1.6 = 8 s, while two waits of 5 s one after the other would take 10
    // s. The lower bound, 4.5 s, shows that the call did wait and did not simply fail to open the
    // pipe.
    EXPECT_LT(elapsed, timeout * 1.6);
}

TEST_F(MediaPlayerTest, InfoAnswersOnTheMainThreadWhileItsOwnerLives)
{
    auto owner = std::make_shared<int>(0);
    int answers = 0;
    // The value for the missing file starts as 1.0, so that finding it empty later proves that the
    // answer came and cleared it.
    std::optional<double> duration, missing { 1.0 };
    std::shared_ptr<ui::Image> frame;
    MediaInfo::durationAsync(owner, clip(), 20, [&](std::optional<double> seconds) {
        EXPECT_TRUE(base::isMainThread());
        ++answers;
        duration = seconds;
    });
    MediaInfo::durationAsync(owner, s_dir->file("missing.avi"), 20, [&](std::optional<double> seconds) {
        ++answers;
        missing = seconds;
    });
    MediaInfo::frameAtAsync(owner, clip(), 1.0, 20, [&](std::shared_ptr<ui::Image> image) {
        EXPECT_TRUE(base::isMainThread());
        ++answers;
        frame = std::move(image);
    });
    EXPECT_EQ(answers, 0) << "answers come on later turns of the main loop";
    // A read counts as pending from the moment it is asked for. No turn of the main loop has
    // happened yet, so all three are still counted, however fast the threads are.
    EXPECT_EQ(media::MediaProbe::pending(), 3u);
    ASSERT_TRUE(runUntil([&] { return answers == 3; }));
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 3.0, 0.1);
    EXPECT_FALSE(missing);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 160);
    EXPECT_EQ(media::MediaProbe::pending(), 0u);

    // An owner gone first is answered nothing; what its completion holds is let go on the main
    // thread.
    struct MainThreadOnly {
        // Checks the thread on which the last reference is dropped, which is where the destructor
        // runs.
        ~MainThreadOnly() { EXPECT_TRUE(base::isMainThread()); }
    };
    auto gone = std::make_shared<int>(0);
    auto held = std::make_shared<MainThreadOnly>();
    std::weak_ptr<MainThreadOnly> heldWeak = held;
    // The completion holds its own copy of the pointer. Once the test lets go of its copy on the
    // next line, the completion is the last holder, and whoever destroys it destroys the object.
    MediaInfo::frameAtAsync(gone, clip(), 0, 20, [&answers, held](std::shared_ptr<ui::Image>) { ++answers; });
    held.reset();
    // The owner goes before the main loop turns again. Since answers are given only on that loop,
    // this one cannot have been delivered already.
    gone.reset();
    // With no answer to wait for, the end of the read is seen by the pending count falling to
    // zero.
    ASSERT_TRUE(runUntil([] { return media::MediaProbe::pending() == 0; }));
    EXPECT_EQ(answers, 3);
    // Expired means that the completion was really destroyed, so the thread check in the
    // destructor has run and was not skipped by a leak.
    EXPECT_TRUE(heldWeak.expired());

    // A read that throws answers the failed value.
    int thrown = 0;
    // The result type is written out because the failed value is made from it: for an optional
    // that is the empty one. The exception must stay inside the probe and still lead to exactly
    // one answer.
    media::MediaProbe::run<std::optional<double>>(
        owner, []() -> std::optional<double> { throw std::runtime_error("unreadable"); },
        [&](std::optional<double> value) {
            ++thrown;
            EXPECT_FALSE(value);
        });
    ASSERT_TRUE(runUntil([&] { return thrown == 1; }));
}

} // namespace
