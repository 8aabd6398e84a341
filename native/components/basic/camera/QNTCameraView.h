#pragma once

#include "native/components/basic/camera/QNTCaptureSessionCoordinator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {
class CaptureMetadataOutput;
class CaptureStillImageOutput;
struct MachineReadableCode;
} // namespace media
namespace ui {
class Image;
class Layer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

class QNTCameraViewDelegate {
public:
    virtual ~QNTCameraViewDelegate() = default;
    virtual void onInitDone() = 0;
    virtual void onScanCode(const std::string& text) = 0;
    virtual void onStop() = 0;
    // No error: camera access was refused.
    virtual void onError(const std::optional<std::string>& error) = 0;
};

enum QNTCameraMode : unsigned { QNTCameraModeNormal = 0, QNTCameraModeScanCode = 1 };

// The camera component's content view: asks for camera access, builds the capture pipeline of
// its mode, shows the live preview, zooms on a pinch and focuses on a tap, takes still photos,
// records movies, reads codes, and follows its window and the application's background and
// foreground. Main thread.
class QNTCameraView : public ui::View,
                      public QNTCaptureSessionCoordinatorDelegate,
                      public ui::GestureRecognizerDelegate {
public:
    // The photo's path; none with a failure for a photo that could not be taken; none without one
    // in scan-code mode.
    using PhotoAction
        = std::function<void(std::optional<std::string> path, std::optional<std::string> failure)>;
    // The movie's and the thumbnail's paths (none in scan-code mode or when nothing records);
    // a failure for a recording that failed.
    using RecordAction = std::function<void(std::optional<std::string> moviePath,
        std::optional<std::string> thumbPath, std::optional<std::string> failure)>;

    // Once the recording has begun (none), or with why it could not (its writer failed to
    // prepare).
    using StartAction = std::function<void(std::optional<std::string> failure)>;

    static std::shared_ptr<QNTCameraView> initWithFrame(const ui::Rect& frame, QNTCameraMode mode);
    QNTCameraView(const ui::Rect& frame, QNTCameraMode mode);
    ~QNTCameraView() override;

    void setDelegate(std::weak_ptr<QNTCameraViewDelegate> delegate) { m_delegate = std::move(delegate); }
    QNTCameraMode mode() const { return m_mode; }
    int devicePosition() const { return m_devicePosition; }
    void setDevicePosition(int position);
    std::optional<int> flashMode() const { return m_flashMode; }
    void setFlashMode(int mode);
    void focusWithMode(int focusMode, int exposureMode, ui::Point point);
    double effectiveScale() const { return m_effectiveScale; }

    void takePhoto(const std::optional<std::string>& quality, PhotoAction action);
    // Whether a recording is starting; `action` then hears once whether it began.
    bool startRecord(StartAction action);
    void stopRecord(RecordAction action);

    static int getCaptureVideoOrientation();
    // The device point of interest (0..1, the camera's landscape space) of a point of the view.
    ui::Point captureDevicePointOfInterestForPoint(ui::Point point) const;

    const std::shared_ptr<QNTCaptureSessionCoordinator>& captureCoordinator() const
    {
        return m_captureCoordinator;
    }
    const std::shared_ptr<ui::View>& preview() const { return m_preview; }
    const std::shared_ptr<ui::Layer>& previewLayer() const { return m_previewLayer; }

    // Gestures and notifications.
    void handlePinchGesture(ui::PinchGestureRecognizer& recognizer);
    void tapScreen(ui::TapGestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    void onPause();
    void onResume();

    void coordinatorDidBeginRecording(QNTCaptureSessionCoordinator& coordinator) override;
    void coordinator(QNTCaptureSessionCoordinator& coordinator, const std::string& outputFileURL,
        const std::optional<QNTCaptureError>& error) override;

    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    void requestAccess();
    void customCamera();
    void addGenstureRecognizer();
    void didOutputMetadataObjects(const std::vector<media::MachineReadableCode>& codes);
    void failRecordActions(const std::string& failure);
    void finishStartActions(std::optional<std::string> failure);
    void finishMovie(uint64_t movie, std::optional<std::string> moviePath, std::optional<std::string> thumbPath,
        std::optional<std::string> failure);
    std::shared_ptr<QNTCameraView> self() { return sharedAs<QNTCameraView>(); }

    std::weak_ptr<QNTCameraViewDelegate> m_delegate;
    QNTCameraMode m_mode;
    int m_devicePosition = 1;
    std::optional<int> m_flashMode;
    std::shared_ptr<QNTCaptureSessionCoordinator> m_captureCoordinator;
    std::shared_ptr<media::CaptureStillImageOutput> m_captureImageOutput;
    std::shared_ptr<media::CaptureMetadataOutput> m_metadataOutput;
    std::shared_ptr<ui::View> m_preview;
    std::shared_ptr<ui::Layer> m_previewLayer;
    double m_beginGestureScale = 1;
    double m_effectiveScale = 1;
    // Answers of stopRecord waiting for their recording to be written, each with the movie it
    // stopped, so that a stop of a later recording, asked for while an earlier one is finished,
    // waits for its own movie.
    std::vector<std::pair<std::string, RecordAction>> m_recordActions;
    // Answers whose movie is written, waiting for its thumbnail.
    std::map<uint64_t, std::vector<RecordAction>> m_finishingActions;
    uint64_t m_movies = 0;
    // Answers of startRecord waiting for the recording to begin.
    std::vector<StartAction> m_startActions;
    // A recording's failure no answer has told yet: the next stopRecord's answer.
    std::optional<std::string> m_untoldFailure;
    bool m_observing = false;
};
