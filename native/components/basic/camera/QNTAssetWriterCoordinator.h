#pragma once

#include "platform/media/MovieWriter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace base {
class BackgroundQueue;
}

// A failure of the capture pipeline as the platform reports one: domain, code, description and
// the reason given for it.
struct QNTCaptureError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

// The queue a coordinator reports on: a background queue, or the main queue for none. The work
// is always queued, never run inside the caller.
void QNTDispatchAsync(const std::shared_ptr<base::BackgroundQueue>& queue, std::function<void()> work);

class QNTAssetWriterCoordinator;

class QNTAssetWriterCoordinatorDelegate {
public:
    virtual ~QNTAssetWriterCoordinatorDelegate() = default;
    virtual void writerCoordinatorDidFinishPreparing(QNTAssetWriterCoordinator& coordinator) = 0;
    virtual void writerCoordinator(QNTAssetWriterCoordinator& coordinator, const QNTCaptureError& error) = 0;
    virtual void writerCoordinatorDidFinishRecording(QNTAssetWriterCoordinator& coordinator) = 0;
};

enum QNTAssetWriterStatus : int {
    QNTAssetWriterStatusIdle = 0,
    QNTAssetWriterStatusPreparingToRecord = 1,
    QNTAssetWriterStatusRecording = 2,
    QNTAssetWriterStatusFinishingQueued = 3,
    QNTAssetWriterStatusFinishingFile = 4,
    QNTAssetWriterStatusFinished = 5,
    QNTAssetWriterStatusFailed = 6,
};

// Writes one movie file from live samples: a status machine under the object's own lock around the
// platform's movie writer, prepared off the calling thread, fed in order on a serial writing
// queue, finished there, the file deleted on failure, and every outcome reported to the delegate
// on its callback queue.
class QNTAssetWriterCoordinator : public std::enable_shared_from_this<QNTAssetWriterCoordinator> {
public:
    // Null for an empty path.
    static std::shared_ptr<QNTAssetWriterCoordinator> initWithURL(const std::string& path);
    ~QNTAssetWriterCoordinator();

    const std::string& URL() const { return m_URL; }
    QNTAssetWriterStatus status() const;

    void addVideoTrackWithSourceFormatDescription(std::shared_ptr<const media::FormatDescription> format,
        std::optional<media::MovieVideoSettings> settings);
    void addAudioTrackWithSourceFormatDescription(std::shared_ptr<const media::FormatDescription> format,
        std::optional<media::MovieAudioSettings> settings);
    void setDelegate(std::weak_ptr<QNTAssetWriterCoordinatorDelegate> delegate,
        std::shared_ptr<base::BackgroundQueue> callbackQueue);

    void prepareToRecord();
    void appendVideoSampleBuffer(std::shared_ptr<const media::SampleBuffer> sample);
    void appendAudioSampleBuffer(std::shared_ptr<const media::SampleBuffer> sample);
    void finishRecording();

    static media::MovieVideoSettings fallbackVideoSettingsForSourceFormatDescription(
        const media::FormatDescription& format);
    static QNTCaptureError cannotSetupInputError();
    static QNTCaptureError writerError(const std::string& message);

private:
    explicit QNTAssetWriterCoordinator(std::string path);
    void appendSampleBuffer(std::shared_ptr<const media::SampleBuffer> sample, media::CaptureMediaType type);
    // Caller holds m_lock.
    void transitionToStatus(QNTAssetWriterStatus status, std::optional<QNTCaptureError> error);
    std::optional<QNTCaptureError> prepare();
    bool setupAssetWriterVideoInput();
    bool setupAssetWriterAudioInput();

    mutable std::mutex m_lock;
    QNTAssetWriterStatus m_status = QNTAssetWriterStatusIdle;
    std::shared_ptr<base::BackgroundQueue> m_writingQueue;
    std::weak_ptr<QNTAssetWriterCoordinatorDelegate> m_delegate;
    std::shared_ptr<base::BackgroundQueue> m_delegateCallbackQueue;
    std::string m_URL;
    std::shared_ptr<media::MovieWriter> m_assetWriter;
    bool m_haveStartedSession = false;
    std::shared_ptr<const media::FormatDescription> m_videoTrackSourceFormatDescription;
    std::optional<media::MovieVideoSettings> m_videoTrackSettings;
    std::shared_ptr<const media::FormatDescription> m_audioTrackSourceFormatDescription;
    std::optional<media::MovieAudioSettings> m_audioTrackSettings;
};
