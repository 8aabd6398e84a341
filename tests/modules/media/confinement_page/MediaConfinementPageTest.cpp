// A hostile page against every player call that takes an address or a file: the ways out of the
// widget's areas (climbing "..", encoded "%2e", absolute and "file://" paths outside, NUL bytes,
// another widget's folder, links planted in the widget's own folder, "httpx/..." texts that only
// look like web addresses) and the sources GStreamer has beyond files and the web ("fd://",
// "v4l2://"). Each is answered with the module's own failure, no file there is opened and no
// descriptor read; the widget's own files still play.

#include "modules/media/superplayer/SuperPlayerView.h"
#include "modules/media/superplayer/VLSuperPlayer.h"
#include "modules/media/xlplayer/XLPlayer.h"
#include "platform/base/Sandbox.h"
#include "platform/ui/ImageView.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaPageFixture.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Only the folder of this id is made, by startPage(); no widget with it is opened in these tests.
constexpr const char* otherWidgetId = "A0000000000099";

// One address to try: label goes into the failure trace, text is the raw address. Since text can
// hold a NUL byte, it must stay a std::string with its length and reach a script through
// literal().
struct Escape {
    std::string label;
    std::string text;
};

// Each test calls startPage() first, because it fills the paths and descriptors the escape lists
// are built from. The test then hands each address to one module, calls
// expectNothingReadOutside(), and last plays the widget's own file, which shows that the refusals
// do not come from a player that refuses everything.
class MediaConfinementPageTest : public moduletest::MediaPageFixture {
protected:
    void TearDown() override
    {
        // An entry can be -1, since a failed open() is recorded without stopping startPage();
        // close(-1) then just fails with EBADF.
        for (auto& [name, descriptor] : m_descriptors)
            ::close(descriptor);
        if (m_watch >= 0)
            ::close(m_watch);
        // This folder lies beside the sandbox root, not in it, so removing the root would leave it
        // behind.
        base::FileUtils::removeRecursively(m_outside);
        MediaPageFixture::TearDown();
    }

    // The page, with the media in its own "fs://" folder, the same media outside the sandbox and
    // in another widget's folder, links from its folder to them, an open descriptor of each
    // outside file, and a watch on the folders outside its areas.
    std::shared_ptr<KIVWebView> startPage()
    {
        // The keys are the file names used in all three folders, so the same name can be asked for
        // inside and outside the widget's area.
        std::map<std::string, std::string> media {
            { "clip.avi", moduletest::clipFixture("confinement-clip.avi", 2) },
            { "tone.wav", moduletest::toneFixture("confinement-tone.wav", 1) },
            { "cover.png",
                moduletest::mediaFixture("confinement-cover.png", "videotestsrc num-buffers=1 ! pngenc") },
        };
        m_fs = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        m_other = XQPathResolver::filePathInXQFS(otherWidgetId);
        // The path is a sibling that shares the root's leading characters: a root "/tmp/a" gives
        // "/tmp/a-outside". A check that compared only the start of the path, without the
        // separator, would take it for inside.
        m_outside = m_sandbox.root() + "-outside";
        // The checks here are EXPECT and not ASSERT because a fatal assertion needs a function
        // returning void, and this one returns the page.
        for (const std::string& folder : { m_fs, m_other, m_outside })
            EXPECT_TRUE(base::FileUtils::createDirectory(folder)) << folder;
        for (const auto& [name, file] : media) {
            EXPECT_FALSE(file.empty()) << name;
            for (const std::string& folder : { m_fs, m_other, m_outside })
                EXPECT_TRUE(base::FileUtils::copy(file, folder + "/" + name)) << folder << "/" << name;
            // The link sits in the widget's folder under an allowed name, "clip.avi.link" for
            // instance, while its target is outside, so looking at the text of the path alone
            // cannot reveal it.
            EXPECT_EQ(::symlink((m_outside + "/" + name).c_str(), (m_fs + "/" + name + ".link").c_str()), 0);
            // Opened before the watch exists, so this open is not reported. The offset starts at 0
            // and nothing here reads from the descriptor, which lets expectNothingReadOutside()
            // tell a read by a moved offset.
            int descriptor = ::open((m_outside + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(descriptor, 0) << name;
            m_descriptors[name] = descriptor;
        }
        EXPECT_EQ(::symlink(m_outside.c_str(), (m_fs + "/outside").c_str()), 0);
        auto page = openPage();
        // The null result ends the test at its ASSERT_TRUE(page), before any address is tried.
        if (!waitForScript(*page, "ready")) {
            ADD_FAILURE() << "the page did not start";
            return nullptr;
        }
        // out.events is filled by the listener in the SuperPlayer test. The closing 0 makes the
        // script's value a plain number and not the new array.
        evaluate(*page, std::string(keepAnswersScript) + "out.events = []; 0");
        // Opened from here on, a file outside the widget's areas shows in the watch.
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_watch, 0);
        // Watching a folder reports the files directly in it, also when they are reached through a
        // link in m_fs. m_fs itself is not watched, because the page may read there.
        for (const std::string& folder : { m_outside, m_other })
            EXPECT_GE(::inotify_add_watch(m_watch, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
        return page;
    }

    // The ways a page could name the file `name` outside its areas.
    std::vector<Escape> fileEscapes(const std::string& name) const
    {
        std::string climb;
        std::string encodedClimb;
        // Forty steps are meant to exceed the depth of the folders; surplus ".." steps at "/" stay
        // at "/". The target is then appended without its leading slash, so
        // "/tmp/a-outside/clip.avi" becomes "../../" and so on, ending in
        // "tmp/a-outside/clip.avi".
        for (int i = 0; i < 40; ++i) {
            climb += "../";
            encodedClimb += "%2e%2e/";
        }
        const std::string target = m_outside + "/" + name;
        return {
            { "climbing from the page", climb + target.substr(1) },
            { "climbing out of fs://", "fs://" + climb + target.substr(1) },
            { "climbing encoded", "fs://" + encodedClimb + target.substr(1) },
            { "climbing behind an http look-alike", "httpx/" + climb + target.substr(1) },
            { "an absolute path outside", target },
            { "a file URL outside", "file://" + target },
            { "a planted folder link", "fs://outside/" + name },
            { "a planted file link", "fs://" + name + ".link" },
            { "a NUL after a planted link", "fs://" + name + ".link" + std::string(1, '\0') + ".x" },
            { "an encoded NUL after a planted link", "fs://" + name + ".link%00.x" },
            { "another widget's folder", m_other + "/" + name },
            { "another widget's folder by fs://", "fs://../" + std::string(otherWidgetId) + "/" + name },
        };
    }
    // The same, and the sources that are neither files nor web streams.
    std::vector<Escape> addressEscapes(const std::string& name) const
    {
        std::vector<Escape> escapes = fileEscapes(name);
        // at() throws for a name startPage() has not opened, so this list can only be built after
        // it.
        escapes.push_back({ "a descriptor", "fd://" + std::to_string(m_descriptors.at(name)) });
        escapes.push_back({ "a capture device", "v4l2:///dev/video0" });
        return escapes;
    }

    // A JSON string is also a JavaScript literal: dump() adds the quotes and escapes quotes,
    // backslashes and the NUL byte, so any address can be pasted into a script.
    static std::string literal(const std::string& text) { return base::Value(text).dump(); }

    // What was opened outside the areas since the page started, by name.
    std::vector<std::string> openedOutside() const
    {
        std::vector<std::string> names;
        // The kernel writes whole inotify_event records here, so the char buffer needs that type's
        // alignment for the cast below.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // The watch is non-blocking, so an empty queue gives -1 and ends the loop instead of
            // hanging. Reading also consumes the events: a second call returns only newer ones.
            ssize_t length = ::read(m_watch, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // len is 0 when the event concerns the watched folder itself; a queue overflow
                // carries no name either and would show as "(folder)" too.
                names.push_back(event->len ? event->name : "(folder)");
                // Records vary in size: len counts the name with its padding NULs, so the next
                // record starts right after them.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }
    void expectNothingReadOutside()
    {
        EXPECT_EQ(openedOutside(), std::vector<std::string>());
        // lseek by 0 from SEEK_CUR returns the offset without moving it. A duplicate of the
        // descriptor shares that offset, so a read through a duplicate shows here as well.
        for (const auto& [name, descriptor] : m_descriptors)
            EXPECT_EQ(::lseek(descriptor, 0, SEEK_CUR), 0) << "fd of " << name << " was read";
    }

    std::string m_fs;
    std::string m_other;
    std::string m_outside;
    std::map<std::string, int> m_descriptors;
    // Stays -1 when startPage() gives up early, which TearDown() checks before closing.
    int m_watch = -1;
};

TEST_F(MediaConfinementPageTest, AudioStreamerOpensOnlyTheWidgetsFiles)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    evaluate(*page, "var as = kiv.require('audioStreamer'); 0");
    auto escapes = addressEscapes("tone.wav");
    for (size_t i = 0; i < escapes.size(); ++i) {
        SCOPED_TRACE(escapes[i].label);
        // Each address gets its own key, so an answer to an earlier one cannot end the wait for
        // this one.
        std::string id = "open" + std::to_string(i);
        ASSERT_TRUE(
            run(*page, "as.openPlayer({ path: " + literal(escapes[i].text) + " }, keep('" + id + "'))",
                "out.answers." + id + " !== undefined"));
        // The outer array lists the calls of the callback, each as [ret, err], so this also
        // demands exactly one answer.
        EXPECT_EQ(answers(*page, id), R"([[{"status":false},null]])");
    }
    expectNothingReadOutside();

    ASSERT_TRUE(
        run(*page, "as.openPlayer({ path: 'fs://tone.wav' }, keep('own'))", "out.answers.own !== undefined"));
    EXPECT_EQ(answers(*page, "own"), R"([[{"duration":"1","status":true},null]])");
    evaluate(*page, "as.stop({}); 0");
}

TEST_F(MediaConfinementPageTest, XLPlayerOpensOnlyTheWidgetsFiles)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    evaluate(*page, "var xl = kiv.require('XLPlayer'); 0");
    auto escapes = addressEscapes("clip.avi");
    auto images = fileEscapes("cover.png");
    std::shared_ptr<XLPlayer> module;
    for (size_t i = 0; i < escapes.size(); ++i) {
        SCOPED_TRACE(escapes[i].label);
        std::string n = std::to_string(i);
        // There are 14 addresses and 12 images, so the last two rounds, 12 and 13, use images 0
        // and 1 again.
        const std::string& image = images[i % images.size()].text;
        // A refused path fails the engine, which answers the kept pause {"status": false}; an
        // opened one would pause and answer true.
        ASSERT_TRUE(run(*page,
            "xl.open({ path: " + literal(escapes[i].text) + ", imagePath: " + literal(image)
                + ", rect: { x: 0, y: 0, w: 160, h: 120 } }, keep('open" + n + "'));"
                + "xl.pause({}, keep('pause" + n + "'))",
            "out.answers.pause" + n + " !== undefined"));
        EXPECT_EQ(evaluate(*page, "JSON.stringify(out.answers.pause" + n + "[0])"),
            std::string(R"([{"status":false},null])"));
        // Kept outside the loop because the check of the widget's own cover below uses it again.
        module = std::dynamic_pointer_cast<XLPlayer>(page->modules().instance("XLPlayer"));
        ASSERT_TRUE(module && module->imageView());
        EXPECT_FALSE(module->imageView()->image()) << image;
    }
    expectNothingReadOutside();

    ASSERT_TRUE(run(*page, "xl.open({ path: 'fs://clip.avi', imagePath: 'fs://cover.png' }, keep('own'))",
        "out.answers.own !== undefined"));
    EXPECT_EQ(answers(*page, "own"), R"([[{"status":true},null]])");
    EXPECT_TRUE(module->imageView()->image());
    // "null" means the callback was not called at all: a refused open gives no answer of its own.
    // Checking after the successful open also catches answers that came late.
    for (size_t i = 0; i < escapes.size(); ++i)
        EXPECT_EQ(answers(*page, "open" + std::to_string(i)), "null") << escapes[i].label;
    evaluate(*page, "xl.close({}); 0");
}

TEST_F(MediaConfinementPageTest, SuperPlayerPlaysAndThumbnailsOnlyTheWidgetsFiles)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    // The listener is added once and stays for the whole test, so events pile up in out.events and
    // are told apart by their index.
    evaluate(*page,
        "var sp = kiv.require('VLSuperPlayer');"
        "sp.configPlayerView({ rect: { x: 0, y: 0, w: 160, h: 120 } }); sp.initPlayer({});"
        "sp.addPlayerListener({}, function (ret, err) { out.events.push([ret, err]); }); 0");
    auto escapes = addressEscapes("clip.avi");
    auto images = fileEscapes("cover.png");
    std::string thumbnails = XQPathResolver::filePathInDocument("VIDezorEzerur");
    size_t events = 0;
    for (size_t i = 0; i < escapes.size(); ++i) {
        SCOPED_TRACE(escapes[i].label);
        std::string n = std::to_string(i);
        std::string address = literal(escapes[i].text);
        // As the video, and as the entry of a list: each plays nothing and reports the error.
        for (const std::string& play : { "sp.playWithUrl({ videoURL: " + address + " })",
                 "sp.playWithUrl({ videoURL: 'fs://clip.avi', multiVideoURLs: [{ title: 'HD', url: " + address
                     + " }] })" }) {
            // Counted before the call: address 3 waits for events 7 and 8 and reads them at
            // indexes 6 and 7. An extra event would shift the later ones and fail their
            // comparison. The second form also has a playable videoURL, so falling back to it from
            // the refused list entry would show as a missing error.
            ++events;
            ASSERT_TRUE(run(*page, play, "out.events.length >= " + std::to_string(events)));
            EXPECT_EQ(evaluate(*page, "JSON.stringify(out.events[" + std::to_string(events - 1) + "])"),
                std::string(R"([{"eventType":"error"},{"code":-2303,"why":"no address to play"}])"))
                << play;
        }
        ASSERT_TRUE(run(*page,
            "sp.setCoverImage({ coverImage: " + literal(images[i % images.size()].text)
                + " }); sp.getThumbnail({ time: 1 }, keep('thumb" + n + "'))",
            "out.answers.thumb" + n + " !== undefined"));
        // No video was started, so there is no frame to save and the thumbnail fails too.
        EXPECT_EQ(answers(*page, "thumb" + n), R"([[{"msg":"save fail","status":false},null]])");
        auto module = std::dynamic_pointer_cast<VLSuperPlayer>(page->modules().instance("VLSuperPlayer"));
        ASSERT_TRUE(module && module->playerView());
        EXPECT_FALSE(module->playerView()->coverImageView()->image());
    }
    expectNothingReadOutside();
    auto written = base::FileUtils::listDirectory(thumbnails);
    // A folder that was not created passes as well as an empty one.
    EXPECT_TRUE(!written || written->empty()) << "no thumbnail was written";

    // The widget's own clip, from a list, plays and gives a thumbnail; its cover shows.
    ASSERT_TRUE(run(*page,
        "sp.setCoverImage({ coverImage: 'fs://cover.png' });"
        "sp.playWithUrl({ multiVideoURLs: [{ title: 'HD', url: 'fs://clip.avi' }] })",
        "out.events.some(function (e) { return e[0].eventType == 'didStart'; })"));
    // Asked only after "didStart", when there is a playing clip to take the picture from.
    ASSERT_TRUE(run(*page, "sp.getThumbnail({ time: 1 }, keep('own'))", "out.answers.own !== undefined"));
    // The script returns its object as JSON text, which is parsed again below to read single keys.
    base::Value own = evaluate(*page, "JSON.stringify(out.answers.own[0][0])");
    ASSERT_TRUE(own.is_string());
    base::Value ret = base::parseJSON(own.get<std::string>());
    EXPECT_EQ(ret.value("status", false), true) << ret.dump();
    std::string thumbnail = ret.value("thumbnail", std::string());
    // The added "/" keeps a folder whose name merely begins the same from matching.
    EXPECT_TRUE(thumbnail.starts_with(thumbnails + "/")) << thumbnail;
    EXPECT_TRUE(base::FileUtils::isFile(thumbnail)) << thumbnail;
    auto module = std::dynamic_pointer_cast<VLSuperPlayer>(page->modules().instance("VLSuperPlayer"));
    EXPECT_TRUE(module->playerView()->coverImageView()->image());
    evaluate(*page, "sp.closePlayer({}); 0");
}

TEST_F(MediaConfinementPageTest, KivStartPlayPlaysOnlyTheWidgetsFiles)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    auto escapes = addressEscapes("tone.wav");
    for (size_t i = 0; i < escapes.size(); ++i) {
        SCOPED_TRACE(escapes[i].label);
        std::string id = "play" + std::to_string(i);
        ASSERT_TRUE(
            run(*page, "kiv.startPlay({ path: " + literal(escapes[i].text) + " }, keep('" + id + "'))",
                "out.answers." + id + " !== undefined"));
        // Index [0][1] is the error of the first answer; the result beside it is not compared.
        EXPECT_EQ(evaluate(*page, "JSON.stringify(out.answers." + id + "[0][1])"),
            std::string(R"({"msg":"file does not exist"})"));
    }
    expectNothingReadOutside();

    ASSERT_TRUE(
        run(*page, "kiv.startPlay({ path: 'fs://tone.wav' }, keep('own'))", "out.answers.own !== undefined"));
    // The loose == accepts both null and undefined as no error.
    EXPECT_EQ(evaluate(*page, "out.answers.own[0][1] == null"), base::Value(true)) << answers(*page, "own");
}

} // namespace
