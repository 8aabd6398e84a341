/*
 * Takes a recording from idle to a finished or failed movie file. prepareToRecord sets up the
 * writer on the global queue; samples and the finish request then pass through the serial writing
 * queue, so they reach the writer in the order they were queued. m_status, guarded by m_lock,
 * gates the stages, and its numeric order matters because appending compares it with < and >=.
 * Tracks must be added before prepareToRecord, and the delegate belongs before it too, since a
 * report goes to the delegate known at the transition.
 */
#include "native/components/basic/camera/QNTAssetWriterCoordinator.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

#include <cstdint>

void QNTDispatchAsync(const std::shared_ptr<base::BackgroundQueue>& queue, std::function<void()> work)
{
    if (queue)
        queue->async(std::move(work));
    else
        base::post(std::move(work));
}

std::shared_ptr<QNTAssetWriterCoordinator> QNTAssetWriterCoordinator::initWithURL(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // The private constructor rules out std::make_shared. A shared_ptr must own the object,
    // because the queued work calls shared_from_this.
    return std::shared_ptr<QNTAssetWriterCoordinator>(new QNTAssetWriterCoordinator(path));
}

QNTAssetWriterCoordinator::QNTAssetWriterCoordinator(std::string path)
    : m_writingQueue(base::BackgroundQueue::create("com.kiv.assetwriter.writing"))
    , m_URL(std::move(path))
{
}

QNTAssetWriterCoordinator::~QNTAssetWriterCoordinator() = default;

QNTAssetWriterStatus QNTAssetWriterCoordinator::status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

QNTCaptureError QNTAssetWriterCoordinator::cannotSetupInputError()
{
    // No translation of these keys ships: the keys are the texts.
    return { "com.kiv.capturesession", 0, "Recording cannot be started", "Cannot setup asset writer input." };
}

QNTCaptureError QNTAssetWriterCoordinator::writerError(const std::string& message)
{
    return { "media.moviewriter", -1, message, {} };
}

void QNTAssetWriterCoordinator::addVideoTrackWithSourceFormatDescription(
    std::shared_ptr<const media::FormatDescription> format, std::optional<media::MovieVideoSettings> settings)
{
    if (!format)
        return;
    std::lock_guard lock(m_lock);
    // The first format given for the track wins, and none is taken once preparing starts. That
    // freeze lets the setup methods read the track fields without the lock.
    if (m_status != QNTAssetWriterStatusIdle || m_videoTrackSourceFormatDescription)
        return;
    m_videoTrackSourceFormatDescription = std::move(format);
    m_videoTrackSettings = settings;
}

void QNTAssetWriterCoordinator::addAudioTrackWithSourceFormatDescription(
    std::shared_ptr<const media::FormatDescription> format, std::optional<media::MovieAudioSettings> settings)
{
    if (!format)
        return;
    std::lock_guard lock(m_lock);
    if (m_status != QNTAssetWriterStatusIdle || m_audioTrackSourceFormatDescription)
        return;
    m_audioTrackSourceFormatDescription = std::move(format);
    m_audioTrackSettings = settings;
}

void QNTAssetWriterCoordinator::setDelegate(std::weak_ptr<QNTAssetWriterCoordinatorDelegate> delegate,
    std::shared_ptr<base::BackgroundQueue> callbackQueue)
{
    // Delegate and queue change together under the lock, so a transition cannot pair a new
    // delegate with the old queue.
    std::lock_guard lock(m_lock);
    m_delegate = std::move(delegate);
    m_delegateCallbackQueue = std::move(callbackQueue);
}

media::MovieVideoSettings QNTAssetWriterCoordinator::fallbackVideoSettingsForSourceFormatDescription(
    const media::FormatDescription& format)
{
    base::Log::line("No video settings provided, using default settings");
    int32_t width = format.width;
    int32_t height = format.height;
    // Widened before multiplying, so large dimensions do not overflow 32 bits.
    int64_t pixels = int64_t(width) * int64_t(height);
    // A 320x240 source has 76800 pixels, under the limit of 307200, and at 4.05 bits each gets a
    // rate of about 311040. At 1280x720 the factor is 1 and the rate 921600.
    float bitsPerPixel = pixels < 640 * 480 ? 4.05f : 1.0f;
    media::MovieVideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = int(bitsPerPixel * float(pixels));
    settings.expectedSourceFrameRate = 30;
    settings.maxKeyFrameInterval = 30;
    return settings;
}

void QNTAssetWriterCoordinator::prepareToRecord()
{
    {
        std::lock_guard lock(m_lock);
        // The status leaves Idle under the same lock that tests it, so of two calls only one
        // starts preparing.
        if (m_status != QNTAssetWriterStatusIdle)
            return;
        transitionToStatus(QNTAssetWriterStatusPreparingToRecord, std::nullopt);
    }
    base::BackgroundQueue::global().async([self = shared_from_this()] {
        // Runs without the lock, which prepare takes itself for a moment: std::mutex is not
        // recursive, so holding it around this call would deadlock.
        auto error = self->prepare();
        std::lock_guard lock(self->m_lock);
        if (error)
            self->transitionToStatus(QNTAssetWriterStatusFailed, error);
        else
            self->transitionToStatus(QNTAssetWriterStatusRecording, std::nullopt);
    });
}

std::optional<QNTCaptureError> QNTAssetWriterCoordinator::prepare()
{
    (void)base::FileUtils::removeRecursively(m_URL);
    std::string creationError;
    auto writer = media::MovieWriter::make(m_URL, &creationError);
    if (!writer)
        return writerError(creationError);
    // The writer is touched only here before the status is Recording, and on the writing queue
    // after: the transition under the lock orders the two.
    m_assetWriter = writer;
    bool hasVideo;
    bool hasAudio;
    {
        std::lock_guard lock(m_lock);
        hasVideo = m_videoTrackSourceFormatDescription != nullptr;
        hasAudio = m_audioTrackSourceFormatDescription != nullptr;
    }
    if (hasVideo && !setupAssetWriterVideoInput())
        return cannotSetupInputError();
    if (hasAudio && !setupAssetWriterAudioInput())
        return cannotSetupInputError();
    if (!writer->startWriting())
        return writerError(writer->error().value_or("The movie cannot be written"));
    return std::nullopt;
}

bool QNTAssetWriterCoordinator::setupAssetWriterVideoInput()
{
    auto settings = m_videoTrackSettings
        ? *m_videoTrackSettings
        : fallbackVideoSettingsForSourceFormatDescription(*m_videoTrackSourceFormatDescription);
    // The check comes first, and && keeps settings that cannot be applied away from the writer.
    return media::MovieWriter::canApplyVideoSettings(settings) && m_assetWriter->addVideoInput(settings);
}

bool QNTAssetWriterCoordinator::setupAssetWriterAudioInput()
{
    media::MovieAudioSettings settings;
    if (m_audioTrackSettings) {
        settings = *m_audioTrackSettings;
    } else {
        // Only the sample rate and channel count follow the source; the other settings keep their
        // defaults.
        settings.sampleRate = m_audioTrackSourceFormatDescription->sampleRate;
        settings.channels = m_audioTrackSourceFormatDescription->channels;
    }
    return media::MovieWriter::canApplyAudioSettings(settings) && m_assetWriter->addAudioInput(settings);
}

void QNTAssetWriterCoordinator::appendVideoSampleBuffer(std::shared_ptr<const media::SampleBuffer> sample)
{
    appendSampleBuffer(std::move(sample), media::CaptureMediaType::Video);
}

void QNTAssetWriterCoordinator::appendAudioSampleBuffer(std::shared_ptr<const media::SampleBuffer> sample)
{
    appendSampleBuffer(std::move(sample), media::CaptureMediaType::Audio);
}

void QNTAssetWriterCoordinator::appendSampleBuffer(
    std::shared_ptr<const media::SampleBuffer> sample, media::CaptureMediaType type)
{
    if (!sample)
        return;
    {
        std::lock_guard lock(m_lock);
        // An early exit for samples that come before recording. Later statuses pass here, and the
        // check on the writing queue decides about them.
        if (m_status < QNTAssetWriterStatusRecording)
            return;
    }
    m_writingQueue->async([self = shared_from_this(), sample = std::move(sample), type] {
        {
            std::lock_guard lock(self->m_lock);
            // FinishingQueued still passes, as samples queued ahead of the finish block belong to
            // the movie. From FinishingFile on, Failed included, the block must stop here, since
            // m_assetWriter may already have been reset.
            if (self->m_status >= QNTAssetWriterStatusFinishingFile)
                return;
        }
        auto& writer = *self->m_assetWriter;
        if (!self->m_haveStartedSession) {
            // The session starts at the first video sample's time, and audio that arrives before
            // it is dropped. m_haveStartedSession needs no lock because it is used on the writing
            // queue alone.
            if (type != media::CaptureMediaType::Video)
                return;
            writer.startSessionAtSourceTime(sample->presentationTime);
            self->m_haveStartedSession = true;
        }
        if (!writer.isReadyForMoreMediaData(type)) {
            base::Log::line(std::string(type == media::CaptureMediaType::Video ? "vide" : "soun")
                + " input not ready for more media data, dropping buffer");
            return;
        }
        if (!writer.appendSampleBuffer(type, *sample)) {
            auto error = writerError(writer.error().value_or("The movie cannot be written"));
            std::lock_guard lock(self->m_lock);
            self->transitionToStatus(QNTAssetWriterStatusFailed, error);
        }
    });
}

void QNTAssetWriterCoordinator::finishRecording()
{
    {
        std::lock_guard lock(m_lock);
        if (m_status == QNTAssetWriterStatusFailed) {
            base::Log::line("Recording has failed, nothing to do");
            return;
        }
        if (m_status != QNTAssetWriterStatusRecording)
            return;
        transitionToStatus(QNTAssetWriterStatusFinishingQueued, std::nullopt);
    }
    // The movie lasts until now on the samples' clock (the main run loop's).
    double endTime = base::RunLoop::main().now();
    // endTime was read at the call and not on the queue, so a backlog of waiting samples does not
    // push the movie's end back.
    m_writingQueue->async([self = shared_from_this(), endTime] {
        {
            std::lock_guard lock(self->m_lock);
            // A sample queued earlier may have failed since the request. The status is then
            // Failed, and going on would overwrite it with FinishingFile.
            if (self->m_status != QNTAssetWriterStatusFinishingQueued)
                return;
            self->transitionToStatus(QNTAssetWriterStatusFinishingFile, std::nullopt);
        }
        auto writer = self->m_assetWriter;
        // The completion holds its own reference to the writer, so it can read error() whatever
        // has become of m_assetWriter.
        writer->finishWriting(
            [self, writer] {
                std::lock_guard lock(self->m_lock);
                if (auto error = writer->error())
                    self->transitionToStatus(QNTAssetWriterStatusFailed, writerError(*error));
                else
                    self->transitionToStatus(QNTAssetWriterStatusFinished, std::nullopt);
            },
            endTime);
    });
}

void QNTAssetWriterCoordinator::transitionToStatus(
    QNTAssetWriterStatus status, std::optional<QNTCaptureError> error)
{
    // Setting the same status again does nothing, so a second failure neither reports nor deletes
    // again.
    if (status == m_status)
        return;
    m_status = status;
    if (status != QNTAssetWriterStatusRecording && status != QNTAssetWriterStatusFinished
        && status != QNTAssetWriterStatusFailed)
        return;
    // The delegate and its queue are copied while the caller holds m_lock, so the report needs no
    // lock later. It also holds self, which keeps the coordinator passed to the delegate alive
    // during the call.
    auto report = [self = shared_from_this(), weak = m_delegate, queue = m_delegateCallbackQueue, status,
                      error = std::move(error)]() mutable {
        if (weak.expired())
            return;
        QNTDispatchAsync(queue, [self, weak, status, error = std::move(error)] {
            auto delegate = weak.lock();
            if (!delegate)
                return;
            if (status == QNTAssetWriterStatusRecording)
                delegate->writerCoordinatorDidFinishPreparing(*self);
            else if (status == QNTAssetWriterStatusFinished)
                delegate->writerCoordinatorDidFinishRecording(*self);
            else
                delegate->writerCoordinator(
                    *self, error.value_or(writerError("The movie cannot be written")));
        });
    };
    if (status == QNTAssetWriterStatusRecording) {
        // Calling this under the lock works because QNTDispatchAsync only queues: a delegate run
        // right here that asked for status() would deadlock.
        report();
        return;
    }
    // The writer goes (and a failed file with it) in the writing queue's order, after the samples
    // queued before; the report follows, so a failure's file is gone when it is read.
    bool failed = status == QNTAssetWriterStatusFailed;
    m_writingQueue->async([self = shared_from_this(), failed, report = std::move(report)]() mutable {
        self->m_assetWriter.reset();
        if (failed)
            (void)base::FileUtils::removeRecursively(self->m_URL);
        report();
    });
}
