/*
 * Builds a capture session with the default camera and microphone and runs its preview, zoom and
 * camera changes. create() calls init() once the object is held by a shared_ptr; inputs and
 * outputs then enter through addInput and addOutput, which ask the session first and log a
 * refusal. Camera settings pass through changeDeviceProperty, which holds the device's
 * configuration lock around the change. Delegate calls are posted to the delegate's queue, and
 * m_lock guards both the delegate and that queue.
 */
#include "native/components/basic/camera/QNTCaptureSessionCoordinator.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/Log.h"
#include "platform/media/CaptureSession.h"
#include "platform/ui/Layer.h"

#include <cmath>

std::shared_ptr<QNTCaptureSessionCoordinator> QNTCaptureSessionCoordinator::create()
{
    std::shared_ptr<QNTCaptureSessionCoordinator> coordinator(new QNTCaptureSessionCoordinator);
    // init() is virtual, so it runs after construction: called from the constructor it would not
    // reach a subclass override.
    coordinator->init();
    return coordinator;
}

QNTCaptureSessionCoordinator::QNTCaptureSessionCoordinator() = default;

QNTCaptureSessionCoordinator::~QNTCaptureSessionCoordinator()
{
    // Stops the session alone: the subclass part is already destroyed here, so stopRecording()
    // would reach only this class's empty hook.
    if (m_captureSession)
        m_captureSession->stopRunning();
}

void QNTCaptureSessionCoordinator::init()
{
    setupCaptureSession();
}

void QNTCaptureSessionCoordinator::setupCaptureSession()
{
    m_captureSession = std::make_shared<media::CaptureSession>();
    // A missing camera or microphone is logged and setup goes on, so the session exists even when
    // neither input could be added.
    if (!addDefaultCameraInput())
        base::Log::line("failed to add camera input to capture session");
    if (!addMicInput())
        base::Log::line("failed to add mic input to capture session");
}

void QNTCaptureSessionCoordinator::setDelegate(std::weak_ptr<QNTCaptureSessionCoordinatorDelegate> delegate,
    std::shared_ptr<base::BackgroundQueue> callbackQueue)
{
    std::lock_guard lock(m_lock);
    m_delegate = std::move(delegate);
    if (callbackQueue != m_delegateCallbackQueue)
        m_delegateCallbackQueue = std::move(callbackQueue);
}

void QNTCaptureSessionCoordinator::notifyDelegate(
    std::function<void(QNTCaptureSessionCoordinatorDelegate&, QNTCaptureSessionCoordinator&)> call)
{
    // Callers hold m_lock (the recorder's transitions do), so the delegate and queue are read
    // under it.
    auto delegate = m_delegate;
    auto queue = m_delegateCallbackQueue;
    // Posted rather than called, because the caller holds m_lock, which is not recursive: a
    // delegate calling setDelegate() directly from here would lock it twice. The task keeps the
    // coordinator alive through self but the delegate only weakly, so a notice for a delegate
    // already gone is dropped.
    QNTDispatchAsync(queue, [self = shared_from_this(), delegate, call = std::move(call)] {
        if (auto strong = delegate.lock())
            call(*strong, *self);
    });
}

std::shared_ptr<ui::Layer> QNTCaptureSessionCoordinator::previewLayer()
{
    if (!m_captureSession)
        return nullptr;
    return m_captureSession->previewLayer();
}

bool QNTCaptureSessionCoordinator::isRunning() const
{
    return m_captureSession && m_captureSession->isRunning();
}

void QNTCaptureSessionCoordinator::startRunning()
{
    if (m_captureSession)
        m_captureSession->startRunning();
}

void QNTCaptureSessionCoordinator::stopRunning()
{
    // The session stops first, so that a recording still waiting for its first picture ends at
    // once instead of waiting for one that no longer comes.
    if (m_captureSession)
        m_captureSession->stopRunning();
    stopRecording();
}

bool QNTCaptureSessionCoordinator::addInput(const std::shared_ptr<media::CaptureDeviceInput>& input)
{
    if (m_captureSession && m_captureSession->canAddInput(input)) {
        m_captureSession->addInput(input);
        return true;
    }
    base::Log::line("can't add input: "
        + std::string(input ? "<CaptureDeviceInput " + input->device()->uniqueID() + ">" : "(null)"));
    return false;
}

bool QNTCaptureSessionCoordinator::addOutput(const std::shared_ptr<media::CaptureOutput>& output)
{
    if (m_captureSession && m_captureSession->canAddOutput(output)) {
        m_captureSession->addOutput(output);
        return true;
    }
    base::Log::line("can't add output: " + (output ? output->description() : std::string("(null)")));
    return false;
}

bool QNTCaptureSessionCoordinator::addMicInput()
{
    if (m_micDeviceInput)
        return true;
    std::string error;
    m_micDeviceInput = media::CaptureDeviceInput::make(media::CaptureDevice::defaultAudioDevice(), &error);
    if (!m_micDeviceInput) {
        base::Log::line("error configuring mic input: " + error);
        return false;
    }
    return addInput(m_micDeviceInput);
}

bool QNTCaptureSessionCoordinator::addDefaultCameraInput()
{
    std::string error;
    // The member is replaced even on failure; while it is null, changeDeviceProperty() and
    // setVideoZoomValue() do nothing.
    m_captureDeviceInput
        = media::CaptureDeviceInput::make(media::CaptureDevice::defaultVideoDevice(), &error);
    if (!m_captureDeviceInput) {
        base::Log::line("error configuring camera input: " + error);
        return false;
    }
    return addInput(m_captureDeviceInput);
}

bool QNTCaptureSessionCoordinator::addCameraAtPosition(int position)
{
    m_devicePosition = position;
    std::shared_ptr<media::CaptureDevice> found;
    for (const auto& device : media::CaptureDevice::videoDevices()) {
        // No early exit, so with several cameras at this position the last one listed is taken.
        if (int(device->position()) == position)
            found = device;
    }
    if (!found) {
        base::Log::line("No capture device found for requested position");
        return false;
    }
    if (m_captureDeviceInput) {
        if (m_captureDeviceInput->device()->position() == found->position())
            return true;
        // The old camera leaves first, so the session is not asked to hold both.
        m_captureSession->removeInput(m_captureDeviceInput);
    }
    m_captureDeviceInput = media::CaptureDeviceInput::make(found);
    return addInput(m_captureDeviceInput);
}

void QNTCaptureSessionCoordinator::changeDeviceProperty(
    const std::function<void(media::CaptureDevice&)>& handler)
{
    if (!m_captureDeviceInput)
        return;
    auto& device = *m_captureDeviceInput->device();
    // The handler runs synchronously and only under the device's lock; if the lock is refused, the
    // change is dropped silently.
    if (!device.lockForConfiguration())
        return;
    handler(device);
    device.unlock();
}

void QNTCaptureSessionCoordinator::setVideoZoomValue(double value)
{
    if (!m_captureDeviceInput)
        return;
    double max = m_captureDeviceInput->device()->activeFormatMaxZoomFactor();
    if (max <= 1)
        return;
    // Maps 0 to 1 onto factors 1 to max exponentially, so equal steps of value multiply the zoom
    // equally: with max 16, 0 gives 1, 0.5 gives 4 and 1 gives 16.
    double factor = std::pow(max, value);
    changeDeviceProperty(
        [factor](media::CaptureDevice& device) { device.rampToVideoZoomFactor(factor, 1.0); });
}
