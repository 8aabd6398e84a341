/*
 * Checks how image and progress elements turn page attributes into native views, layout and
 * events. Pictures come from the widget's folder, data URLs or a simulated photo library, and
 * since they are read off the main thread, tests poll frames until the expected events or images
 * arrive. Progress bars are driven through script and the test clock, with the bar's fraction and
 * frame read back. The photo library and the album image cache are shared by the whole process, so
 * album tests reset both before they start and reset the library again at the end.
 */
#include "native/components/basic/QNTImageComponent.h"
#include "native/components/basic/QNTImageView.h"
#include "native/components/basic/QNTProgressComponent.h"
#include "native/components/basic/QNTProgressView.h"
#include "native/core/QNTComponentManager.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/platform/media/HeldProbes.h"
#include "tests/platform/media/MediaClips.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Adds helpers for making pictures, filling the photo library, building album images and waiting
// for loads. Those that write or look up files need the widget's folder, so the tests call
// makePage() before them.
class ImageProgressTest : public xqtest::ComponentPageTest {
protected:
    // A PNG of the size in the widget's folder.
    std::string writeImage(const std::string& name, int width, int height)
    {
        // Written into the widget's folder, the picture can be named by a bare relative src such
        // as 'wide.png'.
        auto image = ui::Image::create(width, height);
        EXPECT_TRUE(image->writePNG(widgetFile(name)));
        return name;
    }
    // The photo library's items as a device profile's "photos" entry gives them: (identifier,
    // file in the widget's folder, is a movie).
    void loadPhotos(const std::vector<std::tuple<std::string, std::string, bool>>& items)
    {
        // Wraps the items in the nesting a device profile uses: "device", then "photos", then
        // "assets". A refused profile fails the test with the loader's own error text.
        base::Value assets = base::Value::array();
        for (const auto& [identifier, file, movie] : items)
            assets.push_back({ { "identifier", identifier }, { "file", widgetFile(file) }, { "movie", movie } });
        std::string error;
        EXPECT_TRUE(device::SimulatedDevice::shared().loadProfile(
            { { "device", { { "photos", { { "assets", assets } } } } } }, &error))
            << error;
    }
    // Script for a 100 x 100 image of the photo-library asset, its load and error events watched.
    static std::string albumImage(const std::string& id, const std::string& asset)
    {
        // The asset identifier goes in as src, and album: 'true' makes the element look it up in
        // the photo library instead of the widget's folder. The 100 x 100 box is the size that
        // pictures are fitted into.
        return "watch(document.createElement('image', { id: '" + id + "', src: '" + asset
            + "', album: 'true', style: 'width: 100px; height: 100px' }), ['load', 'error'])";
    }
    // Loads a body of a column of album images, one per (id, asset).
    void loadAlbumColumn(const std::vector<std::pair<std::string, std::string>>& images)
    {
        // With flex-start the images keep their own width instead of being stretched across the
        // column.
        std::string build
            = "var column = document.createElement('view', { style: 'align-items: flex-start' });\n";
        for (const auto& [id, asset] : images)
            build += "column.appendChild(" + albumImage(id, asset) + ");\n";
        loadBody(build + "body.appendChild(column);");
    }
    // Frames of the loop until `count` watched "load" or "error" events have come: images are read
    // and decoded off the main thread.
    bool waitForImageEvents(int count)
    {
        // Counting happens in script over the page's own `events` list, and each try runs a frame
        // first. More events than asked for also end the wait, so callers compare events()
        // afterwards to catch extras.
        return xqtest::waitFor([&] {
            frame();
            return eval("events.filter(function (e) { return e[1] === 'load' || e[1] === 'error'; }).length")
                       .get<int>()
                >= count;
        });
    }
    // Frames of the loop until the image components of `ids` show an image.
    bool waitForImages(const std::vector<std::string>& ids)
    {
        bool shown = xqtest::waitFor([&] {
            frame();
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                // The cast is unchecked, so the ids have to name image components that exist on
                // the page.
                return std::static_pointer_cast<QNTImageComponent>(component(id))->getImage() != nullptr;
            });
        });
        // One more frame lets layout take in the size of the picture that arrived last.
        frame();
        return shown;
    }
};

TEST_F(ImageProgressTest, AnImageKeepsItsAspectRatioInAFixedWidth)
{
    makePage();
    writeImage("wide.png", 200, 100);
    loadBody(R"(
        var img = watch(document.createElement('image', { id: 'img', src: 'wide.png', style: 'width: 300px' }),
            ['load', 'error']);
        var free = document.createElement('img', { id: 'free', src: 'wide.png' });
        var column = document.createElement('view', { style: 'align-items: flex-start' });
        column.appendChild(img);
        column.appendChild(free);
        body.appendChild(column);)");
    ASSERT_TRUE(waitForImages({ "img", "free" }));
    // The picture is 2:1, so a width of 300 gives a height of 300 x 100 / 200 = 150. The second
    // image has no style and takes the picture's own 200 x 100.
    EXPECT_EQ(component("img")->calculatedFrame().size, ui::Size(300, 150));
    EXPECT_EQ(component("free")->calculatedFrame().size, ui::Size(200, 100));
    // The load event carries the picture's size, 200 x 100, not the 300 x 150 of the view. The
    // other image is not watched and adds nothing.
    EXPECT_EQ(events(), R"([["img","load",{"height":100,"width":200}]])");
    EXPECT_EQ(eval("els.body.getAttribute('offsetWidth')"), 375);
}

TEST_F(ImageProgressTest, FailuresReportLoadFailed)
{
    makePage();
    // Three ways to fail: a file that does not exist, a data URL without the base64 marker, and
    // base64 content that is no picture. They report the same message, in page order.
    loadBody(R"(
        body.appendChild(watch(document.createElement('image', { id: 'missing', src: 'nothing.png' }), ['load', 'error']));
        body.appendChild(watch(document.createElement('image', { id: 'bad', src: 'data:image/png,AAAA' }), ['load', 'error']));
        body.appendChild(watch(document.createElement('image', { id: 'junk', src: 'data:image/png;base64,AAAA' }), ['error']));)");
    ASSERT_TRUE(waitForImageEvents(3));
    EXPECT_EQ(events(),
        R"([["missing","error",{"errMsg":"load failed"}],)"
        R"(["bad","error",{"errMsg":"load failed"}],["junk","error",{"errMsg":"load failed"}]])");
}

// A file far larger than any picture (a sparse file of 2 GiB named .png) fails to load without
// being read: the page hears "load failed" and memory does not grow by the file.
TEST_F(ImageProgressTest, AnImageFileLargerThanAnyPictureFailsUnread)
{
    makePage();
    int fd = ::open(widgetFile("sparse.png").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file with ftruncate sets its length without writing data. The 2 is
    // widened before the shift because 2 << 30 does not fit in a 32-bit int.
    ASSERT_EQ(::ftruncate(fd, int64_t(2) << 30), 0);
    ::close(fd);
    // Taken before the page asks for the picture, so that the difference below covers the whole
    // attempt to load it.
    int64_t before = xqtest::residentBytes();
    loadBody("body.appendChild(watch(document.createElement('image', { id: 's', src: 'sparse.png' }), "
             "['load', 'error']));");
    ASSERT_TRUE(waitForImageEvents(1));
    EXPECT_EQ(events(), R"([["s","error",{"errMsg":"load failed"}]])");
    // The limit on encoded image bytes serves as the bound, leaving room for ordinary growth while
    // a 2 GiB read would go past it.
    EXPECT_LT(xqtest::residentBytes() - before, base::limits::maxEncodedImageBytes);
}

// A picture the page may not read (outside the sandbox, by path, URL or a link planted in the
// widget's folder) fails as a missing one; the widget's own picture loads.
TEST_F(ImageProgressTest, APictureOutsideThePagesAreasFailsToLoad)
{
    makePage();
    xqtest::TemporaryDirectory outside;
    auto picture = ui::Image::create(20, 10);
    ASSERT_TRUE(picture->writePNG(outside.file("secret.png")));
    // The link's own path is inside the widget's folder and only its target is outside, so a check
    // of the path text alone would let it through.
    ASSERT_EQ(::symlink(outside.file("secret.png").c_str(), widgetFile("linked.png").c_str()), 0);
    writeImage("own.png", 20, 10);
    // The four sources become i0 to i3 in order: absolute path, file URL, planted link, and the
    // widget's own picture, which shows that the folder itself stays readable.
    loadBody("['" + outside.file("secret.png") + "', 'file://" + outside.file("secret.png")
        + "', 'linked.png', 'own.png'].forEach(function (src, i) {"
          "  body.appendChild(watch(document.createElement('image', { id: 'i' + i, src: src }), ['load', "
          "'error']));"
          "});");
    ASSERT_TRUE(waitForImageEvents(4));
    EXPECT_EQ(events(),
        R"([["i0","error",{"errMsg":"load failed"}],["i1","error",{"errMsg":"load failed"}],)"
        R"(["i2","error",{"errMsg":"load failed"}],["i3","load",{"height":10,"width":20}]])");
}

TEST_F(ImageProgressTest, ADataURLShowsItsImage)
{
    auto image = ui::Image::create(40, 30);
    // The picture is encoded in memory and travels inside the src, so no file is involved.
    std::string url = "data:image/png;base64," + base64EncodedString(image->pngData());
    loadBody("body.appendChild(watch(document.createElement('image', { id: 'd', src: '" + url
        + "' }), ['load', 'error']));");
    ASSERT_TRUE(waitForImageEvents(1));
    EXPECT_EQ(events(), R"([["d","load",{"height":30,"width":40}]])");
    auto component = std::static_pointer_cast<QNTImageComponent>(this->component("d"));
    ASSERT_TRUE(component->getImage());
    EXPECT_EQ(component->getImage()->size(), ui::Size(40, 30));
    // An attribute that does not exist reads as undefined in script. String() turns it into text
    // that can be compared here.
    EXPECT_EQ(eval("String(els.body.getAttribute('nothing'))"), "undefined");
}

TEST_F(ImageProgressTest, WidthFixCountsThePadding)
{
    makePage();
    writeImage("photo.png", 640, 480);
    loadBody(R"(
        var box = document.createElement('view', { style: 'align-items: flex-start' });
        box.appendChild(document.createElement('image', { id: 'img', src: 'photo.png', mode: 'widthFix',
            style: 'width: 320px; padding-top: 10px; padding-bottom: 10px' }));
        body.appendChild(box);)");
    ASSERT_TRUE(waitForImages({ "img" }));
    frame();
    auto img = std::static_pointer_cast<QNTImageComponent>(component("img"));
    EXPECT_TRUE(img->widthFix());
    // At 320 wide the 640 x 480 picture is 320 x 480 / 640 = 240 high, and the paddings of 10
    // above and below make 260. The image view inside keeps the 240 and starts at y 10.
    EXPECT_EQ(img->calculatedFrame().size, ui::Size(320, 260));
    EXPECT_EQ(img->imageView()->frame(), ui::Rect(0, 10, 320, 240));
    // Filling does not distort the picture, since the view already has its proportions.
    EXPECT_EQ(img->imageView()->contentMode(), ui::ContentMode::ScaleToFill);
}

TEST_F(ImageProgressTest, ModesSetTheContentMode)
{
    loadBody("body.appendChild(document.createElement('image', { id: 'img' })); els.img = body;");
    auto img = std::static_pointer_cast<QNTImageComponent>(component("img"));
    struct Case {
        const char* mode;
        ui::ContentMode expected;
    };
    // The cases run in turn on one component, so each starts from the mode the one before left.
    // The unknown "nonsense" follows "center" and reads as Center.
    const Case cases[] = { { "aspectFit", ui::ContentMode::ScaleAspectFit },
        { "aspectFill", ui::ContentMode::ScaleAspectFill }, { "center", ui::ContentMode::Center },
        { "nonsense", ui::ContentMode::Center }, { "top left", ui::ContentMode::TopLeft },
        { "bottom right", ui::ContentMode::BottomRight }, { "scaleToFill", ui::ContentMode::ScaleToFill } };
    for (const auto& entry : cases) {
        // The attribute is set through the component manager by the component's ref, without going
        // through script.
        m_page->componentManager()->setAttribute(base::Value { { "mode", entry.mode } }, img->ref());
        EXPECT_EQ(img->imageView()->contentMode(), entry.expected) << entry.mode;
    }
    EXPECT_FALSE(img->widthFix());
}

TEST_F(ImageProgressTest, ActiveProgressEndsAfterHalfASecond)
{
    loadBody(R"(
        var bar = watch(document.createElement('progress', { id: 'bar', style: 'width: 200px; height: 4px' }),
            ['activeend']);
        body.appendChild(bar);
        els.bar = bar;)");
    auto bar = std::static_pointer_cast<QNTProgressComponent>(component("bar"));
    auto view = bar->progressView();
    // With no colours given, the track and the bar take the component's defaults.
    EXPECT_EQ(view->backgroundColor(), XQColor::colorFromNSString("#ebebeb"));
    EXPECT_EQ(view->bar()->backgroundColor(), XQColor::colorFromNSString("#006bff"));

    eval("els.bar.setAttributes({ active: 'true', percent: '30' })");
    // The fraction jumps to its new value at once; what takes half a second is the event that
    // reports the end.
    EXPECT_NEAR(view->progress(), 0.3, 1e-6);
    // The steps bracket the half second: silent at 0.45, reported by 0.55.
    m_clock.advance(0.45);
    EXPECT_EQ(events(), "[]");
    m_clock.advance(0.1);
    EXPECT_EQ(events(), R"([["bar","activeend",null]])");
    // 30 percent of the 200 px track is 60.
    EXPECT_NEAR(view->bar()->frame().size.width, 60, 1e-4);

    eval("els.bar.setAttribute('percent', '30')"); // unchanged: nothing
    // Values outside 0 to 100 are dropped rather than clamped: the fraction stays at 0.3 and no
    // second "activeend" comes, even a second later.
    eval("els.bar.setAttribute('percent', '-1')");
    eval("els.bar.setAttribute('percent', '101')");
    m_clock.advance(1);
    EXPECT_NEAR(view->progress(), 0.3, 1e-6);
    EXPECT_EQ(events(), R"([["bar","activeend",null]])");
}

TEST_F(ImageProgressTest, ValueCountsAgainstMax)
{
    loadBody(R"(
        var bar = document.createElement('progress', { id: 'bar', backgroundColor: '#ff0000',
            progressBarColor: '#00ff00', style: 'width: 200px; height: 4px' });
        body.appendChild(bar);
        els.bar = bar;)");
    auto bar = std::static_pointer_cast<QNTProgressComponent>(component("bar"));
    EXPECT_EQ(bar->progressView()->backgroundColor(), XQColor::colorFromNSString("#ff0000"));
    eval("els.bar.setAttributes({ max: '200', value: '50' })");
    // The value is divided by max: 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(bar->progressView()->progress(), 0.25);
    // 250 is above the max of 200, so it is ignored. Clamping would have given 1.
    eval("els.bar.setAttribute('value', '250')");
    EXPECT_DOUBLE_EQ(bar->progressView()->progress(), 0.25);
    EXPECT_DOUBLE_EQ(bar->max(), 200);
    frame();
    EXPECT_NEAR(bar->progressView()->bar()->frame().size.width, 50, 1e-6);
}

// "album" images come from the device's photo library by asset identifier, scaled to the view's
// size, and from the memory cache the next time; an unknown identifier fails.
TEST_F(ImageProgressTest, AnAlbumAssetLoadsFromThePhotoLibrary)
{
    auto& library = device::SimulatedDevice::shared().photoLibrary();
    // Items and cached pictures left by an earlier test would otherwise answer for the same
    // identifiers, so both are cleared before the page is made.
    library.reset();
    QNTImageView::clearAlbumCacheForTesting();
    makePage();
    writeImage("photo.png", 400, 200);
    loadPhotos({ { "A1B2/L0/001", "photo.png", false } });
    loadAlbumColumn({ { "a", "A1B2/L0/001" }, { "none", "Z9/L0/404" } });
    ASSERT_TRUE(waitForImageEvents(2));
    // The unknown identifier's error comes ahead of the picture's load, although its image stands
    // second in the column.
    EXPECT_EQ(
        events(), R"([["none","error",{"errMsg":"load failed"}],["a","load",{"height":50,"width":100}]])");
    // Fitted into 100 x 100 points at the screen's scale: 100 x 50 points.
    auto image = std::static_pointer_cast<QNTImageComponent>(component("a"))->getImage();
    ASSERT_TRUE(image);
    double scale = ui::Screen::main().scale();
    EXPECT_EQ(image->size(), ui::Size(100, 50));
    // size() counts points and pixelWidth() counts pixels: on a screen of scale 2, the 100 x 50
    // points would be 200 x 100 pixels.
    EXPECT_EQ(image->pixelWidth(), static_cast<int>(100 * scale));
    EXPECT_EQ(image->pixelHeight(), static_cast<int>(50 * scale));

    // The same identifier again: the cached image itself.
    clearEvents();
    eval("els.body.appendChild(" + albumImage("again", "A1B2/L0/001") + ")");
    // No polling is needed this time: a cached picture is delivered by draining the main loop.
    m_clock.drain();
    frame();
    EXPECT_EQ(events(), R"([["again","load",{"height":50,"width":100}]])");
    // Compares pointers, so a second decode of the same photo would fail even with an equal size.
    EXPECT_EQ(std::static_pointer_cast<QNTImageComponent>(component("again"))->getImage(), image);
    library.reset();
}

// A movie asset shows its first frame, read on the media probe queue: while the queue waits for a
// slow server the page goes on (the loop's timers, its other images), the movie's image loads
// once its turn comes, and a page closed meanwhile is answered nothing.
TEST_F(ImageProgressTest, AnAlbumMovieShowsItsFrameWithoutHoldingThePage)
{
    auto& library = device::SimulatedDevice::shared().photoLibrary();
    library.reset();
    QNTImageView::clearAlbumCacheForTesting();
    makePage();
    ASSERT_TRUE(mediatest::makeTestClip(widgetFile("clip.avi"), 1));
    writeImage("photo.png", 400, 200);
    loadPhotos({ { "M0V1/L0/001", "clip.avi", true }, { "A1B2/L0/001", "photo.png", false } });

    // Held in an optional so that the hold can be started, ended and started again within one
    // test.
    std::optional<mediatest::HeldProbes> held;
    held.emplace();
    ASSERT_TRUE(held->holding());
    loadAlbumColumn({ { "movie", "M0V1/L0/001" }, { "photo", "A1B2/L0/001" } });
    bool fired = false;
    // Queued while the probes are held. It fires on the drain below only if the main loop is not
    // blocked waiting for the movie.
    base::RunLoop::main().performAfter(0, [&] { fired = true; });
    m_clock.drain();
    frame();
    EXPECT_TRUE(fired) << "the main loop's timers fire meanwhile";
    // One event is enough here: the photo does not go through the probe queue, so it arrives while
    // the movie is still waiting.
    ASSERT_TRUE(waitForImageEvents(1));
    EXPECT_EQ(events(), R"([["photo","load",{"height":50,"width":100}]])");
    auto movie = std::static_pointer_cast<QNTImageComponent>(component("movie"));
    EXPECT_FALSE(movie->getImage()) << "the frame waits its turn";

    held->release();
    // The frame is read off the main thread, so its arrival is polled for; the drain and frame
    // afterwards deliver the load event to the page.
    ASSERT_TRUE(xqtest::waitFor([&] { return movie->getImage() != nullptr; }));
    held.reset();
    m_clock.drain();
    frame();
    // The clip's frame has a 4:3 shape, so fitting it into 100 x 100 gives 100 x 75.
    EXPECT_EQ(events(),
        R"([["photo","load",{"height":50,"width":100}],["movie","load",{"height":75,"width":100}]])");
    double scale = ui::Screen::main().scale();
    EXPECT_EQ(movie->getImage()->pixelWidth(), static_cast<int>(100 * scale));
    EXPECT_EQ(movie->getImage()->pixelHeight(), static_cast<int>(75 * scale));

    // The page closes while another movie's frame waits.
    QNTImageView::clearAlbumCacheForTesting();
    held.emplace();
    ASSERT_TRUE(held->holding());
    eval("els.body.appendChild(" + albumImage("late", "M0V1/L0/001") + ")");
    m_clock.drain();
    // A weak reference lets the test see the view go without keeping it alive itself.
    std::weak_ptr<QNTImageView> lateView
        = std::static_pointer_cast<QNTImageComponent>(component("late"))->imageView();
    // More probes are pending than there are threads to run them, so at least one has not started
    // when the page goes.
    EXPECT_GT(media::MediaProbe::pending(), media::MediaProbe::threadCount);
    // The test's own reference to a component of the page is dropped first, so that it does not
    // outlive the page.
    movie.reset();
    m_page.reset();
    m_clock.drain();
    EXPECT_TRUE(lateView.expired()) << "the image view went with its page";
    // The held probes finish after the page has gone, so the late frame's answer finds no view.
    // Draining must then bring the count of pending probes back to zero.
    held.reset();
    m_clock.drain();
    EXPECT_EQ(media::MediaProbe::pending(), 0u);
    library.reset();
}

// Page numbers of every size for a progress's percent, max and value: the fraction stays finite
// and the bar's frame too; the page goes on answering.
TEST_F(ImageProgressTest, ProgressNumbersOfAnySizeKeepTheBarFinite)
{
    loadBody(
        "els.bar = document.createElement('progress', { id: 'bar', style: 'width: 200px; height: 4px' });"
        "body.appendChild(els.bar);");
    auto bar = std::static_pointer_cast<QNTProgressComponent>(component("bar"));
    // Unquoted entries reach the component as script numbers, quoted ones as text to be parsed.
    // 1e39 is beyond the range of a float but not of a double, while '1e999' is beyond both.
    const char* values[]
        = { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39", "1e300", "'1e19'", "'1e999'", "'-1e39'" };
    // One bar takes the whole series, so an odd max left by the second round is still in force
    // while the values of the third are tried.
    for (const char* name : { "percent", "max", "value" }) {
        for (const char* value : values) {
            SCOPED_TRACE(std::string(name) + " = " + value);
            eval(std::string("els.bar.setAttribute('") + name + "', " + value + ")");
            frame();
            double progress = bar->progressView()->progress();
            // An ASSERT ends the test at the first bad pair, and the trace above names the
            // attribute and value that caused it.
            ASSERT_TRUE(std::isfinite(progress)) << progress;
            ASSERT_LE(progress, 1);
            ui::Rect shown = bar->progressView()->bar()->frame();
            ASSERT_TRUE(std::isfinite(shown.size.width) && std::isfinite(shown.origin.x));
            ASSERT_TRUE(std::isfinite(bar->max()));
            // A trivial sum shows that the script engine still answers after the odd number.
            ASSERT_EQ(eval("1 + 1"), 2);
        }
    }
    // Sound numbers still work afterwards.
    eval("els.bar.setAttribute('percent', '70')");
    EXPECT_NEAR(bar->progressView()->progress(), 0.7, 1e-6);
}

// An album image of any size the page names is made no larger than the engine's largest surface.
TEST_F(ImageProgressTest, AnAlbumImageOfAnySizeStaysWithinTheLargestSurface)
{
    auto& library = device::SimulatedDevice::shared().photoLibrary();
    library.reset();
    QNTImageView::clearAlbumCacheForTesting();
    makePage();
    writeImage("photo.png", 400, 200);
    // One huge size only: its picture is a real surface of the largest side.
    const char* values[] = { "NaN", "Infinity", "-1", "0", "'1e19'" };
    std::string build
        = "var column = document.createElement('view', { style: 'align-items: flex-start' });\n";
    int index = 0;
    for (const char* value : values) {
        // An identifier of its own for each size keeps a picture cached for one size from standing
        // in for another.
        std::string asset = "A1B2/L0/00" + std::to_string(index);
        // The profile is loaded once per item, and the images are not created until after the
        // loop, so a later load has to leave the earlier assets in place.
        loadPhotos({ { asset, "photo.png", false } });
        // The width and height attributes carry the odd sizes, while the style keeps the view
        // itself at 10 x 10.
        build += "column.appendChild(watch(document.createElement('image', { id: 'i" + std::to_string(index)
            + "', src: '" + asset + "', album: 'true', width: " + value + ", height: " + value
            + ", style: 'width: 10px; height: 10px' }), ['load', 'error']));\n";
        ++index;
    }
    loadBody(build + "body.appendChild(column);");
    ASSERT_TRUE(waitForImageEvents(index));
    for (int i = 0; i < index; ++i) {
        SCOPED_TRACE(values[i]);
        auto image
            = std::static_pointer_cast<QNTImageComponent>(component("i" + std::to_string(i)))->getImage();
        ASSERT_TRUE(image);
        // Sizes that make no sense, such as NaN, -1 or 0, must still give a picture with at least
        // one pixel across.
        EXPECT_GT(image->pixelWidth(), 0);
        EXPECT_LE(image->pixelWidth(), base::limits::maxSurfaceSide);
        EXPECT_LE(image->pixelHeight(), base::limits::maxSurfaceSide);
        EXPECT_TRUE(std::isfinite(image->size().width) && std::isfinite(image->size().height));
    }
    auto huge
        = std::static_pointer_cast<QNTImageComponent>(component("i" + std::to_string(index - 1)))->getImage();
    EXPECT_EQ(huge->pixelWidth(), base::limits::maxSurfaceSide)
        << "the huge one keeps its aspect at the largest side";
    // The photo is 400 x 200, so with the width at the largest side the height is half of it.
    EXPECT_EQ(huge->pixelHeight(), base::limits::maxSurfaceSide / 2);
    // Five loads for five images means that none of the sizes ended in an error; on failure the
    // event list is printed.
    EXPECT_EQ(eval("events.filter(function (e) { return e[1] === 'load'; }).length"), index) << events();
    library.reset();
}
