#pragma once

#include "native/components/basic/camera/QNTAssetWriterCoordinator.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace base {
class BackgroundQueue;
}
namespace media {
class CaptureDevice;
class CaptureDeviceInput;
class CaptureOutput;
class CaptureSession;
} // namespace media
namespace ui {
class Layer;
}

class QNTCaptureSessionCoordinator;

class QNTCaptureSessionCoordinatorDelegate {
public:
    virtual ~QNTCaptureSessionCoordinatorDelegate() = default;
    virtual void coordinatorDidBeginRecording(QNTCaptureSessionCoordinator& coordinator) = 0;
    // The movie's path; with an error the recording failed (its file is gone).
    virtual void coordinator(QNTCaptureSessionCoordinator& coordinator, const std::string& outputFileURL,
        const std::optional<QNTCaptureError>& error)
        = 0;
};

// One capture session with its camera and microphone: hands out the preview layer, switches
// cameras, changes camera settings under the device's configuration lock, drives the zoom, and
// starts and stops the session. Recording is the subclass's (QNTCaptureSessionAssetWriterCoordinator).
// Main thread, but for setDelegate and the recording hooks.
class QNTCaptureSessionCoordinator : public std::enable_shared_from_this<QNTCaptureSessionCoordinator> {
public:
    static std::shared_ptr<QNTCaptureSessionCoordinator> create();
    virtual ~QNTCaptureSessionCoordinator();

    // A queue of none: the main queue.
    void setDelegate(std::weak_ptr<QNTCaptureSessionCoordinatorDelegate> delegate,
        std::shared_ptr<base::BackgroundQueue> callbackQueue);

    std::shared_ptr<ui::Layer> previewLayer();
    bool isRunning() const;
    void startRunning();
    // Ends a recording in progress first.
    void stopRunning();
    // The recording hooks: nothing here. startRecording answers whether a recording was started.
    virtual bool startRecording() { return false; }
    virtual void stopRecording() { }

    bool addInput(const std::shared_ptr<media::CaptureDeviceInput>& input);
    bool addOutput(const std::shared_ptr<media::CaptureOutput>& output);
    bool addMicInput();
    bool addDefaultCameraInput();
    bool addCameraAtPosition(int position);
    void changeDeviceProperty(const std::function<void(media::CaptureDevice&)>& handler);
    void setVideoZoomValue(double value);

    const std::shared_ptr<media::CaptureSession>& captureSession() const { return m_captureSession; }
    const std::shared_ptr<media::CaptureDeviceInput>& captureDeviceInput() const
    {
        return m_captureDeviceInput;
    }
    const std::shared_ptr<media::CaptureDeviceInput>& micDeviceInput() const { return m_micDeviceInput; }
    int devicePosition() const { return m_devicePosition; }

protected:
    QNTCaptureSessionCoordinator();
    // The session, camera and microphone; subclasses add their outputs after it.
    virtual void init();
    // Queues the call on the delegate's queue; the caller holds m_lock.
    void notifyDelegate(
        std::function<void(QNTCaptureSessionCoordinatorDelegate&, QNTCaptureSessionCoordinator&)> call);

    // Guards the delegate and its queue, and the subclass's recording status.
    mutable std::mutex m_lock;

private:
    void setupCaptureSession();

    std::shared_ptr<media::CaptureSession> m_captureSession;
    std::shared_ptr<media::CaptureDeviceInput> m_captureDeviceInput;
    std::shared_ptr<media::CaptureDeviceInput> m_micDeviceInput;
    bool m_micTried = false;
    std::weak_ptr<QNTCaptureSessionCoordinatorDelegate> m_delegate;
    std::shared_ptr<base::BackgroundQueue> m_delegateCallbackQueue;
    int m_devicePosition = 0;
};
