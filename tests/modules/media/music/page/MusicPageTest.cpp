// The music library module from a real page: kiv.require reaches it under the shipped name, a
// scan lists the library a device profile gives, with thumbnails, and a song is copied into the
// sandbox; the picker the page presents is answered by a tap on its screen.

#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/MadeImages.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class MusicPageTest : public moduletest::ModulePageFixture {
protected:
    // The library of a device profile's "music" entry (authorization as given): three songs whose
    // files and artwork lie in the sandbox, the third a cloud item.
    void loadLibrary(const char* authorization)
    {
        std::string folder = m_sandbox.root() + "/library";
        base::FileUtils::createDirectory(folder);
        for (const char* name : { "one.m4a", "two.m4a", "three.m4a" })
            base::FileUtils::writeAtomically(folder + "/" + name, std::string(4096, 'm'));
        auto png = xqtest::flatPNG(30, 30);
        base::FileUtils::writeAtomically(folder + "/cover.png", std::string(png.begin(), png.end()));
        base::Value music = base::parseJSON(R"({ "songs": [
            { "title": "Morning Tide", "artist": "Aster Quill", "duration": 245.5, "file": "one.m4a",
              "artwork": "cover.png" },
            { "artist": "Aster Quill", "duration": 180, "file": "two.m4a" },
            { "title": "Cloud Waltz", "file": "three.m4a", "artwork": "cover.png", "cloud": true } ] })");
        music["authorization"] = authorization;
        std::string error;
        ASSERT_TRUE(device::SimulatedDevice::shared().loadProfile(
            { { "device", { { "music", music } } } }, &error, folder))
            << error;
    }
};

TEST_F(MusicPageTest, ScanAndCopyFromAPage)
{
    auto& library = device::SimulatedDevice::shared().musicLibrary();
    library.reset();
    loadLibrary("granted");

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page,
        "var music = kiv.require('VLMusic'), out = {}, done = false;"
        "music.scanMusic({ thumbnail: { width: 40, height: 40 } }, function (ret, err) {"
        "  out.count = ret.audios.length; out.thumb = ret.audios[0].thumbnail;"
        "  music.copyToSandbox({ url: ret.audios[0].url, savePath: 'fs://music/a.m4a' }, function (ret, err) "
        "{"
        "    out.copy = [ret.status, err]; out.path = ret.realPath; done = true; });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "done"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify([out.count, out.copy])"), "[2,[true,null]]");
    std::string thumbnail = evaluate(*page, "out.thumb").get<std::string>();
    EXPECT_NE(thumbnail.find("/Library/Caches/VLMusic/thumbFile/"), std::string::npos) << thumbnail;
    EXPECT_TRUE(base::FileUtils::isFile(thumbnail));
    EXPECT_TRUE(base::FileUtils::isFile(evaluate(*page, "out.path").get<std::string>()));
    library.reset();
}

// A page that presents the picker again while it is up: the first call is cancelled (answered once,
// finally) and the second one keeps its own thumbnail options; the user taps a song on the second.
TEST_F(MusicPageTest, PresentingAgainCancelsThePickerThatIsUp)
{
    auto& library = device::SimulatedDevice::shared().musicLibrary();
    library.reset();
    loadLibrary("undetermined");
    pickertest::PickerKeyWindow keyWindow;

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page,
        "var music = kiv.require('VLMusic'), first = [], second = [];"
        "music.presentMusic({}, function (ret, err) { first.push(ret.eventType); });"
        "music.presentMusic({ thumbnail: {}, multiple: false }, function (ret, err) {"
        "  second.push(ret.eventType); if (ret.audios) second.push(!!ret.audios[0].thumbnail); }); 0");
    ASSERT_TRUE(waitForScript(*page, "first.length >= 1 && second.length == 1"));
    auto screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->doneButton()) << "the second picker shows";
    EXPECT_EQ(evaluate(*page, "JSON.stringify([first, second])"), "[[\"cancel\"],[\"show\"]]")
        << "the first never showed";

    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 0));
    ASSERT_TRUE(waitForScript(*page, "second.length == 3"));
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify([first, second])"), "[[\"cancel\"],[\"show\",\"selected\",true]]");
    library.reset();
}

} // namespace
