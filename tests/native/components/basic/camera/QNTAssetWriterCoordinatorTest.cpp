// The movie writer's status machine: tracks only while idle, one preparation, samples in order,
// one finish, and every failure ending in the failed status with the file deleted and the error
// reported once.

#include "native/components/basic/camera/QNTAssetWriterCoordinator.h"
#include "tests/platform/media/MovieFacts.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// The reports, in order, as the main queue receives them.
class RecordingWriterDelegate : public QNTAssetWriterCoordinatorDelegate {
public:
    void writerCoordinatorDidFinishPreparing(QNTAssetWriterCoordinator&) override
    {
        reports.push_back("prepared");
    }
    void writerCoordinator(QNTAssetWriterCoordinator& coordinator, const QNTCaptureError& error) override
    {
        reports.push_back("failed");
        errors.push_back(error);
        fileLeftAtFailure = base::FileUtils::exists(coordinator.URL());
    }
    void writerCoordinatorDidFinishRecording(QNTAssetWriterCoordinator&) override
    {
        reports.push_back("finished");
    }

    std::vector<std::string> reports;
    std::vector<QNTCaptureError> errors;
    bool fileLeftAtFailure = false;
};

std::shared_ptr<media::FormatDescription> videoFormat(int width, int height)
{
    auto format = std::make_shared<media::FormatDescription>();
    format->width = width;
    format->height = height;
    return format;
}

std::shared_ptr<const media::SampleBuffer> frameAt(
    const std::shared_ptr<media::FormatDescription>& format, double time)
{
    auto sample = std::make_shared<media::SampleBuffer>();
    sample->format = format;
    sample->presentationTime = time;
    sample->image = ui::Image::create(format->width, format->height);
    return sample;
}

class AssetWriterCoordinatorTest : public testing::Test {
protected:
    // Samples are stamped on the run loop's clock, which ends a finished movie: held still here.
    xqtest::ManualClock m_clock;
    std::shared_ptr<RecordingWriterDelegate> m_delegate = std::make_shared<RecordingWriterDelegate>();
    xqtest::TemporaryDirectory m_directory;
};

TEST_F(AssetWriterCoordinatorTest, FallbackBitRatesFollowThePixelCount)
{
    struct Case {
        int width, height, rate;
    };
    for (const Case& c : std::vector<Case> { { 640, 480, 307200 }, { 639, 480, 1242216 },
             { 480, 360, 699840 }, { 352, 288, 410572 }, { 1280, 720, 921600 }, { 1920, 1080, 2073600 } }) {
        auto settings = QNTAssetWriterCoordinator::fallbackVideoSettingsForSourceFormatDescription(
            *videoFormat(c.width, c.height));
        EXPECT_EQ(settings.averageBitRate, c.rate) << c.width << "x" << c.height;
        EXPECT_EQ(settings.expectedSourceFrameRate, 30);
        EXPECT_EQ(settings.maxKeyFrameInterval, 30);
    }
}

TEST_F(AssetWriterCoordinatorTest, OneRecordingRunsFromPreparingToFinished)
{
    EXPECT_FALSE(QNTAssetWriterCoordinator::initWithURL(""));
    auto writer = QNTAssetWriterCoordinator::initWithURL(m_directory.file("movie.mp4"));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(base::FileUtils::writeAtomically(writer->URL(), std::string_view("stale")));
    auto format = videoFormat(320, 240);
    writer->addVideoTrackWithSourceFormatDescription(format, std::nullopt);
    // A second video track, and a track without a format, are ignored.
    writer->addVideoTrackWithSourceFormatDescription(videoFormat(64, 64), std::nullopt);
    writer->addAudioTrackWithSourceFormatDescription(nullptr, std::nullopt);
    writer->setDelegate(m_delegate, nullptr);
    writer->finishRecording(); // idle: nothing
    writer->prepareToRecord();
    writer->prepareToRecord(); // a second start is refused
    EXPECT_EQ(writer->status(), QNTAssetWriterStatusPreparingToRecord);
    ASSERT_TRUE(waitFor([&] { return !m_delegate->reports.empty(); }));
    EXPECT_EQ(writer->status(), QNTAssetWriterStatusRecording);
    writer->prepareToRecord();
    writer->addAudioTrackWithSourceFormatDescription(videoFormat(1, 1), std::nullopt); // too late
    // Ten pictures 0.1 s apart, the last 0.1 s before the finish: one second.
    double start = base::RunLoop::main().now() - 1.0;
    for (int i = 0; i < 10; ++i)
        writer->appendVideoSampleBuffer(frameAt(format, start + i * 0.1));
    writer->finishRecording();
    writer->finishRecording();
    EXPECT_EQ(writer->status(), QNTAssetWriterStatusFinishingQueued);
    ASSERT_TRUE(waitFor([&] { return m_delegate->reports.size() >= 2; }));
    base::RunLoop::main().drain();
    EXPECT_EQ(m_delegate->reports, (std::vector<std::string> { "prepared", "finished" }));
    EXPECT_EQ(writer->status(), QNTAssetWriterStatusFinished);
    // Samples after the end are dropped; the status stays final.
    writer->appendVideoSampleBuffer(frameAt(format, start + 2));
    writer->prepareToRecord();
    EXPECT_EQ(writer->status(), QNTAssetWriterStatusFinished);
    auto facts = mediatest::discoverMovie(writer->URL());
    ASSERT_TRUE(facts.duration);
    EXPECT_NEAR(*facts.duration, 1.0, 0.05);
    EXPECT_EQ(facts.width, 320);
    EXPECT_TRUE(facts.audioCaps.empty());
}

// Failures of each phase end in status 6 with the answer for that phase, the file gone when the
// report arrives.
TEST_F(AssetWriterCoordinatorTest, FailuresEndFailedWithTheFileDeleted)
{
    // Settings the encoder cannot take: the input cannot be set up.
    auto odd = QNTAssetWriterCoordinator::initWithURL(m_directory.file("odd.mp4"));
    odd->addVideoTrackWithSourceFormatDescription(videoFormat(321, 240), std::nullopt);
    odd->setDelegate(m_delegate, nullptr);
    odd->prepareToRecord();
    ASSERT_TRUE(waitFor([&] { return m_delegate->reports.size() == 1; }));
    EXPECT_EQ(m_delegate->reports[0], "failed");
    EXPECT_EQ(odd->status(), QNTAssetWriterStatusFailed);
    const auto& error = m_delegate->errors[0];
    EXPECT_EQ(error.domain, "com.kiv.capturesession");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.localizedDescription, "Recording cannot be started");
    EXPECT_EQ(error.localizedFailureReason, "Cannot setup asset writer input.");
    EXPECT_FALSE(m_delegate->fileLeftAtFailure);
    odd->finishRecording(); // logs only
    EXPECT_EQ(odd->status(), QNTAssetWriterStatusFailed);

    // A folder that does not exist: the writer cannot be made.
    auto nowhere = QNTAssetWriterCoordinator::initWithURL(m_directory.file("missing/movie.mp4"));
    nowhere->addVideoTrackWithSourceFormatDescription(videoFormat(320, 240), std::nullopt);
    nowhere->setDelegate(m_delegate, nullptr);
    nowhere->prepareToRecord();
    ASSERT_TRUE(waitFor([&] { return m_delegate->reports.size() == 2; }));
    EXPECT_EQ(m_delegate->reports[1], "failed");
    EXPECT_NE(m_delegate->errors[1].localizedDescription.find("does not exist"), std::string::npos);

    // A picture track that never got a picture: finishing fails and the file goes.
    auto empty = QNTAssetWriterCoordinator::initWithURL(m_directory.file("empty.mp4"));
    empty->addVideoTrackWithSourceFormatDescription(videoFormat(320, 240), std::nullopt);
    empty->setDelegate(m_delegate, nullptr);
    empty->prepareToRecord();
    ASSERT_TRUE(waitFor([&] { return m_delegate->reports.size() == 3; }));
    EXPECT_EQ(m_delegate->reports[2], "prepared");
    empty->finishRecording();
    ASSERT_TRUE(waitFor([&] { return m_delegate->reports.size() == 4; }));
    EXPECT_EQ(m_delegate->reports[3], "failed");
    EXPECT_EQ(empty->status(), QNTAssetWriterStatusFailed);
    EXPECT_FALSE(m_delegate->fileLeftAtFailure);
    EXPECT_FALSE(base::FileUtils::exists(empty->URL()));

    // A delegate that has gone gets nothing.
    auto orphan = QNTAssetWriterCoordinator::initWithURL(m_directory.file("odd2.mp4"));
    orphan->addVideoTrackWithSourceFormatDescription(videoFormat(321, 240), std::nullopt);
    {
        auto gone = std::make_shared<RecordingWriterDelegate>();
        orphan->setDelegate(gone, nullptr);
    }
    orphan->prepareToRecord();
    ASSERT_TRUE(xqtest::pollUntil([&] { return orphan->status() == QNTAssetWriterStatusFailed; }));
    xqtest::runFor(0.2);
    EXPECT_EQ(m_delegate->reports.size(), 4u);
}

} // namespace
