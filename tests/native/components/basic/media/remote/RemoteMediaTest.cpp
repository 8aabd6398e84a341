// Remote media of the native "video" and "audio" elements, from a loopback server that sends as
// fast as it is read: the item streams through a bounded buffer (a paused player takes no more
// than that of a large item), nothing is written to the host's cache folder (this suite gives it
// a fresh one of its own, checked to stay empty) while it plays, waits paused or after it goes,
// and threads and descriptors stay flat as elements come and go.

#include "tests/native/components/basic/media/MediaComponentsFixture.h"

#include "platform/base/Limits.h"
#include "tests/modules/media/FlatProcessFigures.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/ThreadedHttpServer.h"
#include "tests/support/Waiting.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

using mediapagetest::kMediaEvents;

namespace {

// Before anything asks GLib for it (GLib reads it once), the host's cache folder of this suite is
// a fresh, empty one. GStreamer's plugin registry stays where it was, else it would be rebuilt
// into the new folder.
struct IsolatedCacheHome {
    std::string path;
    IsolatedCacheHome()
    {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        std::string original = cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache";
        std::error_code error;
        if (!std::getenv("GST_REGISTRY")) {
            for (const auto& entry :
                std::filesystem::directory_iterator(original + "/gstreamer-1.0", error)) {
                std::string name = entry.path().filename().string();
                if (name.starts_with("registry.") && name.ends_with(".bin")) {
                    setenv("GST_REGISTRY", entry.path().c_str(), 1);
                    break;
                }
            }
        }
        char pattern[] = "/tmp/xq-cache-home-XXXXXX";
        if (mkdtemp(pattern)) {
            path = pattern;
            setenv("XDG_CACHE_HOME", path.c_str(), 1);
        }
    }
    ~IsolatedCacheHome()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
    // What is in the folder, less GLib's own settings cache ("dconf"), which is no media's.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
            std::string relative = entry.path().lexically_relative(path).string();
            if (relative != "dconf" && !relative.starts_with("dconf/"))
                found.push_back(relative);
        }
        return found;
    }
};

IsolatedCacheHome isolatedCacheHome;

struct RemoteMediaCase {
    const char* tag;
    std::string (*fixture)();
};

// Large items, so that a copy of the whole would show: 40 s of noise as Motion JPEG (about 50 MB),
// 280 s of 48 kHz stereo noise (about 54 MB).
const RemoteMediaCase remoteMediaCases[] = {
    { "video", [] { return moduletest::noiseClipFixture("remote-noise-clip-40s.avi", 40); } },
    { "audio", [] { return moduletest::noiseToneFixture("remote-noise-tone-280s.wav", 280); } },
};

} // namespace

class RemoteMediaTest : public mediapagetest::MediaPageTest {
protected:
    // Plays the item from the server, pauses it, and checks what it took; then the element goes.
    // `warm`: not the first, whose figures include the page's and GStreamer's own start.
    void playPauseAndDestroy(
        const RemoteMediaCase& test, xqtest::ThreadedHttpServer& server, size_t size, bool warm)
    {
        size_t connections = server.connectionsMade();
        uint64_t before = server.bytesSent();
        int64_t resident = xqtest::residentBytes();
        loadBody("var m = watch(document.createElement('" + std::string(test.tag)
            + "', { id: 'm', style: 'width: 320px; height: 240px', controls: '', autoplay: '', src: "
            + base::Value(server.url(std::string("/remote.") + test.tag)).dump() + " }), " + kMediaEvents
            + ");\nels.m = m;\nbody.appendChild(m);");
        ASSERT_TRUE(waitForEvent("play")) << eventNames();
        EXPECT_TRUE(isolatedCacheHome.entries().empty()) << "while it plays";
        eval("els.m.call('pause', {})");
        // Paused, the player reads on only until its buffers are full, then waits.
        // (However busy the machine, it comes to rest within a few seconds.)
        uint64_t later = server.bytesSent() - before;
        bool resting = false;
        for (int step = 0; step < 20 && !resting; ++step) {
            uint64_t earlier = later;
            playUntil([] { return false; }, 0.5);
            later = server.bytesSent() - before;
            resting = later == earlier;
        }
        EXPECT_TRUE(resting) << "a paused player reads no further";
        EXPECT_LT(later, size / 2) << "the item is not copied whole";
        EXPECT_TRUE(isolatedCacheHome.entries().empty()) << "while it waits paused";
        // What it holds in memory is its buffers, a few megabytes, far below the item.
        int64_t grown = xqtest::residentBytes() - resident;
        if (warm) {
            EXPECT_LT(grown, 32 * 1024 * 1024);
        }
        std::cout << "[ figures  ] paused remote " << test.tag << " read " << later / 1024 << " KiB of "
                  << size / 1024 << " KiB, resident memory grew by " << grown / 1024 << " KiB\n";

        eval("els.m.destroy()");
        EXPECT_TRUE(playUntil([&] { return server.connectionsOpen() == 0; }, 10));
        EXPECT_GE(server.connectionsMade(), connections + 1);
        EXPECT_TRUE(isolatedCacheHome.entries().empty()) << "after it went";
    }
};

TEST_F(RemoteMediaTest, ARemoteItemStreamsWithoutACopyOutsideTheSandbox)
{
    ASSERT_FALSE(isolatedCacheHome.path.empty());
    ASSERT_EQ(std::string(g_get_user_cache_dir()), isolatedCacheHome.path) << "GLib read it before";
    // The first runs start what later ones share (GStreamer's pool of streaming threads, which
    // keeps idle threads for a while); from then on each element that goes leaves the threads
    // and descriptors where they were.
    moduletest::FlatProcessFigures figures;
    const RemoteMediaCase& video = remoteMediaCases[0];
    const RemoteMediaCase& audio = remoteMediaCases[1];
    int run = 0;
    for (const RemoteMediaCase* test : { &video, &video, &video, &audio }) {
        ++run;
        SCOPED_TRACE(test->tag);
        std::string file = test->fixture();
        ASSERT_FALSE(file.empty());
        auto bytes = base::FileUtils::readBytes(file);
        ASSERT_TRUE(bytes);
        xqtest::ThreadedHttpServer server(xqtest::ThreadedHttpServer::Options::wholeBody(*bytes));
        ASSERT_TRUE(server.isListening());
        playPauseAndDestroy(*test, server, bytes->size(), run > 1);
        // GStreamer's idle pool threads are taken again by the next item: the count does not grow.
        if (run >= 2)
            figures.check();
    }
}
