// The simulated camera's frames (a picture, a looping movie, the test pattern, the device's own
// feed) and the code reader on them: QR codes found with their text, the types and the rectangle
// of interest obeyed, frames read off the main thread.

#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "tests/platform/media/MediaClips.h"
#include "tests/platform/media/QRCodePictures.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using media::CameraSource;
using media::CodeReader;
using media::CodeType;
using xqtest::runFor;
using xqtest::waitFor;

// The simulated device is one object shared by the whole process, so its camera is reset on both
// sides of each test. Without that, a feed loaded from a profile or a camera switched off by one
// test would still be in force in the next.
class CameraSourceTest : public testing::Test {
protected:
    CameraSourceTest() { device::SimulatedDevice::shared().camera().reset(); }
    ~CameraSourceTest() override { device::SimulatedDevice::shared().camera().reset(); }

    // Starts `camera` and waits for a frame; the last frame seen.
    std::shared_ptr<ui::Image> firstFrame(CameraSource& camera)
    {
        std::shared_ptr<ui::Image> last;
        camera.setFrameHandler([&last](const std::shared_ptr<ui::Image>& frame) { last = frame; });
        // An expectation and not an assertion, because gtest's ASSERT macros return without a
        // value and cannot be used in a function that returns one. After a timeout the caller gets
        // null and asserts on that itself.
        EXPECT_TRUE(waitFor([&] { return last != nullptr; }));
        return last;
    }

    static std::vector<media::MachineReadableCode> readPicture(
        const CodeReader& reader, const std::string& path)
    {
        auto image = ui::Image::fromFile(path);
        // A picture that cannot be loaded gives an empty list, which some tests expect as their
        // result. This expectation keeps such a failure from passing as "no code found".
        EXPECT_TRUE(image) << path;
        return image ? reader.read(*image) : std::vector<media::MachineReadableCode> {};
    }

    xqtest::TemporaryDirectory dir;
};

TEST_F(CameraSourceTest, APictureFeedRepeatsItsPictureUntilStopped)
{
    std::string picture = dir.file("scene.png");
    ASSERT_TRUE(mediatest::writePlainPicture(picture, 0x2060c0, 120, 200));
    // The device profile names what the camera sees.
    ASSERT_TRUE(device::SimulatedDevice::shared().loadProfile(
        base::Value { { "device", { { "camera", { { "feed", picture }, { "front", false } } } } } }));
    EXPECT_EQ(device::SimulatedDevice::shared().camera().feedFile(), picture);
    EXPECT_FALSE(device::SimulatedDevice::shared().camera().hasFrontCamera());
    CameraSource camera;
    std::string error;
    ASSERT_TRUE(camera.start(&error)) << error;
    EXPECT_TRUE(camera.isRunning());
    auto frame = firstFrame(camera);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 120);
    EXPECT_EQ(frame->pixelHeight(), 200);
    // The packed colour 0x2060c0 comes back as red 0x20, green 0x60 and blue 0xc0, fully opaque.
    // The point is the middle of the 120 x 200 picture.
    EXPECT_EQ(frame->pixel(60, 100), (ui::PixelRGBA { 0x20, 0x60, 0xc0, 0xff }));
    // Still a stream: more frames come.
    ASSERT_TRUE(waitFor([&] { return camera.frameCount() >= 3; }));

    camera.stop();
    EXPECT_FALSE(camera.isRunning());
    // The count is taken after the stop and compared again after the main loop has run for half a
    // second, so a frame delivered late would show as a difference.
    uint64_t stopped = camera.frameCount();
    runFor(0.5);
    EXPECT_EQ(camera.frameCount(), stopped);
}

TEST_F(CameraSourceTest, AMovieFeedPlaysInALoopAndNoFeedShowsTheTestPattern)
{
    std::string movie = dir.file("scene.avi");
    // One second at makeTestClip's defaults: 25 frames of 160 x 120, which is where the width
    // checked below comes from.
    ASSERT_TRUE(mediatest::makeTestClip(movie, 1));
    CameraSource camera;
    std::string error;
    ASSERT_TRUE(camera.startWithFeed(movie, &error)) << error;
    auto frame = firstFrame(camera);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 160);
    // One second of movie gives ten frames; more only when it starts again.
    ASSERT_TRUE(waitFor([&] { return camera.frameCount() > CameraSource::framesPerSecond + 5; }));

    // The movie is still running here: a second start replaces the feed with no stop between. The
    // empty path asks for the test pattern. firstFrame begins again from null, so it cannot hand
    // back the movie frame it returned earlier.
    ASSERT_TRUE(camera.startWithFeed("", &error)) << error;
    frame = firstFrame(camera);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), CameraSource::patternWidth);
    EXPECT_EQ(frame->pixelHeight(), CameraSource::patternHeight);
}

TEST_F(CameraSourceTest, FeedsThatCannotBePlayedAreRefusedOrReported)
{
    CameraSource camera;
    std::string error;
    // The switched-off camera makes start fail at once, with the reason in the caller's string and
    // not through the error handler. It stays switched off for the rest of this test.
    device::SimulatedDevice::shared().camera().setAvailable(false);
    EXPECT_FALSE(camera.start(&error));
    EXPECT_EQ(error, "the device has no camera");
    EXPECT_FALSE(camera.isRunning());

    EXPECT_FALSE(camera.startWithFeed("relative/scene.png", &error));
    EXPECT_FALSE(camera.isRunning());

    std::string broken = dir.file("broken.png");
    // By default fakesrc sends an empty buffer, so the file exists under a picture's name but
    // holds no picture data. The single buffer is followed by the end of the stream, which
    // runPipeline counts as success.
    ASSERT_TRUE(mediatest::runPipeline("fakesrc num-buffers=1 ! filesink location=\"" + broken + "\""));
    std::optional<std::string> reported;
    camera.setErrorHandler([&reported](const std::string& message) { reported = message; });
    // The return value is left open on purpose of the check: what must happen is that the message
    // reaches the error handler and the camera is no longer running.
    camera.startWithFeed(broken, &error);
    ASSERT_TRUE(waitFor([&] { return reported.has_value(); }));
    EXPECT_FALSE(camera.isRunning());
}

TEST_F(CameraSourceTest, TheReaderFindsTheCodesOfItsTypesInItsRectangleOfInterest)
{
    // Quotes, brackets and two Chinese characters: the text must come back byte for byte, so its
    // UTF-8 has to survive both the writing and the reading of the code.
    const std::string text = "{\"ips\": [\"192.0.2.7\"], \"port\": 10000} 中文";
    std::string code = dir.file("code.png");
    ASSERT_TRUE(mediatest::writeQRCodePicture(code, text));
    std::string binary = dir.file("binary.png");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The code is still found and counted,
    // but its text is left unset instead of being filled with damaged characters.
    ASSERT_TRUE(mediatest::writeQRCodePicture(binary, std::vector<unsigned char> { 0xff, 0xfe, 0x80, 0x00 }));
    std::string none = dir.file("none.png");
    ASSERT_TRUE(mediatest::writePictureWithoutCode(none));

    CodeReader reader;
    EXPECT_TRUE(readPicture(reader, code).empty()) << "no types: nothing is looked for";
    // A type that is not in the picture does no harm beside one that is: the single result is the
    // QR code.
    reader.setTypes({ CodeType::EAN13, CodeType::QR });
    auto codes = readPicture(reader, code);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].type, CodeType::QR);
    EXPECT_EQ(codes[0].text, text);
    EXPECT_EQ(codeTypeName(codes[0].type), "org.iso.QRCode");

    codes = readPicture(reader, binary);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_FALSE(codes[0].text.has_value()) << "bytes that are no UTF-8 text";
    EXPECT_TRUE(readPicture(reader, none).empty());

    // Setting the types replaces the earlier set and does not add to it, so the QR code found a
    // moment ago is now passed over.
    reader.setTypes({ CodeType::EAN13, CodeType::Code128 });
    EXPECT_TRUE(readPicture(reader, code).empty());
    reader.setTypes({ CodeType::QR });

    // The camera's landscape space: x runs down the portrait frame, y from its right edge. A
    // rectangle over the frame's top quarter misses the centred code; the centre finds it.
    reader.setRectOfInterest({ 0, 0, 0.25, 1 });
    // Interest x becomes the frame's y: from 0 to 0.25 of 667 is the top 166.75 rows. Interest y
    // covers the whole width, so all 375 columns stay.
    EXPECT_EQ(reader.frameRectOfInterest(375, 667), (ui::Rect { 0, 0, 375, 667 * 0.25 }));
    EXPECT_TRUE(readPicture(reader, code).empty());
    reader.setRectOfInterest({ 0, 0.5, 1, 0.5 });
    // Interest y runs from 0.5 to 1 counted from the right edge, which is the left half of the
    // frame: x is (1 - 0.5 - 0.5) * 375 = 0 and the width 187.5.
    EXPECT_EQ(reader.frameRectOfInterest(375, 667), (ui::Rect { 0, 0, 375 * 0.5, 667 }));
    // In frame terms this spans 10% to 90% across and 20% to 80% down, so the centred code lies
    // inside it.
    reader.setRectOfInterest({ 0.2, 0.1, 0.6, 0.8 });
    EXPECT_EQ(readPicture(reader, code).size(), 1u);
}

TEST_F(CameraSourceTest, TheCameraFramesAreReadOffTheMainThread)
{
    std::string code = dir.file("code.png");
    ASSERT_TRUE(mediatest::writeQRCodePicture(code, "scanned"));
    std::string none = dir.file("none.png");
    ASSERT_TRUE(mediatest::writePictureWithoutCode(none));
    CodeReader reader;
    reader.setTypes({ CodeType::QR });
    std::vector<std::string> seen;
    reader.setCodesHandler([&seen](const std::vector<media::MachineReadableCode>& codes) {
        EXPECT_TRUE(base::isMainThread());
        for (const auto& found : codes)
            seen.push_back(found.text.value_or("(none)"));
    });
    // Declared after the reader that its frame handler holds by reference, so the camera is
    // destroyed first.
    CameraSource camera;
    camera.setFrameHandler([&reader](const std::shared_ptr<ui::Image>& frame) { reader.scan(frame); });

    // Frames without a code are read, and nothing is reported.
    ASSERT_TRUE(camera.startWithFeed(none));
    // Waiting for five finished reads gives the empty list below its meaning: the reader did look,
    // and found nothing.
    ASSERT_TRUE(waitFor([&] { return reader.framesRead() >= 5; }));
    EXPECT_TRUE(seen.empty());

    ASSERT_TRUE(camera.startWithFeed(code));
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    // The feed repeats its picture, so the same code may be reported more than once. Only the
    // first report is compared.
    EXPECT_EQ(seen.front(), "scanned");

    // After a reset the frames given before it report nothing.
    camera.stop();
    reader.reset();
    size_t before = seen.size();
    uint64_t read = reader.framesRead();
    runFor(0.5);
    EXPECT_EQ(seen.size(), before);
    // One frame may already be in the reading thread's hands when the reset comes. It may still
    // finish and be counted, hence the one extra, but its codes must not be reported.
    EXPECT_LE(reader.framesRead(), read + 1);
}

} // namespace
