// The music library module on the library a device profile's "music" entry gives: authorization,
// song records and their thumbnail files, the picker tapped on its screen, exports (held back by
// the test where their timing matters) and the cache folders.

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "modules/media/music/VLMusic.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/host/ScreenCapture.h"
#include "platform/ui/Image.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/MadeImages.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace {

using device::MusicLibrary;
using moduletest::Reply;

// The three addresses differ only in the id, and each one's hash names its cached files.
const std::string song1 = "ipod-library://item/item.m4a?id=1";
const std::string song2 = "ipod-library://item/item.m4a?id=2";
const std::string song3 = "ipod-library://item/item.m4a?id=3";

// The music library belongs to the process-wide simulated device, while the sandbox, page and
// module are new for each test. Calls go through m_js, and their answers are read there or from
// m_page by callback id.
class MusicTest : public testing::Test {
protected:
    MusicTest()
    {
        // Clears what an earlier test left in the shared library, such as its authorization or
        // songs, before this test's entry is loaded.
        library().reset();
        loadMusic({ { "songs", librarySongs(true) } });
        // A copy of the tracks as loaded, which gives the tests the source path of a song's audio
        // file. It does not follow a later loadMusic().
        m_songs = library().songs();
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000030");
        m_page = moduletest::MediaTestPage::create(m_widget);
        m_music = std::dynamic_pointer_cast<VLMusic>(XQRuntime::createInstance("VLMusic"));
        m_music->initWithXQWebView(m_page);
        // Held in an optional because the caller needs the module and the page, which exist only
        // now.
        m_js.emplace(m_music, m_page);
    }
    ~MusicTest() override
    {
        // A test that stops at a failed ASSERT can leave an export held. The argument false lets
        // held exports finish; true makes them fail.
        MusicLibrary::releaseHeldExports(false);
        library().reset();
    }
    static MusicLibrary& library() { return device::SimulatedDevice::shared().musicLibrary(); }
    // The library of a device profile's "music" entry: three songs whose audio files and artwork
    // lie in the sandbox; the second has no artwork (and no file unless `secondHasFile`), the
    // third is a cloud item.
    base::Value librarySongs(bool secondHasFile)
    {
        std::string folder = libraryFolder();
        base::FileUtils::createDirectory(folder);
        // The sizes differ so that the size of an exported file tells which song it came from, as
        // the savePath test uses.
        const std::pair<const char*, size_t> files[]
            = { { "song1.m4a", 300 * 1024 }, { "song2.m4a", 100 * 1024 }, { "song3.m4a", 10 * 1024 } };
        for (const auto& [name, size] : files) {
            std::string bytes(size, '\0');
            // name[4] is the digit in the file name, so the contents differ too: song1 starts with
            // 49 ('1') and 31 + 49 = 80, song2 with 50 and 81. The bytes are no real audio, which
            // is enough for an export compared byte for byte.
            for (size_t i = 0; i < size; ++i)
                bytes[i] = static_cast<char>((i * 31 + name[4]) & 0xff);
            base::FileUtils::writeAtomically(folder + "/" + name, bytes);
        }
        // One artwork is square and one is wide; there is no art2.png, as the second song names no
        // artwork.
        for (const auto& [name, width, height] :
            { std::tuple { "art1.png", 300, 300 }, std::tuple { "art3.png", 200, 100 } }) {
            auto png = xqtest::flatPNG(width, height);
            base::FileUtils::writeAtomically(folder + "/" + name, std::string(png.begin(), png.end()));
        }
        // The empty title is deliberate input: the scan is expected to drop the key and not to
        // list "".
        base::Value second { { "duration", 180 }, { "artist", "Aster Quill" }, { "title", "" },
            { "albumTitle", "Harbour Songs" }, { "url", song2 } };
        // Without this key the song is still listed, but copyToSandbox answers code 3 for it.
        if (secondHasFile)
            second["file"] = "song2.m4a";
        return base::Value::array({
            { { "duration", 245.5 }, { "artist", "Aster Quill" }, { "title", "Morning Tide" },
                { "albumTitle", "Harbour Songs" }, { "url", song1 }, { "file", "song1.m4a" },
                { "artwork", "art1.png" } },
            second,
            { { "duration", 61 }, { "artist", "Brindle" }, { "title", "Cloud Waltz" }, { "url", song3 },
                { "file", "song3.m4a" }, { "artwork", "art3.png" }, { "cloud", true } },
        });
    }
    std::string libraryFolder() const { return m_sandbox.root() + "/library"; }
    // Loads the entry as the program loads its profile's "music" (absent keys keep the library's).
    void loadMusic(const base::Value& music)
    {
        std::string error;
        // libraryFolder() is handed over with the entry because "file" and "artwork" hold bare
        // names that need a folder.
        EXPECT_TRUE(device::SimulatedDevice::shared().loadProfile(
            { { "device", { { "music", music } } } }, &error, libraryFolder()))
            << error;
    }
    // The authorization (and the user's answer when asked) in the profile's words.
    void authorize(const char* authorization, const char* answer = "granted")
    {
        loadMusic({ { "authorization", authorization }, { "answer", answer } });
    }
    static std::string audioFile(const std::string& url)
    {
        // The name is the SHA-256 of the song's address with "mp3" as its ending, although the
        // source files end in ".m4a".
        return VLMusic::cachePath(VLMusic::CachePlace::AudioFile, XQSecurityUtils::sha256Value(url), "mp3");
    }
    static std::vector<std::string> entries(const std::string& folder)
    {
        // A folder that does not exist gives an empty list, just like an empty one, so checks that
        // nothing is left hold in both cases.
        return base::FileUtils::listDirectory(folder).value_or(std::vector<std::string> {});
    }
    // Waits for a held export to have written its first chunk beside the destination.
    static bool partialFileAppears(const std::string& folder)
    {
        // No event announces the file: it is written on the export's thread.
        return xqtest::pollUntil([&] {
            for (const std::string& name : entries(folder)) {
                if (name.find(".part") != std::string::npos)
                    return true;
            }
            return false;
        });
    }

    // Declared first and so destroyed last: the folders outlive the module and page that use them.
    xqtest::SandboxScope m_sandbox;
    std::vector<device::MusicTrack> m_songs;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::MediaTestPage> m_page;
    std::shared_ptr<VLMusic> m_music;
    std::optional<moduletest::JsCaller> m_js;
};

TEST_F(MusicTest, AuthorizationNamesAndRequests)
{
    // Left is the profile's word, right the name the module must answer; only "denied" and
    // "restricted" are the same in both.
    const std::pair<const char*, const char*> names[] = {
        { "undetermined", "notDetermined" },
        { "denied", "denied" },
        { "restricted", "restricted" },
        { "granted", "authorized" },
    };
    for (const auto& [status, name] : names) {
        authorize(status);
        Reply reply = m_js->answer("authorizationForMusic");
        EXPECT_EQ(reply.ret, (base::Value { { "status", name } })) << name;
        EXPECT_TRUE(reply.final);
    }

    // Undecided: the user is asked once and the answer stays; decided: no prompt.
    authorize("undetermined", "denied");
    EXPECT_EQ(m_js->answer("requestAuthorization").ret, (base::Value { { "status", "denied" } }));
    // The count also covers the loop above: asking for the status while undetermined must not
    // prompt.
    EXPECT_EQ(library().promptCount(), 1);
    // Only the prepared answer changes here and the decision stays "denied". If the module asked
    // again, the reply would turn to authorized and the count to 2.
    loadMusic({ { "answer", "granted" } });
    EXPECT_EQ(m_js->answer("requestAuthorization").ret, (base::Value { { "status", "denied" } }));
    EXPECT_EQ(library().promptCount(), 1);
}

TEST_F(MusicTest, ScanNeedsAuthorization)
{
    // An undetermined state fails like a refusal, so a page has to request authorization before it
    // scans.
    for (const char* status : { "undetermined", "denied", "restricted" }) {
        authorize(status);
        Reply reply = m_js->answer("scanMusic");
        EXPECT_EQ(reply.ret, (base::Value { { "status", false } }));
        EXPECT_EQ(reply.err, (base::Value { { "code", -1 } }));
        EXPECT_TRUE(reply.final);
    }
}

TEST_F(MusicTest, ScanListsRecordsAndWritesThumbnailsUnderTheMusicCache)
{
    authorize("granted");
    Reply plain = m_js->answer("scanMusic");
    // The whole reply is compared, so a surplus key, such as an empty title or a thumbnail nobody
    // asked for, fails the test.
    base::Value first = { { "duration", 245.5 }, { "artist", "Aster Quill" }, { "title", "Morning Tide" },
        { "albumTitle", "Harbour Songs" }, { "url", song1 } };
    base::Value second = { { "duration", 180 }, { "artist", "Aster Quill" },
        { "albumTitle", "Harbour Songs" }, { "url", song2 } };
    EXPECT_EQ(
        plain.ret, (base::Value { { "status", true }, { "audios", base::Value::array({ first, second }) } }))
        << "an empty title gives no key and the cloud item is left out";
    // Without the "thumbnail" option not even the folder is created.
    EXPECT_FALSE(base::FileUtils::exists(VLMusic::cachePath(VLMusic::CachePlace::ThumbnailFolder)));

    Reply withCloud
        = m_js->answer("scanMusic", { { "iCloud", true }, { "thumbnail", { { "width", 120 } } } });
    ASSERT_TRUE(withCloud.ret);
    const base::Value& audios = withCloud.ret->at("audios");
    // The cloud item counts now because "iCloud" is true.
    ASSERT_EQ(audios.size(), 3u);
    std::string folder = VLMusic::cachePath(VLMusic::CachePlace::ThumbnailFolder);
    // The file is named by the hash of the song's address, so the same song leads to the same file
    // in each scan.
    EXPECT_EQ(audios[0]["thumbnail"], folder + "/" + XQSecurityUtils::sha256Value(song1) + ".jpg");
    EXPECT_FALSE(audios[1].contains("thumbnail")) << "a song without artwork has no thumbnail";
    EXPECT_EQ(audios[2]["thumbnail"], folder + "/" + XQSecurityUtils::sha256Value(song3) + ".jpg");
    auto image = ui::Image::fromFile(audios[0]["thumbnail"].get<std::string>());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), "jpeg");
    EXPECT_EQ(image->pixelWidth(), 120);
    // Only the width was given, so the height takes 72. The 300 x 300 artwork becomes 120 x 72:
    // the missing side is not worked out from the picture's proportions.
    EXPECT_EQ(image->pixelHeight(), 72);

    // A second scan finds the files and lists them without writing them again.
    std::string thumbnail = audios[0]["thumbnail"].get<std::string>();
    // The text "kept" is no image and serves as a marker: a scan that wrote the thumbnail again
    // would replace it.
    ASSERT_TRUE(base::FileUtils::writeAtomically(thumbnail, std::string_view("kept")));
    Reply again = m_js->answer("scanMusic", { { "iCloud", true }, { "thumbnail", { { "width", 120 } } } });
    EXPECT_EQ(again.ret, withCloud.ret);
    EXPECT_EQ(base::FileUtils::readText(thumbnail).value_or(""), "kept");
}

TEST_F(MusicTest, PickerEventsFollowTheTapsOnItsScreen)
{
    // Declared ahead of the first call, so it lasts through every picker shown in this test.
    pickertest::PickerKeyWindow keyWindow;
    // One callback id collects all events of one picker: first "show", which is not final, then a
    // single final "selected" or "cancel". That is why the test waits for 1 and then 2 replies.
    int64_t cbId = m_js->call(
        "presentMusic", { { "showsCloudItems", false }, { "thumbnail", base::Value::object() } });
    auto screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(m_page->waitFor(cbId, 1));
    auto replies = m_page->repliesFor(cbId);
    EXPECT_EQ(replies[0].ret, (base::Value { { "eventType", "show" } }));
    EXPECT_FALSE(replies[0].final);
    const auto& rows = screen->content().sections.at(0).rows;
    ASSERT_EQ(rows.size(), 2u) << "the cloud item is not offered";
    EXPECT_EQ(rows[0].title, "Morning Tide");
    EXPECT_EQ(rows[0].detail, "Aster Quill - Harbour Songs");
    // Multiple selection: the taps mark songs, Done picks them.
    ASSERT_TRUE(screen->doneButton());
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 0));
    // Marking a row sends nothing to the page; the only reply so far is "show".
    EXPECT_EQ(m_page->repliesFor(cbId).size(), 1u);
    EXPECT_TRUE(screen->isMarked({ 0, 0 }));
    // For a look at the screen with a marked song.
    if (const char* keep = std::getenv("XQ_KEEP_PICKER_SCREENSHOT")) {
        EXPECT_TRUE(host::ScreenCapture::writePNG(keep));
    }
    pickertest::tapPickerView(*screen->doneButton());
    auto selected = m_page->waitFor(cbId, 2);
    ASSERT_TRUE(selected);
    EXPECT_FALSE(device::PickerScreen::shownScreen()) << "the picker has gone before the event";
    EXPECT_TRUE(selected->final);
    ASSERT_TRUE(selected->ret);
    EXPECT_EQ(selected->ret->at("eventType"), "selected");
    ASSERT_EQ(selected->ret->at("audios").size(), 1u);
    EXPECT_EQ(selected->ret->at("audios")[0]["url"], song1);
    std::string thumbnail = selected->ret->at("audios")[0]["thumbnail"].get<std::string>();
    auto image = ui::Image::fromFile(thumbnail);
    ASSERT_TRUE(image) << "written before the event";
    // The empty "thumbnail" object asks for thumbnails without a size, so the width falls back to
    // 72.
    EXPECT_EQ(image->pixelWidth(), 72);

    // One song at a time: a tap picks it; the cloud item shows when asked for.
    cbId = m_js->call("presentMusic", { { "multiple", false } });
    screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    // With single selection there is no Done button, because the tap itself ends the picker.
    EXPECT_FALSE(screen->doneButton());
    ASSERT_EQ(screen->content().sections.at(0).rows.size(), 3u);
    // Row 2 is the cloud song, which the first picker left out through "showsCloudItems".
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 2));
    selected = m_page->waitFor(cbId, 2);
    ASSERT_TRUE(selected && selected->ret);
    ASSERT_EQ(selected->ret->at("audios").size(), 1u);
    EXPECT_EQ(selected->ret->at("audios")[0]["url"], song3);

    cbId = m_js->call("presentMusic");
    screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    pickertest::tapPickerView(*screen->cancelButton());
    auto cancelled = m_page->waitFor(cbId, 2);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->ret, (base::Value { { "eventType", "cancel" } }));
    EXPECT_TRUE(cancelled->final);

    // The page goes while the picker shows: the picker goes, with its one "cancel".
    cbId = m_js->call("presentMusic");
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    // Waits for "show" before disposing, so that the second reply can only be the cancel.
    ASSERT_TRUE(m_page->waitFor(cbId, 1));
    m_music->dispose();
    EXPECT_TRUE(pickertest::waitUntilPickerGone());
    cancelled = m_page->waitFor(cbId, 2);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->ret, (base::Value { { "eventType", "cancel" } }));
    // The condition is never true, so the loop runs its full 0.4 seconds and gives a second
    // "cancel" time to arrive before the replies are counted.
    base::RunLoop::main().runUntil([] { return false; }, 0.4);
    EXPECT_EQ(m_page->repliesFor(cbId).size(), 2u);
}

TEST_F(MusicTest, CopyToSandboxFailures)
{
    loadMusic({ { "songs", librarySongs(false) } }); // the second song has no file
    // Code 1 is for an absent or empty address, 2 for an address no song has, and 3 for a song
    // without an audio file.
    const std::pair<base::Value, int> cases[] = {
        { base::Value::object(), 1 },
        { { { "url", "" } }, 1 },
        { { { "url", "ipod-library://item/item.m4a?id=99" } }, 2 },
        { { { "url", song2 } }, 3 },
    };
    for (const auto& [param, code] : cases) {
        Reply reply = m_js->answer("copyToSandbox", param);
        EXPECT_EQ(reply.ret, (base::Value { { "status", false } })) << param.dump();
        EXPECT_EQ(reply.err, (base::Value { { "code", code } })) << param.dump();
    }
}

TEST_F(MusicTest, CopyToSandboxExportsOnceAndAnswersTheStoredCopy)
{
    Reply exported = m_js->answer("copyToSandbox", { { "url", song1 } });
    EXPECT_EQ(exported.ret, (base::Value { { "status", true }, { "realPath", audioFile(song1) } }));
    // The fallbacks differ on purpose: if both files were unreadable, an empty list would be
    // compared with { 1 } and the test would fail instead of passing on two empty results.
    EXPECT_EQ(base::FileUtils::readBytes(audioFile(song1)).value_or(std::vector<uint8_t> {}),
        base::FileUtils::readBytes(m_songs[0].filePath).value_or(std::vector<uint8_t> { 1 }));
    EXPECT_FALSE(m_music->isExporting());

    // With exports held, only an answer that needs no export can come.
    MusicLibrary::holdExports(true);
    // The answer comes from the copy stored above. An export started here would be held and could
    // not give this success.
    Reply again = m_js->answer("copyToSandbox", { { "url", song1 } });
    EXPECT_EQ(again.ret, exported.ret);
    EXPECT_FALSE(m_music->isExporting());
}

TEST_F(MusicTest, SavePathReplacesAFileInTheSandboxOnly)
{
    Reply first = m_js->answer("copyToSandbox", { { "url", song3 }, { "savePath", "fs://m/a.m4a" } });
    ASSERT_TRUE(first.ret);
    ASSERT_TRUE(first.ret->value("status", false)) << (first.err ? first.err->dump() : "");
    std::string saved = first.ret->at("realPath").get<std::string>();
    // song3 has 10 KiB and song1 300 KiB, so the size shows which one lies at the path before and
    // after the second copy.
    EXPECT_EQ(base::FileUtils::fileSize(saved).value_or(0), 10u * 1024);
    Reply replaced = m_js->answer("copyToSandbox", { { "url", song1 }, { "savePath", "fs://m/a.m4a" } });
    // Equal replies mean the same realPath: the second export took over the file and did not pick
    // a new name.
    EXPECT_EQ(replaced.ret, first.ret);
    EXPECT_EQ(base::FileUtils::fileSize(saved).value_or(0), 300u * 1024) << "the file is replaced";

    // Paths outside the sandbox's own folders are refused and left alone.
    std::string outside = m_sandbox.root() + "/outside.txt";
    ASSERT_TRUE(base::FileUtils::writeAtomically(outside, std::string_view("keep")));
    std::string info = m_sandbox.bundlePath() + "/Info.json";
    auto infoBefore = base::FileUtils::readText(info);
    for (const std::string& savePath : { "file://" + outside, outside,
             std::string("fs://../../../../outside.txt"), std::string("package://Info.json"),
             std::string("http://127.0.0.1/x.m4a"), std::string("fs://") }) {
        Reply refused = m_js->answer("copyToSandbox", { { "url", song1 }, { "savePath", savePath } });
        EXPECT_EQ(refused.ret, (base::Value { { "status", false } })) << savePath;
        ASSERT_TRUE(refused.err) << savePath;
        EXPECT_EQ(refused.err->value("code", 0), 5) << savePath;
    }
    EXPECT_EQ(base::FileUtils::readText(outside).value_or(""), "keep");
    // Different fallbacks again, so a missing Info.json cannot pass as unchanged.
    EXPECT_EQ(base::FileUtils::readText(info).value_or(""), infoBefore.value_or("-"));
}

TEST_F(MusicTest, CancelledAndFailedExportsAnswerAnErrorAndLeaveNoFile)
{
    std::string folder = VLMusic::cachePath(VLMusic::CachePlace::AudioFolder);
    // With no export running there is nothing to cancel, and the answer is false.
    EXPECT_EQ(m_js->answer("cancelCopyToSandbox").ret, (base::Value { { "status", false } }));

    for (bool cancel : { true, false }) {
        MusicLibrary::holdExports(true);
        int64_t copy = m_js->call("copyToSandbox", { { "url", song1 } });
        // Once the partial file exists the export is surely under way, so the cancel or failure
        // below has a file to clean up.
        ASSERT_TRUE(partialFileAppears(folder));
        EXPECT_TRUE(m_music->isExporting());
        if (cancel)
            EXPECT_EQ(m_js->answer("cancelCopyToSandbox").ret, (base::Value { { "status", true } }));
        else
            MusicLibrary::releaseHeldExports(true);
        auto reply = m_page->waitFor(copy);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->ret, (base::Value { { "status", false } }));
        // Both endings share code 4; only the message tells a cancelled export from a failed one.
        EXPECT_EQ(reply->err,
            (base::Value { { "code", 4 }, { "msg", cancel ? "export cancelled" : "export failed" } }));
        EXPECT_TRUE(reply->final);
        EXPECT_EQ(entries(folder), std::vector<std::string> {}) << "no partial file and no copy";
        EXPECT_FALSE(m_music->isExporting());
    }

    // A new copy cancels the running one, which answers so.
    MusicLibrary::holdExports(true);
    int64_t older = m_js->call("copyToSandbox", { { "url", song1 } });
    ASSERT_TRUE(partialFileAppears(folder));
    // The newer export is held as well, so the older one's answer must come from being cancelled
    // and not from finishing.
    int64_t newer = m_js->call("copyToSandbox", { { "url", song3 } });
    auto cancelled = m_page->waitFor(older);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->err, (base::Value { { "code", 4 }, { "msg", "export cancelled" } }));
    MusicLibrary::releaseHeldExports(false);
    auto done = m_page->waitFor(newer);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->ret, (base::Value { { "status", true }, { "realPath", audioFile(song3) } }));
    // Just the newer copy is left: the cancelled export has removed its partial file.
    EXPECT_EQ(entries(folder), std::vector<std::string> { XQSecurityUtils::sha256Value(song3) + ".mp3" });
}

TEST_F(MusicTest, CleanCacheByTarget)
{
    authorize("granted");
    // Fills both cache folders, so that cleaning one can be seen to spare the other.
    m_js->answer("scanMusic", { { "thumbnail", base::Value::object() } });
    m_js->answer("copyToSandbox", { { "url", song1 } });
    std::string thumbs = VLMusic::cachePath(VLMusic::CachePlace::ThumbnailFolder);
    std::string audio = VLMusic::cachePath(VLMusic::CachePlace::AudioFolder);
    ASSERT_FALSE(entries(thumbs).empty());
    ASSERT_TRUE(base::FileUtils::isFile(audioFile(song1)));

    EXPECT_EQ(m_js->answer("cleanCach", { { "target", "audio" } }).ret, (base::Value { { "status", true } }));
    EXPECT_FALSE(base::FileUtils::exists(audio));
    EXPECT_FALSE(entries(thumbs).empty()) << "thumbnails stay";

    // "audio" fails this time because its folder is already gone, and "video" because it is no
    // known target.
    for (const char* target : { "audio", "video" }) {
        Reply failed = m_js->answer("cleanCach", { { "target", target } });
        EXPECT_EQ(failed.ret, (base::Value { { "status", false } })) << target;
        ASSERT_TRUE(failed.err) << target;
        EXPECT_NE(failed.err->value("code", 0), 0) << target;
        EXPECT_TRUE(failed.err->at("userInfo").is_string()) << target;
    }
    // Without a target the whole cache root goes, including the thumbnails, and the missing audio
    // folder is no error.
    EXPECT_EQ(m_js->answer("cleanCach").ret, (base::Value { { "status", true } }));
    EXPECT_FALSE(base::FileUtils::exists(VLMusic::cachePath(VLMusic::CachePlace::Root)));
}

} // namespace
