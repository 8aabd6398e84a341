/*
 * Records camera and microphone samples into an MP4 file in the temporary directory. Two data
 * outputs deliver samples on queues of their own to captureOutput, which notes their formats and,
 * during a recording, hands them to the asset writer. The status moves from idle through starting,
 * recording and stopping back to idle, always under m_lock, and a writer error leads straight to
 * idle. The writer reports readiness, end and errors through its callbacks, and
 * transitionToRecordingStatus turns them into delegate calls. A stop that comes too early is
 * remembered in m_stopWhenStarted until a picture arrives or a deadline passes.
 */
#include "native/components/basic/camera/QNTCaptureSessionAssetWriterCoordinator.h"

#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/media/CaptureSession.h"

// Set-up runs after the shared pointer exists, because init hands out weak pointers to the object,
// which the constructor could not do.
std::shared_ptr<QNTCaptureSessionAssetWriterCoordinator> QNTCaptureSessionAssetWriterCoordinator::create()
{
    std::shared_ptr<QNTCaptureSessionAssetWriterCoordinator> coordinator(
        new QNTCaptureSessionAssetWriterCoordinator);
    coordinator->init();
    return coordinator;
}

// Cancels a pending stop deadline and detaches the sample handlers. An output can still be null if
// the set-up did not get as far as creating it.
QNTCaptureSessionAssetWriterCoordinator::~QNTCaptureSessionAssetWriterCoordinator()
{
    base::RunLoop::main().cancelDelayedCalls(this);
    for (const auto& output : { m_videoDataOutput, m_audioDataOutput }) {
        if (output)
            output->setSampleBufferDelegate(nullptr, nullptr);
    }
}

std::shared_ptr<QNTCaptureSessionAssetWriterCoordinator> QNTCaptureSessionAssetWriterCoordinator::self()
{
    return std::static_pointer_cast<QNTCaptureSessionAssetWriterCoordinator>(shared_from_this());
}

void QNTCaptureSessionAssetWriterCoordinator::init()
{
    // The base class goes first, as addDataOutputs relies on its addOutput. The queues must exist
    // before the outputs that are given them.
    QNTCaptureSessionCoordinator::init();
    m_callbackQueue = base::BackgroundQueue::create("com.kiv.capturesession.writercallback");
    m_videoDataOutputQueue = base::BackgroundQueue::create("com.kiv.capturesession.videodata");
    m_audioDataOutputQueue = base::BackgroundQueue::create("com.kiv.capturesession.audiodata");
    addDataOutputs();
}

void QNTCaptureSessionAssetWriterCoordinator::addDataOutputs()
{
    // Both outputs share this handler, and captureOutput tells their samples apart by connection.
    // The weak pointer keeps the outputs, which this object owns, from keeping it alive in turn.
    std::weak_ptr<QNTCaptureSessionAssetWriterCoordinator> weak = self();
    auto handler = [weak](std::shared_ptr<const media::SampleBuffer> sample,
                       std::shared_ptr<media::CaptureConnection> connection) {
        if (auto strong = weak.lock())
            strong->captureOutput(sample, connection);
    };
    m_videoDataOutput = std::make_shared<media::CaptureDataOutput>(media::CaptureMediaType::Video);
    m_videoDataOutput->setSampleBufferDelegate(handler, m_videoDataOutputQueue);
    m_audioDataOutput = std::make_shared<media::CaptureDataOutput>(media::CaptureMediaType::Audio);
    m_audioDataOutput->setSampleBufferDelegate(handler, m_audioDataOutputQueue);
    // If the output is refused, m_videoConnection is not set here; startRecording asks for it
    // again.
    if (addOutput(m_videoDataOutput)) {
        std::lock_guard lock(m_lock);
        m_videoConnection = m_videoDataOutput->connectionWithMediaType(media::CaptureMediaType::Video);
        configVideoConnection();
    }
    if (addOutput(m_audioDataOutput)) {
        std::lock_guard lock(m_lock);
        m_audioConnection = m_audioDataOutput->connectionWithMediaType(media::CaptureMediaType::Audio);
    }
    if (auto settings = m_audioDataOutput->recommendedAudioSettings())
        m_audioCompressionSettings = media::MovieAudioSettings { settings->sampleRate, settings->channels };
}

// Caller holds m_lock.
void QNTCaptureSessionAssetWriterCoordinator::configVideoConnection()
{
    // Run again at the start of each recording, because a switch of cameras can change both the
    // connection and the need for mirroring.
    if (!m_videoConnection)
        return;
    if (m_videoConnection->isVideoOrientationSupported())
        m_videoConnection->setVideoOrientation(3);
    if (m_videoConnection->isVideoMirroringSupported())
        m_videoConnection->setVideoMirrored(devicePosition() == 2);
}

QNTRecordingStatus QNTCaptureSessionAssetWriterCoordinator::recordingStatus() const
{
    std::lock_guard lock(m_lock);
    return m_recordingStatus;
}

// The path stays readable after a recording has ended, until the next start replaces it. Callers
// use it to tell one recording from another.
std::string QNTCaptureSessionAssetWriterCoordinator::recordingURL() const
{
    std::lock_guard lock(m_lock);
    return m_recordingURL;
}

// Begins a recording, and is refused unless the status is idle. True means only that preparation
// has started: the writer answers later through writerCoordinatorDidFinishPreparing or with an
// error.
bool QNTCaptureSessionAssetWriterCoordinator::startRecording()
{
    std::shared_ptr<QNTAssetWriterCoordinator> writer;
    {
        std::lock_guard lock(m_lock);
        if (m_recordingStatus != QNTRecordingStatusIdle)
            return false;
        transitionToRecordingStatus(QNTRecordingStatusStartingRecording, std::nullopt);
        // Clears what the last recording left behind. Without cancelling its deadline, an old
        // timer could cut short a stop that waits in the new recording.
        m_stopWhenStarted = false;
        m_appendedVideo = false;
        m_stopDeadlinePassed = false;
        base::RunLoop::main().cancelDelayedCalls(this);
        // Taken anew, since the connection belongs to the camera in use. It stays fixed for the
        // recording, and captureOutput compares samples with it.
        m_videoConnection = m_videoDataOutput->connectionWithMediaType(media::CaptureMediaType::Video);
        configVideoConnection();
        (void)base::FileUtils::createDirectory(base::Sandbox::current().tmpPath());
        m_recordingURL = XQPathResolver::filePathInTmp(base::ProcessInfo::globallyUniqueString() + ".mp4");
        writer = QNTAssetWriterCoordinator::initWithURL(m_recordingURL);
        m_assetWriterCoordinator = writer;
    }
    std::shared_ptr<const media::FormatDescription> audioFormat;
    std::shared_ptr<const media::FormatDescription> videoFormat;
    {
        std::lock_guard lock(m_formatLock);
        audioFormat = m_outputAudioFormatDescription;
        videoFormat = m_outputVideoFormatDescription;
    }
    // The tracks are chosen from the formats seen so far. If no microphone sample has arrived yet,
    // the movie gets no audio track.
    if (audioFormat)
        writer->addAudioTrackWithSourceFormatDescription(audioFormat, m_audioCompressionSettings);
    // No video settings: the writer's fallback for the camera's format.
    writer->addVideoTrackWithSourceFormatDescription(videoFormat, std::nullopt);
    // The delegate has to be in place before preparation starts, or its outcome could be missed.
    writer->setDelegate(self(), m_callbackQueue);
    writer->prepareToRecord();
    return true;
}

// Ends the recording now or remembers the wish for later. It is put off while the writer prepares,
// or while a running session has not yet delivered the first picture and the deadline has not
// passed. When idle or already stopping, the call does nothing.
void QNTCaptureSessionAssetWriterCoordinator::stopRecording()
{
    std::shared_ptr<QNTAssetWriterCoordinator> writer;
    {
        std::lock_guard lock(m_lock);
        // A stop asked for while the writer is being prepared, or before the running camera has
        // given the recording its first picture, ends the recording once it holds one, so that
        // the call is not lost and the movie is not empty.
        // The wait is bounded: a camera that gives no picture (a session running without one)
        // still ends the recording.
        bool waitingForPicture = m_recordingStatus == QNTRecordingStatusRecording && !m_appendedVideo
            && isRunning() && !m_stopDeadlinePassed;
        if (m_recordingStatus == QNTRecordingStatusStartingRecording || waitingForPicture) {
            // Only the first early stop sets the deadline; repeated calls do not add further
            // timers.
            if (!m_stopWhenStarted)
                scheduleStopDeadline();
            m_stopWhenStarted = true;
            return;
        }
        if (m_recordingStatus != QNTRecordingStatusRecording)
            return;
        // Changing the status under the lock shuts out further samples, since captureOutput
        // appends only while recording. The writer is therefore told to finish with nothing more
        // to come.
        transitionToRecordingStatus(QNTRecordingStatusStoppingRecording, std::nullopt);
        writer = m_assetWriterCoordinator;
    }
    if (writer)
        writer->finishRecording();
}

// Caller holds m_lock.
void QNTCaptureSessionAssetWriterCoordinator::scheduleStopDeadline()
{
    // The timer is registered under this object, so that the next startRecording or the destructor
    // can cancel it.
    std::weak_ptr<QNTCaptureSessionAssetWriterCoordinator> weak = self();
    base::RunLoop::main().performAfter(
        base::limits::maxCameraPictureWaitSeconds,
        [weak] {
            if (auto strong = weak.lock())
                strong->stopWithoutPicture();
        },
        this);
}

// Runs when the wait for a picture has lasted too long. If the stop was carried out meanwhile, the
// flag is clear and nothing happens. Otherwise the passed deadline is noted, which lets
// stopRecording go ahead without a picture.
void QNTCaptureSessionAssetWriterCoordinator::stopWithoutPicture()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_stopWhenStarted)
            return;
        m_stopDeadlinePassed = true;
        // Still preparing: the stop goes on once the writer is ready.
        if (m_recordingStatus != QNTRecordingStatusRecording)
            return;
        m_stopWhenStarted = false;
    }
    // Called after the lock is released, because stopRecording takes m_lock itself.
    stopRecording();
}

// Receives the samples of both outputs, on their two queues. Formats are noted even when nothing
// is being recorded, so that startRecording can set up its tracks from them.
void QNTCaptureSessionAssetWriterCoordinator::captureOutput(
    const std::shared_ptr<const media::SampleBuffer>& sample,
    const std::shared_ptr<media::CaptureConnection>& connection)
{
    if (!sample || !connection)
        return;
    std::shared_ptr<media::CaptureConnection> video;
    std::shared_ptr<media::CaptureConnection> audio;
    {
        std::lock_guard lock(m_lock);
        video = m_videoConnection;
        audio = m_audioConnection;
    }
    // The format follows the camera in use (the output's connection now), so that a recording
    // started after a switch of cameras knows the new camera's format; only the connection taken
    // at the start of a recording feeds the writer.
    if (connection == m_videoDataOutput->connectionWithMediaType(media::CaptureMediaType::Video)) {
        // Whether a format had been seen before this sample; read before the new one is stored.
        bool known;
        {
            std::lock_guard lock(m_formatLock);
            known = m_outputVideoFormatDescription != nullptr;
            m_outputVideoFormatDescription = sample->format;
        }
        // The first sample only tells the camera's format.
        if (!known || connection != video)
            return;
        bool stop = false;
        {
            std::lock_guard lock(m_lock);
            if (m_recordingStatus == QNTRecordingStatusRecording && m_assetWriterCoordinator) {
                m_assetWriterCoordinator->appendVideoSampleBuffer(sample);
                m_appendedVideo = true;
                // The remembered stop is taken and cleared in one step under the lock, so that a
                // single picture triggers it and later ones do not repeat it.
                stop = m_stopWhenStarted;
                m_stopWhenStarted = false;
            }
        }
        // An early stop ends the recording once it holds a picture.
        if (stop)
            stopRecording();
    } else if (connection == audio) {
        {
            std::lock_guard lock(m_formatLock);
            m_outputAudioFormatDescription = sample->format;
        }
        // Sound does not set m_appendedVideo, so an early stop goes on waiting for a picture
        // however much audio has been written.
        std::lock_guard lock(m_lock);
        if (m_recordingStatus == QNTRecordingStatusRecording && m_assetWriterCoordinator)
            m_assetWriterCoordinator->appendAudioSampleBuffer(sample);
    }
}

// Moves from starting to recording, which tells the delegate that the recording has begun. A late
// report, after an error has already set the status to idle, is ignored.
void QNTCaptureSessionAssetWriterCoordinator::writerCoordinatorDidFinishPreparing(QNTAssetWriterCoordinator&)
{
    bool stop;
    {
        std::lock_guard lock(m_lock);
        if (m_recordingStatus != QNTRecordingStatusStartingRecording)
            return;
        transitionToRecordingStatus(QNTRecordingStatusRecording, std::nullopt);
        // With a picture track the stop waits for its first picture (captureOutput), while the
        // session runs to bring one.
        std::lock_guard formatLock(m_formatLock);
        // Stops at once only if no picture can be expected or the wait is over: no video format
        // known, the session not running, or the deadline passed. In the other cases
        // m_stopWhenStarted stays set, and captureOutput ends the recording with the first
        // picture. Here m_formatLock is taken inside m_lock; taking them the other way round
        // elsewhere could deadlock.
        stop = m_stopWhenStarted && (!m_outputVideoFormatDescription || !isRunning() || m_stopDeadlinePassed);
        if (stop)
            m_stopWhenStarted = false;
    }
    if (stop)
        stopRecording();
}

// An error ends the recording from whatever state it was in. Releasing the writer and going idle
// makes a new startRecording possible.
void QNTCaptureSessionAssetWriterCoordinator::writerCoordinator(
    QNTAssetWriterCoordinator&, const QNTCaptureError& error)
{
    std::lock_guard lock(m_lock);
    m_assetWriterCoordinator.reset();
    transitionToRecordingStatus(QNTRecordingStatusIdle, error);
}

void QNTCaptureSessionAssetWriterCoordinator::writerCoordinatorDidFinishRecording(QNTAssetWriterCoordinator&)
{
    std::lock_guard lock(m_lock);
    // Only an end that was asked for counts; after an error the status is already idle and the
    // failure has been reported.
    if (m_recordingStatus != QNTRecordingStatusStoppingRecording)
        return;
    m_assetWriterCoordinator.reset();
    transitionToRecordingStatus(QNTRecordingStatusIdle, std::nullopt);
}

// Callers hold m_lock. The delegate hears of three changes: starting to recording, stopping to
// idle, and a change to idle with an error. Entering the starting or stopping state is silent, and
// so is setting the same status again, so a second error after the first is not reported twice.
void QNTCaptureSessionAssetWriterCoordinator::transitionToRecordingStatus(
    QNTRecordingStatus status, std::optional<QNTCaptureError> error)
{
    QNTRecordingStatus old = m_recordingStatus;
    m_recordingStatus = status;
    if (old == status)
        return;
    // Copied so that the notification names the recording it is about, even if a new one has
    // replaced m_recordingURL by the time it is delivered.
    std::string url = m_recordingURL;
    if (error && status == QNTRecordingStatusIdle) {
        notifyDelegate([url, error](QNTCaptureSessionCoordinatorDelegate& delegate,
                           QNTCaptureSessionCoordinator& self) { delegate.coordinator(self, url, error); });
    } else if (old == QNTRecordingStatusStartingRecording && status == QNTRecordingStatusRecording) {
        notifyDelegate(
            [](QNTCaptureSessionCoordinatorDelegate& delegate, QNTCaptureSessionCoordinator& self) {
                delegate.coordinatorDidBeginRecording(self);
            });
    } else if (old == QNTRecordingStatusStoppingRecording && status == QNTRecordingStatusIdle) {
        notifyDelegate(
            [url](QNTCaptureSessionCoordinatorDelegate& delegate, QNTCaptureSessionCoordinator& self) {
                delegate.coordinator(self, url, std::nullopt);
            });
    }
}
