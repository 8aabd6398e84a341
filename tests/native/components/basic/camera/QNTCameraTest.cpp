// The camera component on a native page of the simulated device: its preview drawn from the
// camera's feed, photos and movies written to the temporary directory and answered to the page,
// codes read in scan-code mode, a refused camera, and the attributes and gestures reaching the
// session (the capture following its window and the application's background: CameraWindowsTest).
// Real GStreamer pipelines are awaited; a recording's length is set by the run loop's manual clock.

#include "native/components/basic/camera/QNTCameraComponent.h"
#include "native/components/basic/camera/QNTCameraView.h"
#include "native/components/basic/camera/QNTCaptureSessionAssetWriterCoordinator.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/ProcessFigures.h"
#include "tests/platform/media/MovieFacts.h"
#include "tests/platform/media/QRCodePictures.h"
#include "tests/support/Waiting.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Sandbox.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

using xqtest::waitFor;

class CameraPageTest : public xqtest::ComponentPageTest {
protected:
    CameraPageTest() { resetDevice(); }
    ~CameraPageTest() override
    {
        m_page.reset();
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        resetDevice();
    }
    static void resetDevice()
    {
        auto& device = device::SimulatedDevice::shared();
        device.camera().reset();
        device.microphone().reset();
        device.permissions().reset();
    }

    // A page in a window whose body holds one camera "cam" of `attributes` (script object text),
    // its events recorded.
    void loadCamera(const std::string& attributes = "", const std::string& script = "")
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody("window.answers = [];\n"
                 "els.cam = watch(document.createElement('camera', { id: 'cam', style: 'width: 300px; "
                 "height: 400px'"
            + attributes
            + " }), ['initdone', 'scancode', 'stop', 'error']);\n"
              "body.appendChild(els.cam);\n"
            + script);
        frame();
    }
    std::shared_ptr<QNTCameraComponent> camera()
    {
        return std::dynamic_pointer_cast<QNTCameraComponent>(component("cam"));
    }
    std::shared_ptr<QNTCameraView> view() { return camera()->cameraView(); }
    std::shared_ptr<QNTCaptureSessionCoordinator> coordinator() { return view()->captureCoordinator(); }
    QNTCaptureSessionAssetWriterCoordinator* recorder()
    {
        return dynamic_cast<QNTCaptureSessionAssetWriterCoordinator*>(coordinator().get());
    }
    media::CaptureSession& session() { return *coordinator()->captureSession(); }
    // Waits for the pipeline ("initdone") and for `frames` frames of the camera.
    void waitForFrames(uint64_t frames = 1)
    {
        ASSERT_TRUE(waitFor([&] { return coordinator() != nullptr; })) << events();
        uint64_t target = session().frameCount() + frames;
        ASSERT_TRUE(waitFor([&] { return session().frameCount() >= target; })) << session().lastError();
    }
    // Calls a method; its answers land in `answers` as [ret, err] under `key`.
    void call(const std::string& method, const std::string& param, const std::string& key)
    {
        eval("els.cam.call('" + method + "', " + param + ", function (ret, err) { answers.push(['" + key
            + "', ret === undefined ? null : ret, err === undefined ? null : err]); })");
    }
    base::Value answers() { return base::Value::parse(eval("JSON.stringify(answers)").get<std::string>()); }
    // The answers under `key`, waiting for at least `count`.
    std::vector<base::Value> answersFor(const std::string& key, size_t count = 1)
    {
        std::vector<base::Value> found;
        waitFor([&] {
            found.clear();
            for (const auto& answer : answers()) {
                if (answer[0] == key)
                    found.push_back(answer);
            }
            return found.size() >= count;
        });
        return found;
    }
    // A 360 x 640 picture for the camera's feed: the top half `top`, the bottom half `bottom`, with
    // a fine checker in the middle band that a low JPEG quality loses.
    std::string writeFeed(unsigned top, unsigned bottom)
    {
        cairo_surface_t* page = mediatest::makePage(360, 640, bottom);
        cairo_t* cr = cairo_create(page);
        cairo_set_source_rgb(
            cr, ((top >> 16) & 0xff) / 255.0, ((top >> 8) & 0xff) / 255.0, (top & 0xff) / 255.0);
        cairo_rectangle(cr, 0, 0, 360, 320);
        cairo_fill(cr);
        for (int y = 280; y < 360; y += 2) {
            for (int x = (y / 2) % 2 * 2; x < 360; x += 4) {
                cairo_set_source_rgb(cr, (x * 7 % 255) / 255.0, (y * 13 % 255) / 255.0, 0.5);
                cairo_rectangle(cr, x, y, 2, 2);
            }
        }
        cairo_fill(cr);
        cairo_destroy(cr);
        std::string path = m_directory.file("feed.png");
        EXPECT_TRUE(mediatest::writePage(page, path));
        device::SimulatedDevice::shared().camera().setFeedFile(path);
        return path;
    }
    // A path of the temporary directory named by a globally unique string and the extension.
    static bool isTemporaryFile(const std::string& path, const std::string& extension)
    {
        std::string tmp = base::Sandbox::current().tmpPath() + "/";
        const std::regex name("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\." + extension);
        return path.rfind(tmp, 0) == 0 && std::regex_match(path.substr(tmp.size()), name);
    }
    size_t count(const std::string& name)
    {
        return size_t(
            eval("events.filter(function (e) { return e[1] === '" + name + "'; }).length").get<int>());
    }

    std::shared_ptr<ui::Window> m_window;
};

// The preview shows the camera's feed, cut to fill the component (aspect fill): drawn to a PNG.
TEST_F(CameraPageTest, ThePreviewDrawsTheCamerasFeed)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    EXPECT_EQ(events(), R"([["cam","initdone",null]])");
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(image);
    ASSERT_TRUE(ui::Renderer::writePNG(image, m_directory.file("camera-preview.png")));
    if (const char* keep = std::getenv("XQ_KEEP_RENDERS"))
        (void)ui::Renderer::writePNG(image, std::string(keep) + "/camera-preview.png");
    // 300 x 400 points show a 360 x 640 picture at 300 / 360: 533 points high, centred, so 67 are
    // cut off above and below; the red half above, the blue below (the checkered band between),
    // outside the camera the white body.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 150, 40), "#ff0000"))
        << xqtest::colourAt(*image, 150, 40);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 5, 40), "#ff0000"));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 150, 380), "#0000ff"))
        << xqtest::colourAt(*image, 150, 380);
    EXPECT_FALSE(xqtest::colourNear(xqtest::colourAt(*image, 320, 40), "#ff0000"));
    EXPECT_FALSE(xqtest::colourNear(xqtest::colourAt(*image, 150, 450), "#0000ff"));
}

// Without a feed the camera shows its moving test pattern: a ball on black.
TEST_F(CameraPageTest, WithoutAFeedThePreviewShowsTheMovingPattern)
{
    loadCamera();
    waitForFrames(1);
    auto first = view()->previewLayer()->contents();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelWidth(), media::CameraSource::patternWidth);
    EXPECT_EQ(first->pixelHeight(), media::CameraSource::patternHeight);
    waitForFrames(3);
    auto later = view()->previewLayer()->contents();
    EXPECT_NE(first->pngData(), later->pngData());
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(image);
    if (const char* keep = std::getenv("XQ_KEEP_RENDERS"))
        (void)ui::Renderer::writePNG(image, std::string(keep) + "/camera-pattern.png");
    EXPECT_EQ(xqtest::colourAt(*image, 2, 2), "#000000");
    EXPECT_EQ(xqtest::colourAt(*image, 340, 2), "#ffffff");
}

TEST_F(CameraPageTest, TakePhotoAnswersAJPEGOfTheAskedQualityInTheTemporaryDirectory)
{
    std::string feed = writeFeed(0x20a040, 0xf0c020);
    loadCamera();
    waitForFrames(2);
    auto original = ui::Image::fromFile(feed);
    ASSERT_TRUE(original);
    // How far a photo's pixels are from the feed's in the checkered band.
    auto difference = [&](const ui::Image& photo) {
        double sum = 0;
        for (int y = 280; y < 360; ++y) {
            for (int x = 0; x < 360; ++x) {
                auto a = photo.pixel(x, y);
                auto b = original->pixel(x, y);
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        }
        return sum / (80 * 360);
    };
    std::map<std::string, double> differences;
    for (const char* quality : { "low", "normal", "high", "medium" }) {
        SCOPED_TRACE(quality);
        call("takePhoto", std::string("{ quality: '") + quality + "' }", quality);
        auto found = answersFor(quality);
        ASSERT_EQ(found.size(), 1u) << answers().dump();
        EXPECT_TRUE(found[0][2].is_null()) << found[0].dump();
        std::string path = found[0][1].value("tempImagePath", "");
        EXPECT_TRUE(isTemporaryFile(path, "jpg")) << path;
        auto bytes = base::FileUtils::readBytes(path);
        ASSERT_TRUE(bytes);
        ASSERT_GE(bytes.value().size(), 3u);
        EXPECT_EQ(bytes.value()[0], 0xff);
        EXPECT_EQ(bytes.value()[1], 0xd8);
        auto photo = ui::Image::fromData(bytes.value());
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->pixelWidth(), 360);
        EXPECT_EQ(photo->pixelHeight(), 640);
        EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*photo, 100, 100), "#20a040", 8));
        differences[quality] = difference(*photo);
    }
    // The photo went through the asked quality's compression: low loses the most of the fine
    // pattern, high the least; "medium" is "normal".
    EXPECT_GT(differences["low"], differences["normal"]);
    EXPECT_GT(differences["normal"], differences["high"]);
    EXPECT_NEAR(differences["medium"], differences["normal"], 0.01);
    // Each photo is a file of its own.
    std::set<std::string> paths;
    for (const auto& answer : answers())
        paths.insert(answer[1].value("tempImagePath", ""));
    EXPECT_EQ(paths.size(), 4u);
}

// startRecord and stopRecord on the manual clock: 2 s of frames give a 2 s MP4 of H.264 and AAC,
// with a JPEG thumbnail of its first frame beside it, named after it.
TEST_F(CameraPageTest, ARecordingAnswersAnMP4AndAThumbnailOfTheRecordedTime)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    // Nothing records yet: answered at once without paths.
    call("stopRecord", "null", "early");
    auto early = answersFor("early");
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0][1].dump(), R"({"tempThumbPath":"","tempVideoPath":""})");

    call("startRecord", "null", "start");
    call("startRecord", "null", "again");
    ASSERT_EQ(answersFor("again").size(), 1u);
    EXPECT_EQ(answersFor("start")[0][1].dump(), "{}");
    EXPECT_EQ(answersFor("again")[0][2].value("msg", ""), "the recording cannot be started");
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
    // 20 frames 0.1 s apart on the clock.
    for (int i = 0; i < 20; ++i) {
        uint64_t seen = session().frameCount();
        ASSERT_TRUE(waitFor([&] { return session().frameCount() > seen; }));
        m_clock.advance(0.1);
    }
    uint64_t seen = session().frameCount();
    ASSERT_TRUE(waitFor([&] { return session().frameCount() > seen; }));
    call("stopRecord", "null", "stop");
    call("stopRecord", "null", "stop");
    auto stops = answersFor("stop", 2);
    ASSERT_EQ(stops.size(), 2u) << answers().dump();
    EXPECT_EQ(stops[0][1], stops[1][1]);
    std::string movie = stops[0][1].value("tempVideoPath", "");
    std::string thumb = stops[0][1].value("tempThumbPath", "");
    EXPECT_TRUE(isTemporaryFile(movie, "mp4")) << movie;
    EXPECT_EQ(thumb, movie.substr(0, movie.size() - 3) + "jpg");
    EXPECT_EQ(recorder()->recordingStatus(), QNTRecordingStatusIdle);

    auto facts = mediatest::discoverMovie(movie);
    ASSERT_TRUE(facts.duration) << movie;
    EXPECT_NEAR(*facts.duration, 2.0, 0.05);
    ASSERT_EQ(facts.videoCaps.size(), 1u);
    EXPECT_NE(facts.videoCaps[0].find("video/x-h264"), std::string::npos);
    EXPECT_EQ(facts.width, 360);
    EXPECT_EQ(facts.height, 640);
    ASSERT_EQ(facts.audioCaps.size(), 1u);
    EXPECT_NE(facts.audioCaps[0].find("audio/mpeg"), std::string::npos);
    auto thumbnail = ui::Image::fromFile(thumb);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->format(), "jpeg");
    // At most the screen's scale times the view's width a side: 2 x 300.
    EXPECT_EQ(thumbnail->pixelHeight(), 600);
    EXPECT_EQ(thumbnail->pixelWidth(), 338);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*thumbnail, 169, 100), "#ff0000", 40))
        << xqtest::colourAt(*thumbnail, 169, 100);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*thumbnail, 169, 500), "#0000ff", 40))
        << xqtest::colourAt(*thumbnail, 169, 500);
}

// A stop asked for while the writer is still being prepared ends the recording once it has
// begun; leaving the window ends a recording too (its file is finished).
TEST_F(CameraPageTest, AnEarlyStopAndLeavingTheWindowEndTheRecording)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    call("startRecord", "null", "start");
    call("stopRecord", "null", "stop");
    auto stops = answersFor("stop");
    ASSERT_EQ(stops.size(), 1u) << answers().dump();
    EXPECT_TRUE(stops[0][2].is_null()) << stops[0].dump();
    EXPECT_TRUE(base::FileUtils::isFile(stops[0][1].value("tempVideoPath", "")));

    // A stop as soon as the writer records, most often before the camera's next picture, waits
    // for that picture: the movie is never empty.
    call("startRecord", "null", "begun");
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
    call("stopRecord", "null", "ended");
    auto ended = answersFor("ended");
    ASSERT_EQ(ended.size(), 1u) << answers().dump();
    EXPECT_TRUE(ended[0][2].is_null()) << ended[0].dump();
    EXPECT_TRUE(base::FileUtils::isFile(ended[0][1].value("tempVideoPath", "")));

    call("startRecord", "null", "second");
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
    // Frames come 0.1 s apart: the writer has the first ones well before the third is seen.
    waitForFrames(3);
    m_page->pageView()->removeFromSuperview();
    EXPECT_FALSE(session().isRunning());
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusIdle; }));
    EXPECT_TRUE(base::FileUtils::isFile(recorder()->recordingURL()));
    m_window->addSubview(m_page->pageView());
    EXPECT_TRUE(session().isRunning());
}

TEST_F(CameraPageTest, AQRCodeInTheFeedFiresScanCodeOncePerSecond)
{
    ASSERT_TRUE(mediatest::writeQRCodePicture(
        m_directory.file("code.png"), "https://example.com/item?id=42", 360, 640));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("code.png"));
    loadCamera(", mode: 'scanCode'");
    ASSERT_TRUE(waitFor([&] { return events().find("scancode") != std::string::npos; })) << events();
    EXPECT_EQ(events(),
        R"([["cam","initdone",null],["cam","scancode",{"text":"https://example.com/item?id=42"}]])");
    EXPECT_EQ(recorder(), nullptr);
    // The session pauses for a second after a code.
    EXPECT_FALSE(session().isRunning());
    m_clock.advance(0.9);
    EXPECT_FALSE(session().isRunning());
    m_clock.advance(0.2);
    EXPECT_TRUE(session().isRunning());
    ASSERT_TRUE(waitFor([&] { return count("scancode") >= 2; }));

    // Photos and movies answer at once with empty paths in scan-code mode.
    call("takePhoto", "null", "photo");
    call("stopRecord", "null", "stop");
    call("startRecord", "null", "start");
    EXPECT_EQ(answersFor("photo")[0][1].dump(), R"({"tempImagePath":""})");
    EXPECT_EQ(answersFor("stop")[0][1].dump(), R"({"tempThumbPath":"","tempVideoPath":""})");
    EXPECT_FALSE(answersFor("start")[0][2].is_null());
}

// The code reader decodes CJK texts itself (here "笢恅"): the repair for GB 18030 codes read one
// character a byte leaves them alone, where re-reading their low bytes would give "\"E".
TEST_F(CameraPageTest, ACJKCodeKeepsItsText)
{
    const std::string text = "\xe7\xac\xa2\xe6\x81\x85";
    ASSERT_TRUE(mediatest::writeQRCodePicture(m_directory.file("cjk.png"), text, 360, 640));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("cjk.png"));
    loadCamera(", mode: 'scanCode'");
    ASSERT_TRUE(waitFor([&] { return count("scancode") >= 1; })) << events();
    EXPECT_EQ(eval("events[1][2].text").get<std::string>(), text);
}

// "scancode" is only a scan-code camera's, and only for a page that listens; the mode is read
// once, exactly.
TEST_F(CameraPageTest, OnlyTheExactScanCodeModeReadsCodes)
{
    ASSERT_TRUE(mediatest::writeQRCodePicture(m_directory.file("code.png"), "hello", 360, 640));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("code.png"));
    loadCamera(", mode: 'scancode'");
    waitForFrames(3);
    EXPECT_NE(recorder(), nullptr);
    EXPECT_EQ(events(), R"([["cam","initdone",null]])");
}

TEST_F(CameraPageTest, ARefusedCameraGivesTheErrorEvent)
{
    device::SimulatedDevice::shared().permissions().setScriptedAnswer(
        device::Resource::Camera, device::ScriptedAnswer::Deny);
    loadCamera();
    ASSERT_TRUE(waitFor([&] { return events() != "[]"; }));
    EXPECT_EQ(events(), R"([["cam","error",{"msg":""}]])");
    EXPECT_EQ(coordinator(), nullptr);
    EXPECT_EQ(view()->preview(), nullptr);
    // Nothing hangs: photos and recordings are refused at once.
    call("takePhoto", "null", "photo");
    call("startRecord", "null", "start");
    call("stopRecord", "null", "stop");
    EXPECT_EQ(answersFor("photo")[0][2].value("msg", ""), "take photo failed!");
    EXPECT_FALSE(answersFor("start")[0][2].is_null());
    EXPECT_EQ(answersFor("stop")[0][1].dump(), R"({"tempThumbPath":"","tempVideoPath":""})");
    EXPECT_EQ(device::SimulatedDevice::shared().permissions().askedCount(device::Resource::Camera), 1);
}

// A refused microphone leaves the camera without recording: startRecord is refused at once, the
// preview and photos go on.
TEST_F(CameraPageTest, ARefusedMicrophoneRefusesRecording)
{
    device::SimulatedDevice::shared().permissions().setState(
        device::Resource::Microphone, device::PermissionState::Denied);
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(1);
    EXPECT_EQ(coordinator()->micDeviceInput(), nullptr);
    call("startRecord", "null", "start");
    EXPECT_EQ(answersFor("start")[0][2].value("msg", ""), "the recording cannot be started");
    EXPECT_EQ(recorder()->recordingStatus(), QNTRecordingStatusIdle);
    call("takePhoto", "null", "photo");
    EXPECT_TRUE(base::FileUtils::isFile(answersFor("photo")[0][1].value("tempImagePath", "")));
}

// A front-camera photo is mirrored, a back-camera one is not.
TEST_F(CameraPageTest, FrontCameraPhotosAreMirrored)
{
    cairo_surface_t* page = mediatest::makePage(360, 640, 0xffffff);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 180, 640);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(mediatest::writePage(page, m_directory.file("left.png")));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("left.png"));
    loadCamera(", 'device-position': 'front'");
    waitForFrames(1);
    call("takePhoto", "null", "front");
    auto front = ui::Image::fromFile(answersFor("front")[0][1].value("tempImagePath", ""));
    eval("els.cam.setAttribute('device-position', 'back')");
    frame();
    waitForFrames(1);
    call("takePhoto", "null", "back");
    auto back = ui::Image::fromFile(answersFor("back")[0][1].value("tempImagePath", ""));
    ASSERT_TRUE(front && back);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*front, 300, 320), "#ff0000", 8));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*front, 60, 320), "#ffffff", 8));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*back, 60, 320), "#ff0000", 8));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*back, 300, 320), "#ffffff", 8));
}

// Device position and flash attributes, pinch zoom and tap to focus reach the session's camera.
TEST_F(CameraPageTest, AttributesAndGesturesReachTheSession)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera(", devicePosition: 'front', 'device-position': 'back', flash: 'on'");
    waitForFrames(1);
    auto input = [&] { return coordinator()->captureDeviceInput(); };
    EXPECT_EQ(input()->device()->position(), media::CaptureDevicePosition::Front);
    EXPECT_EQ(view()->devicePosition(), 2);
    // The front camera has no flash: the mode is kept for later, the device unchanged.
    EXPECT_EQ(view()->flashMode(), 1);

    eval("els.cam.setAttribute('devicePosition', 'back')");
    frame();
    EXPECT_EQ(input()->device()->position(), media::CaptureDevicePosition::Back);
    EXPECT_TRUE(session().isRunning());
    eval("els.cam.setAttribute('flash', 'auto')");
    frame();
    EXPECT_EQ(input()->device()->flashMode(), 2);
    eval("els.cam.setAttribute('flash', 'ON')");
    eval("els.cam.setAttribute('devicePosition', 'side')");
    frame();
    EXPECT_EQ(input()->device()->flashMode(), 2);
    EXPECT_EQ(input()->device()->position(), media::CaptureDevicePosition::Back);
    waitForFrames(1);

    // A pinch to twice the distance zooms the preview and the camera: 2 gives 16^0.25 = 2.
    ui::Point centre = ui::TouchScript::pointIn(*view(), { 150, 200 });
    ui::TouchScript(m_window).pinch(centre, 40, 80, 0.5).wait(0.5);
    EXPECT_NEAR(view()->effectiveScale(), 2.0, 0.05);
    EXPECT_NEAR(
        input()->device()->videoZoomFactor(), std::pow(16.0, (view()->effectiveScale() - 1) * 0.25), 1e-6);
    EXPECT_EQ(view()->previewLayer()->transform(),
        ui::Transform3D::scale(view()->effectiveScale(), view()->effectiveScale(), 1));
    // Steps to 4 and beyond are refused: the zoom stays at the last one below.
    double zoom = view()->effectiveScale();
    ui::TouchScript(m_window).pinch(centre, 20, 100, 0.5).wait(0.5);
    EXPECT_GT(view()->effectiveScale(), zoom);
    EXPECT_LT(view()->effectiveScale(), 4);

    // A tap focuses there, continuous auto focus and exposure. The point is the picture's, in the
    // camera's space (x down the picture, y from its right): the 360 x 640 picture fills the
    // 300 x 400 view at 300 / 360, 533 points high, cut by 66.7 above and below, so y = 100 lies
    // (100 + 66.7) / 533 = 0.3125 down it.
    input()->device()->setFocusMode(0);
    ui::TouchScript(m_window).tap(ui::TouchScript::pointIn(*view(), { 150, 100 })).wait(0.5);
    auto point = input()->device()->focusPointOfInterest();
    EXPECT_NEAR(point.x, 0.3125, 0.001);
    EXPECT_NEAR(point.y, 0.5, 0.001);
    EXPECT_EQ(input()->device()->focusMode(), 2);
    EXPECT_EQ(input()->device()->exposurePointOfInterest(), point);
}

// A device without a camera gives frames of nothing: a recording with nothing to write fails at
// its stop at once, instead of waiting for a movie that never ends.
TEST_F(CameraPageTest, ARecordingWithNothingToWriteFailsAtOnce)
{
    device::SimulatedDevice::shared().camera().setAvailable(false);
    loadCamera();
    ASSERT_TRUE(waitFor([&] { return count("initdone") == 1; })) << events();
    EXPECT_EQ(coordinator()->captureDeviceInput(), nullptr);
    // Both in one turn: the stop finds the recording starting.
    call("startRecord", "null", "start");
    call("stopRecord", "null", "stop");
    ASSERT_EQ(answersFor("start").size(), 1u);
    auto stops = answersFor("stop");
    ASSERT_EQ(stops.size(), 1u) << answers().dump();
    EXPECT_EQ(stops[0][2].value("msg", ""), "The movie has no track") << stops[0].dump();
    EXPECT_EQ(recorder()->recordingStatus(), QNTRecordingStatusIdle);
    EXPECT_FALSE(base::FileUtils::exists(recorder()->recordingURL()));
}

// A page that destroys cameras with a photo or a recording pending hears each call once, and
// cameras made and destroyed in a loop leave no threads or descriptors behind.
TEST_F(CameraPageTest, DestroyedCamerasAnswerWhatIsPendingAndLeaveNothingBehind)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    call("takePhoto", "null", "photo");
    eval("els.cam.destroy()");
    frame();
    ASSERT_EQ(answersFor("photo").size(), 1u) << answers().dump();

    // One camera recording, destroyed with its stop pending: made anew each round.
    auto round = [&](int index) {
        std::string key = std::to_string(index);
        eval("els.cam = document.createElement('camera', { id: 'cam', style: 'width: 300px; height: 400px' "
             "}); "
             "els.body.appendChild(els.cam)");
        frame();
        waitForFrames(2);
        call("startRecord", "null", "start" + key);
        ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
        waitForFrames(2);
        m_clock.advance(0.5);
        waitForFrames(1);
        call("stopRecord", "null", "stop" + key);
        call("takePhoto", "null", "shot" + key);
        eval("els.cam.destroy()");
        frame();
        EXPECT_EQ(answersFor("stop" + key).size(), 1u) << answers().dump();
        EXPECT_EQ(answersFor("shot" + key).size(), 1u) << answers().dump();
    };
    round(0);
    xqtest::runFor(0.5);
    size_t threads = xqtest::threadCount();
    size_t fds = xqtest::openDescriptorCount();
    for (int index = 1; index <= 5; ++index)
        round(index);
    // The writers' and cameras' threads end on their own once their work is done.
    EXPECT_TRUE(waitFor([&] { return xqtest::threadCount() <= threads + 2; }))
        << xqtest::threadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(waitFor([&] { return xqtest::openDescriptorCount() <= fds + 2; }))
        << xqtest::openDescriptorCount() << " descriptors, " << fds << " before";
    xqtest::runFor(0.5);
    // Each call heard once, no more.
    EXPECT_EQ(answers().size(), 1u + 6 * 3) << answers().dump();
}

// Two recordings back to back, the second started and stopped while the first one's thumbnail is
// made: each stop hears its own movie, and both movies play (GStreamer's discoverer reads them).
TEST_F(CameraPageTest, TwoRecordingsBackToBackGiveTwoPlayableMovies)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    call("startRecord", "null", "start1");
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
    for (int i = 0; i < 5; ++i) {
        waitForFrames(1);
        m_clock.advance(0.1);
    }
    waitForFrames(1);
    call("stopRecord", "null", "stop1");
    // The first movie is written; its thumbnail is being made when the second recording comes.
    ASSERT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusIdle; }));
    eval("els.cam.call('startRecord', null, function (ret, err) { answers.push(['start2', ret, err]); });"
         "els.cam.call('stopRecord', null, function (ret, err) { answers.push(['stop2', ret, err]); });");
    auto first = answersFor("stop1");
    auto second = answersFor("stop2");
    ASSERT_EQ(first.size(), 1u) << answers().dump();
    ASSERT_EQ(second.size(), 1u) << answers().dump();
    EXPECT_TRUE(first[0][2].is_null()) << first[0].dump();
    EXPECT_TRUE(second[0][2].is_null()) << second[0].dump();
    std::string movie1 = first[0][1].value("tempVideoPath", "");
    std::string movie2 = second[0][1].value("tempVideoPath", "");
    EXPECT_NE(movie1, movie2);
    EXPECT_EQ(second[0][1].value("tempThumbPath", ""), movie2.substr(0, movie2.size() - 3) + "jpg");
    for (const std::string& movie : { movie1, movie2 }) {
        SCOPED_TRACE(movie == movie1 ? "the first movie" : "the second movie");
        EXPECT_TRUE(isTemporaryFile(movie, "mp4"));
        auto facts = mediatest::discoverMovie(movie);
        ASSERT_TRUE(facts.duration);
        EXPECT_GT(*facts.duration, 0);
        ASSERT_EQ(facts.videoCaps.size(), 1u);
        EXPECT_NE(facts.videoCaps[0].find("video/x-h264"), std::string::npos);
        EXPECT_EQ(facts.width, 360);
    }
    xqtest::runFor(0.3);
    EXPECT_EQ(answersFor("start1").size(), 1u);
    EXPECT_EQ(answersFor("start2").size(), 1u);
    EXPECT_EQ(answers().size(), 4u) << answers().dump();
}

// A recording whose movie cannot be made (the temporary directory is no directory) answers its
// startRecord with the failure, and the stop that follows with it too, not with empty paths; with
// the directory back the next recording works.
TEST_F(CameraPageTest, AWriterThatFailsToPrepareAnswersTheFailure)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    std::string tmp = base::Sandbox::current().tmpPath();
    ASSERT_TRUE(base::FileUtils::removeRecursively(tmp));
    ASSERT_TRUE(base::FileUtils::writeAtomically(tmp, std::vector<uint8_t> { 'x' }));
    call("startRecord", "null", "start");
    auto started = answersFor("start");
    ASSERT_EQ(started.size(), 1u) << answers().dump();
    EXPECT_TRUE(started[0][1].is_null()) << started[0].dump();
    EXPECT_FALSE(started[0][2].value("msg", "").empty()) << started[0].dump();
    call("stopRecord", "null", "stop");
    auto stopped = answersFor("stop");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0][2], started[0][2]) << stopped[0].dump();
    // Told once: a further stop has nothing recording.
    call("stopRecord", "null", "again");
    EXPECT_EQ(answersFor("again")[0][1].dump(), R"({"tempThumbPath":"","tempVideoPath":""})");

    ASSERT_TRUE(base::FileUtils::removeRecursively(tmp));
    call("startRecord", "null", "start2");
    EXPECT_EQ(answersFor("start2")[0][1].dump(), "{}");
    waitForFrames(2);
    call("stopRecord", "null", "stop2");
    auto second = answersFor("stop2");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(base::FileUtils::isFile(second[0][1].value("tempVideoPath", ""))) << second[0].dump();
}

// A camera that gives no picture (its feed broken after a switch of cameras, the session still
// running): a stop waiting for the recording's first picture, and a photo waiting for a frame,
// are answered once the camera's wait is over, not before and not never.
TEST_F(CameraPageTest, WaitsForTheCamerasPictureAreBounded)
{
    writeFeed(0xff0000, 0x0000ff);
    loadCamera();
    waitForFrames(2);
    std::string broken = m_directory.file("broken.png");
    ASSERT_TRUE(base::FileUtils::writeAtomically(broken, std::vector<uint8_t> { 'n', 'o' }));
    device::SimulatedDevice::shared().camera().setFeedFile(broken);
    eval("els.cam.setAttribute('device-position', 'front')");
    frame();
    EXPECT_TRUE(session().isRunning());
    uint64_t frames = session().frameCount();
    call("startRecord", "null", "start");
    ASSERT_EQ(answersFor("start").size(), 1u);
    ASSERT_EQ(recorder()->recordingStatus(), QNTRecordingStatusRecording);
    call("stopRecord", "null", "stop");
    xqtest::runFor(0.3);
    m_clock.advance(base::limits::maxCameraPictureWaitSeconds - 0.5);
    xqtest::runFor(0.3);
    EXPECT_EQ(session().frameCount(), frames);
    EXPECT_EQ(answers().size(), 1u) << answers().dump();
    m_clock.advance(1);
    auto stops = answersFor("stop");
    ASSERT_EQ(stops.size(), 1u) << answers().dump();
    EXPECT_EQ(recorder()->recordingStatus(), QNTRecordingStatusIdle);

    // A photo of a camera that has not shown a frame since the switch waits as long, then fails.
    call("takePhoto", "null", "photo");
    xqtest::runFor(0.3);
    EXPECT_EQ(answers().size(), 2u) << answers().dump();
    m_clock.advance(base::limits::maxCameraPictureWaitSeconds + 0.5);
    auto photos = answersFor("photo");
    ASSERT_EQ(photos.size(), 1u) << answers().dump();
    xqtest::runFor(0.3);
    EXPECT_EQ(answersFor("photo").size(), 1u);
}

// The front camera's movie is mirrored as its photos are: the red left half of the picture shows
// on the right of the movie's first frame (its thumbnail), on the left for the back camera.
TEST_F(CameraPageTest, FrontCameraMoviesAreMirroredAsItsPhotos)
{
    cairo_surface_t* page = mediatest::makePage(360, 640, 0xffffff);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 180, 640);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(mediatest::writePage(page, m_directory.file("left.png")));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("left.png"));
    loadCamera(", 'device-position': 'front'");
    auto record = [&](const std::string& key) {
        waitForFrames(2);
        call("startRecord", "null", "start" + key);
        EXPECT_TRUE(waitFor([&] { return recorder()->recordingStatus() == QNTRecordingStatusRecording; }));
        waitForFrames(2);
        m_clock.advance(0.3);
        waitForFrames(1);
        call("stopRecord", "null", "stop" + key);
        auto stops = answersFor("stop" + key);
        EXPECT_EQ(stops.size(), 1u) << answers().dump();
        return stops.empty() ? nullptr : ui::Image::fromFile(stops[0][1].value("tempThumbPath", ""));
    };
    auto front = record("front");
    eval("els.cam.setAttribute('device-position', 'back')");
    frame();
    auto back = record("back");
    ASSERT_TRUE(front && back);
    int width = front->pixelWidth(), height = front->pixelHeight();
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*front, width * 5 / 6, height / 2), "#ff0000", 40))
        << xqtest::colourAt(*front, width * 5 / 6, height / 2);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*front, width / 6, height / 2), "#ffffff", 40));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*back, width / 6, height / 2), "#ff0000", 40));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*back, width * 5 / 6, height / 2), "#ffffff", 40));
}

// A photo asked for in the page's "initdone" listener, before the camera's first frame, is of
// that frame.
TEST_F(CameraPageTest, APhotoRightAfterInitDoneWaitsForTheFirstFrame)
{
    writeFeed(0x20a040, 0xf0c020);
    loadCamera("", "els.cam.addEventListener('initdone', function () {\n"
                   "  els.cam.call('takePhoto', null, function (ret, err) { answers.push(['photo', ret, err]); });\n"
                   "});");
    auto photos = answersFor("photo");
    ASSERT_EQ(photos.size(), 1u) << answers().dump() << events();
    EXPECT_TRUE(photos[0][2].is_null()) << photos[0].dump();
    auto photo = ui::Image::fromFile(photos[0][1].value("tempImagePath", ""));
    ASSERT_TRUE(photo);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*photo, 100, 100), "#20a040", 8));
}

} // namespace
