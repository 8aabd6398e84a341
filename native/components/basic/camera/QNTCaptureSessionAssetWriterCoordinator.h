#pragma once

#include "native/components/basic/camera/QNTCaptureSessionCoordinator.h"

#include <memory>
#include <optional>
#include <string>

namespace media {
class CaptureConnection;
class CaptureDataOutput;
struct FormatDescription;
struct SampleBuffer;
} // namespace media

enum QNTRecordingStatus : int {
    QNTRecordingStatusIdle = 0,
    QNTRecordingStatusStartingRecording = 1,
    QNTRecordingStatusRecording = 2,
    QNTRecordingStatusStoppingRecording = 3,
};

// The capture session of the camera in normal mode: adds video and audio data outputs and records
// movies, one at a time, each into a new ".mp4" file of the temporary directory through its own
// QNTAssetWriterCoordinator. Samples arrive on the video and audio queues, writer reports on the
// writer-callback queue, delegate notifications on the delegate's queue.
class QNTCaptureSessionAssetWriterCoordinator : public QNTCaptureSessionCoordinator,
                                                public QNTAssetWriterCoordinatorDelegate {
public:
    static std::shared_ptr<QNTCaptureSessionAssetWriterCoordinator> create();
    ~QNTCaptureSessionAssetWriterCoordinator() override;

    bool startRecording() override;
    void stopRecording() override;
    QNTRecordingStatus recordingStatus() const;
    std::string recordingURL() const;
    const std::shared_ptr<media::CaptureDataOutput>& videoDataOutput() const { return m_videoDataOutput; }

    void writerCoordinatorDidFinishPreparing(QNTAssetWriterCoordinator& coordinator) override;
    void writerCoordinator(QNTAssetWriterCoordinator& coordinator, const QNTCaptureError& error) override;
    void writerCoordinatorDidFinishRecording(QNTAssetWriterCoordinator& coordinator) override;

    void captureOutput(const std::shared_ptr<const media::SampleBuffer>& sample,
        const std::shared_ptr<media::CaptureConnection>& connection);

private:
    // An early stop waits for the first picture at most base::limits::maxCameraPictureWaitSeconds.
    void scheduleStopDeadline();
    void stopWithoutPicture();
    QNTCaptureSessionAssetWriterCoordinator() = default;
    void init() override;
    void addDataOutputs();
    void configVideoConnection();
    // Caller holds m_lock.
    void transitionToRecordingStatus(QNTRecordingStatus status, std::optional<QNTCaptureError> error);
    std::shared_ptr<QNTCaptureSessionAssetWriterCoordinator> self();

    std::shared_ptr<base::BackgroundQueue> m_callbackQueue;
    std::shared_ptr<base::BackgroundQueue> m_videoDataOutputQueue;
    std::shared_ptr<base::BackgroundQueue> m_audioDataOutputQueue;
    std::shared_ptr<media::CaptureDataOutput> m_videoDataOutput;
    std::shared_ptr<media::CaptureDataOutput> m_audioDataOutput;
    // Under m_lock: the connections, the status, the URL, the writer, and whether a stop was asked
    // for while the writer was still being prepared.
    std::shared_ptr<media::CaptureConnection> m_videoConnection;
    std::shared_ptr<media::CaptureConnection> m_audioConnection;
    std::optional<media::MovieAudioSettings> m_audioCompressionSettings;
    QNTRecordingStatus m_recordingStatus = QNTRecordingStatusIdle;
    std::string m_recordingURL;
    std::shared_ptr<QNTAssetWriterCoordinator> m_assetWriterCoordinator;
    bool m_stopWhenStarted = false;
    // Whether the recording's writer has been given a picture yet.
    bool m_appendedVideo = false;
    // The wait of an early stop for the recording's first picture is over: the stop goes on.
    bool m_stopDeadlinePassed = false;
    // The formats of the newest samples, exchanged under their own lock.
    mutable std::mutex m_formatLock;
    std::shared_ptr<const media::FormatDescription> m_outputVideoFormatDescription;
    std::shared_ptr<const media::FormatDescription> m_outputAudioFormatDescription;
};
