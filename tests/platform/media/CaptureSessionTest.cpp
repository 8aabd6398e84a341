// The simulated capture stack: the session feeding its preview, data and still outputs from the
// device's camera and microphone, the devices the profile gives, still photos at their JPEG
// quality, and MP4 movies (H.264 and AAC) written from samples, read back with the discoverer.

#include "platform/media/CaptureSession.h"
#include "platform/media/MovieWriter.h"
#include "tests/platform/media/MovieFacts.h"
#include "tests/platform/media/QRCodePictures.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using media::CaptureDevice;
using media::CaptureDeviceInput;
using media::CaptureMediaType;
using media::CaptureSession;
using xqtest::waitFor;

// Camera and microphone belong to the process-wide simulated device, so both are reset before and
// after each test. The tests switch them off or give the camera a feed file, and none of that may
// reach the next test.
class CaptureSessionTest : public testing::Test {
protected:
    CaptureSessionTest()
    {
        device::SimulatedDevice::shared().camera().reset();
        device::SimulatedDevice::shared().microphone().reset();
    }
    ~CaptureSessionTest() override
    {
        device::SimulatedDevice::shared().camera().reset();
        device::SimulatedDevice::shared().microphone().reset();
    }

    xqtest::TemporaryDirectory m_directory;
};

// Samples an output received, from any thread.
struct ReceivedSamples {
    std::mutex mutex;
    // Samples and connections are appended together under the one lock, so the same index in both
    // lists belongs to the same delivery. The comparison of connections[0] relies on that.
    std::vector<std::shared_ptr<const media::SampleBuffer>> samples;
    std::vector<std::shared_ptr<media::CaptureConnection>> connections;
    size_t count()
    {
        // The mutex is not recursive: calling this while already holding it would deadlock. The
        // tests use it only in wait conditions and take the lock themselves when they look into
        // the lists.
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// Makes a data output that records what it is given. The delegate runs on the queue and keeps a
// reference to the list, so the list must outlive the deliveries.
std::shared_ptr<media::CaptureDataOutput> watchedOutput(
    CaptureMediaType type, ReceivedSamples& into, const std::shared_ptr<base::BackgroundQueue>& queue)
{
    auto output = std::make_shared<media::CaptureDataOutput>(type);
    output->setSampleBufferDelegate(
        [&into](auto sample, auto connection) {
            std::lock_guard lock(into.mutex);
            into.samples.push_back(sample);
            into.connections.push_back(connection);
        },
        queue);
    return output;
}

TEST_F(CaptureSessionTest, TheProfileDecidesTheDevices)
{
    auto& camera = device::SimulatedDevice::shared().camera();
    auto& microphone = device::SimulatedDevice::shared().microphone();
    ASSERT_EQ(CaptureDevice::videoDevices().size(), 2u);
    // The back camera comes first in the list and is the default; the front one, when the profile
    // has it, is the second entry.
    EXPECT_EQ(CaptureDevice::defaultVideoDevice()->position(), media::CaptureDevicePosition::Back);
    EXPECT_EQ(CaptureDevice::videoDevices()[1]->position(), media::CaptureDevicePosition::Front);
    EXPECT_TRUE(CaptureDevice::defaultAudioDevice());
    camera.setHasFrontCamera(false);
    EXPECT_EQ(CaptureDevice::videoDevices().size(), 1u);
    // Switching the camera off empties the list and leaves the default null, not a device that
    // fails later.
    camera.setAvailable(false);
    EXPECT_TRUE(CaptureDevice::videoDevices().empty());
    EXPECT_FALSE(CaptureDevice::defaultVideoDevice());
    microphone.setAvailable(false);
    EXPECT_FALSE(CaptureDevice::defaultAudioDevice());
    std::string error;
    // The default audio device is null by now, so this hands null to make, which must answer with
    // no input and a message.
    EXPECT_FALSE(CaptureDeviceInput::make(CaptureDevice::defaultAudioDevice(), &error));
    EXPECT_FALSE(error.empty());

    // Settings change only under the configuration lock, and only where supported.
    camera.reset();
    // The reset has brought both cameras back, which the index [1] further down depends on.
    auto back = CaptureDevice::defaultVideoDevice();
    ASSERT_TRUE(back->lockForConfiguration());
    // The lock is exclusive even for the caller that already holds it: a second request is refused
    // until unlock.
    EXPECT_FALSE(back->lockForConfiguration());
    back->unlock();
    EXPECT_TRUE(back->isFlashModeSupported(1));
    EXPECT_FALSE(CaptureDevice::videoDevices()[1]->isFlashModeSupported(1));
    // A factor beyond the range is cut to the maximum instead of being refused, and the new value
    // can be read straight after the call.
    back->rampToVideoZoomFactor(100, 1);
    EXPECT_EQ(back->videoZoomFactor(), CaptureDevice::maxZoomFactor);
    back->rampToVideoZoomFactor(1, 1);
}

TEST_F(CaptureSessionTest, ARunningSessionFeedsPreviewOutputsAndSound)
{
    ASSERT_TRUE(mediatest::writePlainPicture(m_directory.file("red.png"), 0xff0000, 360, 640));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("red.png"));
    CaptureSession session;
    auto camera = CaptureDeviceInput::make(CaptureDevice::defaultVideoDevice());
    auto mic = CaptureDeviceInput::make(CaptureDevice::defaultAudioDevice());
    ASSERT_TRUE(session.canAddInput(camera));
    session.addInput(camera);
    session.addInput(mic);
    // A session takes one camera at a time: with the back camera added, the front one is turned
    // down until the first is removed, as happens at the end of this test.
    EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::make(CaptureDevice::videoDevices()[1])));
    auto queue = base::BackgroundQueue::create("test.samples");
    ReceivedSamples video;
    ReceivedSamples audio;
    auto videoOutput = watchedOutput(CaptureMediaType::Video, video, queue);
    auto audioOutput = watchedOutput(CaptureMediaType::Audio, audio, queue);
    auto still = std::make_shared<media::CaptureStillImageOutput>();
    session.addOutput(videoOutput);
    session.addOutput(audioOutput);
    session.addOutput(still);
    // The session already has a video data output and accepts no second one. The still output
    // beside it is of another kind and does not count against it.
    EXPECT_FALSE(session.canAddOutput(std::make_shared<media::CaptureDataOutput>(CaptureMediaType::Video)));
    auto layer = session.previewLayer();

    session.startRunning();
    // Three pictures and two pieces of sound are the least that give the loops below something to
    // compare: they start at index 1 and would check nothing with a single sample. A session that
    // failed says why through lastError.
    ASSERT_TRUE(waitFor([&] { return video.count() >= 3 && audio.count() >= 2; })) << session.lastError();
    // Lets deliveries already handed to the queue finish before the session is stopped.
    queue->waitUntilIdle();
    session.stopRunning();
    ASSERT_TRUE(layer->contents());
    // The picture is one plain red, so a single point is enough to tell that the preview layer
    // shows the camera's feed.
    EXPECT_EQ(layer->contents()->pixel(10, 10), (ui::PixelRGBA { 255, 0, 0, 255 }));
    {
        // Held for the whole block, since the delegate appends to the same lists from the queue's
        // thread.
        std::lock_guard lock(video.mutex);
        EXPECT_EQ(video.samples[0]->format->width, 360);
        EXPECT_EQ(video.samples[0]->format->height, 640);
        // The delegate gets the very connection object that the output hands out, so a receiver
        // can tell sources apart by comparing pointers.
        EXPECT_EQ(video.connections[0], videoOutput->connectionWithMediaType(CaptureMediaType::Video));
        // Times may be equal but must not run backwards.
        for (size_t i = 1; i < video.samples.size(); ++i)
            EXPECT_GE(video.samples[i]->presentationTime, video.samples[i - 1]->presentationTime);
    }
    {
        // Sound follows on without gaps, 44.1 kHz mono, the device's 440 Hz tone.
        std::lock_guard lock(audio.mutex);
        EXPECT_EQ(audio.samples[0]->format->sampleRate, 44100);
        for (size_t i = 1; i < audio.samples.size(); ++i) {
            const auto& before = *audio.samples[i - 1];
            // The next buffer has to start where the one before it ends. For example, 4410 samples
            // starting at 2.0 s last 4410 / 44100 = 0.1 s, so the next must be stamped 2.1 s,
            // within a microsecond.
            EXPECT_NEAR(audio.samples[i]->presentationTime,
                before.presentationTime + double(before.samples.size()) / 44100, 1e-6);
        }
        // A tone that starts from zero has a silent first sample, so a later one is looked at: at
        // 440 Hz sample 10 is 10 * 440 / 44100, about a tenth of a cycle in, well away from zero.
        EXPECT_NE(audio.samples[0]->samples[10], 0);
    }

    // A new camera gives the video outputs new connections: its samples are told apart.
    auto oldConnection = videoOutput->connectionWithMediaType(CaptureMediaType::Video);
    session.removeInput(camera);
    session.addInput(CaptureDeviceInput::make(CaptureDevice::videoDevices()[1]));
    // The test still holds the old connection, so its memory cannot be reused and different
    // pointers really mean different objects.
    EXPECT_NE(videoOutput->connectionWithMediaType(CaptureMediaType::Video), oldConnection);
    // An output has connections only for its own media type; asking the sound output for video
    // gives null.
    EXPECT_EQ(audioOutput->connectionWithMediaType(CaptureMediaType::Video), nullptr);
}

// The still output's JPEG carries the asked quality (libjpeg's tables scaled by it), turned to
// the connection's orientation and mirrored on request.
TEST_F(CaptureSessionTest, StillPhotosAreJPEGOfTheAskedQuality)
{
    // A white page with its left half red looks different after mirroring and after a quarter
    // turn, so two corners are enough to tell which was applied.
    cairo_surface_t* page = mediatest::makePage(360, 640, 0xffffff);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 180, 640); // the left half red
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(mediatest::writePage(page, m_directory.file("halves.png")));
    device::SimulatedDevice::shared().camera().setFeedFile(m_directory.file("halves.png"));
    CaptureSession session;
    session.addInput(CaptureDeviceInput::make(CaptureDevice::defaultVideoDevice()));
    auto still = std::make_shared<media::CaptureStillImageOutput>();
    session.addOutput(still);
    // The connection exists once the session has both the camera input and the output.
    auto connection = still->connectionWithMediaType(CaptureMediaType::Video);
    ASSERT_TRUE(connection);

    // Nothing seen yet: no picture.
    std::atomic<int> answers { 0 };
    // Starts with one byte in it, so that finding it empty proves the handler ran and handed over
    // an empty picture.
    std::vector<uint8_t> none { 1 };
    // Answers come on the output's queue; posting wakes the main loop the test waits on.
    still->captureStillImageAsynchronously(connection, [&](std::vector<uint8_t> jpeg) {
        // The bytes are stored before the post, and the test reads them only after the posted step
        // has raised the counter on the main loop. That order is what lets the vector go without a
        // lock.
        none = std::move(jpeg);
        base::post([&] { ++answers; });
    });
    ASSERT_TRUE(waitFor([&] { return answers == 1; }));
    EXPECT_TRUE(none.empty());

    session.startRunning();
    // A photo is taken from a frame the session has seen, so the captures below wait for the first
    // one.
    ASSERT_TRUE(waitFor([&] { return session.frameCount() > 0; })) << session.lastError();
    struct Case {
        double quality;
        int orientation;
        bool mirrored;
        // The first entry of the luminance table, 16 in libjpeg's base table. Quality 50 keeps it
        // at 100%, giving 16; quality 75 scales it by 200 - 2 * 75 = 50%, giving 8; quality 100
        // scales it to 0, which is raised to the smallest allowed step, 1.
        int dcStep;
        int width;
        // Whether the top left and the bottom right quadrant show the red half.
        bool redTopLeft;
        bool redBottomRight;
    };
    // The source is 360 x 640 with red on the left. Mirrored, the red moves to the right, so only
    // the bottom right quadrant shows it. Orientation 3 turns the picture to 640 x 360 with the
    // red half on top, so only the top left one does.
    const std::vector<Case> cases = {
        { 0.5, 1, false, 16, 360, true, false },
        { 0.75, 1, true, 8, 360, false, true },
        { 1.0, 3, false, 1, 640, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        still->setJPEGQuality(c.quality);
        connection->setVideoOrientation(c.orientation);
        connection->setVideoMirrored(c.mirrored);
        std::vector<uint8_t> photo;
        // The counter goes on from the captures before, so each round waits for exactly one more
        // answer than it found.
        int before = answers;
        still->captureStillImageAsynchronously(connection, [&](std::vector<uint8_t> jpeg) {
            photo = std::move(jpeg);
            base::post([&] { ++answers; });
        });
        ASSERT_TRUE(waitFor([&] { return answers == before + 1; }));
        EXPECT_EQ(mediatest::jpegLuminanceDCStep(photo), c.dcStep);
        auto image = ui::Image::fromData(photo);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        int width = image->pixelWidth();
        int height = image->pixelHeight();
        // JPEG is lossy, so the colours are compared with room to spare. White is as strong in red
        // as the red half is, and only the low green value separates the two.
        auto redAt = [&](int x, int y) { return image->pixel(x, y).r > 200 && image->pixel(x, y).g < 80; };
        // The quarter points are the middles of the quadrants, (90, 160) and (270, 480) in the
        // upright photo, far from the colour edge where compression smears.
        EXPECT_EQ(redAt(width / 4, height / 4), c.redTopLeft);
        EXPECT_EQ(redAt(width * 3 / 4, height * 3 / 4), c.redBottomRight);
    }
    session.stopRunning();
}

// Samples stamped on the run loop's manual clock make a movie of exactly that length: H.264
// video of the frames' size and AAC sound in an MP4 file.
TEST_F(CaptureSessionTest, TheMovieWriterMakesAnMP4OfTheSamplesTime)
{
    std::string path = m_directory.file("movie.mp4");
    auto writer = media::MovieWriter::make(path);
    ASSERT_TRUE(writer);
    // 361 is odd. H.264 in its usual 4:2:0 form stores colour at half the width and height, which
    // needs even sizes.
    EXPECT_FALSE(media::MovieWriter::canApplyVideoSettings({ 361, 640, 100000 }));
    ASSERT_TRUE(writer->addVideoInput({ 320, 240, 500000 }));
    // A movie has one video track: the second input is refused although its settings are the same.
    EXPECT_FALSE(writer->addVideoInput({ 320, 240, 500000 }));
    ASSERT_TRUE(writer->addAudioInput({ 44100, 1 }));
    ASSERT_TRUE(writer->startWriting()) << writer->error().value_or("");
    // Refused now that writing has begun, and there is an audio input already.
    EXPECT_FALSE(writer->addAudioInput({ 44100, 1 }));

    auto videoFormat = std::make_shared<media::FormatDescription>();
    videoFormat->width = 320;
    videoFormat->height = 240;
    auto frame = ui::Image::create(320, 240);
    // The session starts at 100 and not at zero, so the length checked below shows that times are
    // counted from the session's start: otherwise the last samples would lie more than 100 s into
    // the movie.
    double start = 100;
    writer->startSessionAtSourceTime(start);
    // 25 frames at 0.1 s and sound for their span: 2.5 s.
    for (int i = 0; i < 25; ++i) {
        media::SampleBuffer video;
        video.format = videoFormat;
        video.presentationTime = start + i * 0.1;
        video.image = frame;
        ASSERT_TRUE(writer->isReadyForMoreMediaData(CaptureMediaType::Video));
        ASSERT_TRUE(writer->appendSampleBuffer(CaptureMediaType::Video, video));
        // No format is set on the sound; its rate and channel count were given with the audio
        // input.
        media::SampleBuffer sound;
        sound.presentationTime = start + i * 0.1;
        // 4410 samples at 44100 a second fill exactly the 0.1 s up to the next frame. The level is
        // constant within a buffer and rises to 2400 at most, well inside 16 bits.
        sound.samples.assign(4410, int16_t(i * 100));
        ASSERT_TRUE(writer->appendSampleBuffer(CaptureMediaType::Audio, sound));
    }
    std::atomic<bool> finished { false };
    // Finishing is asynchronous. The flag is set through a post so that the main loop, on which
    // the test waits, wakes up to see it.
    writer->finishWriting([&] { base::post([&] { finished = true; }); });
    ASSERT_TRUE(waitFor([&] { return finished.load(); }));
    ASSERT_FALSE(writer->error()) << *writer->error();

    auto facts = mediatest::discoverMovie(path);
    ASSERT_TRUE(facts.duration);
    // The last frame is stamped 2.4 s after the start and the sound ends at 25 * 0.1 = 2.5 s. The
    // tolerance leaves room for AAC, which codes sound in whole blocks of samples.
    EXPECT_NEAR(*facts.duration, 2.5, 0.1);
    // GStreamer describes MP4 and QuickTime files alike as video/quicktime, so this alone does not
    // tell them apart; the brand read from the file's head does.
    EXPECT_NE(facts.container.find("video/quicktime"), std::string::npos) << facts.container;
    ASSERT_EQ(facts.videoCaps.size(), 1u);
    EXPECT_NE(facts.videoCaps[0].find("video/x-h264"), std::string::npos) << facts.videoCaps[0];
    EXPECT_EQ(facts.width, 320);
    ASSERT_EQ(facts.audioCaps.size(), 1u);
    EXPECT_NE(facts.audioCaps[0].find("audio/mpeg"), std::string::npos) << facts.audioCaps[0];
    // An MP4 file: the "ftyp" box with an MP4 brand, not a QuickTime one.
    auto bytes = base::FileUtils::readBytes(path);
    ASSERT_TRUE(bytes);
    // An MP4 box starts with four bytes of size and four of type, and in the "ftyp" box the main
    // brand comes next, so the first 12 bytes hold all that is compared.
    std::string head(bytes.value().begin(), bytes.value().begin() + 12);
    EXPECT_EQ(head.substr(4, 4), "ftyp");
    EXPECT_NE(head.substr(8, 4), "qt  ");
}

TEST_F(CaptureSessionTest, AMovieThatCannotBeWrittenFails)
{
    // A missing parent folder is noticed as early as make, which answers null, as it does for an
    // empty path.
    EXPECT_FALSE(media::MovieWriter::make(m_directory.file("missing/movie.mp4")));
    EXPECT_FALSE(media::MovieWriter::make(""));
    // The folder goes before the file is opened: the writer cannot start.
    std::string folder = m_directory.file("gone");
    ASSERT_TRUE(base::FileUtils::createDirectory(folder));
    auto writer = media::MovieWriter::make(folder + "/movie.mp4");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->addVideoInput({ 320, 240, 500000 }));
    // Making the writer and adding an input both succeeded while the folder was there. Removing it
    // only now moves the failure to startWriting, which must return false and leave a message in
    // error().
    ASSERT_TRUE(base::FileUtils::removeRecursively(folder));
    EXPECT_FALSE(writer->startWriting());
    EXPECT_TRUE(writer->error());
}

} // namespace
