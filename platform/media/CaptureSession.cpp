/*
 * Feeds a simulated camera and microphone to a preview layer and a set of outputs while a session
 * runs. startRunning picks the sound source and starts the camera from the inputs present then;
 * frames arrive in deliverFrame, which passes them to the outputs and finally calls deliverSound
 * for the time since the last block, so sound flows just when frames do. Outputs hand the work on
 * to a delegate's queue, a code reader or a JPEG queue, with the connection that tells how to
 * turn, mirror and crop. Device objects are shared by the whole process, and mutexes guard what
 * other threads may touch.
 */
#include "platform/media/CaptureSession.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

    // Asked of the microphone's source, written into the audio formats and used to turn clock time
    // into a sample count; the three must agree or the sound's length drifts from its timestamps.
    constexpr int microphoneSampleRate = 44100;

    // The simulated device's devices, made once so that every holder sees one device's settings.
    struct Devices {
        std::shared_ptr<CaptureDevice> back = std::make_shared<CaptureDevice>(
            CaptureMediaType::Video, CaptureDevicePosition::Back, "camera.back");
        std::shared_ptr<CaptureDevice> front = std::make_shared<CaptureDevice>(
            CaptureMediaType::Video, CaptureDevicePosition::Front, "camera.front");
        std::shared_ptr<CaptureDevice> microphone = std::make_shared<CaptureDevice>(
            CaptureMediaType::Audio, CaptureDevicePosition::Unspecified, "microphone");
    };

    // Built on first use, which the language makes thread-safe for a local static, and left
    // allocated, so the devices outlive other static objects at exit.
    Devices& devices()
    {
        static Devices* shared = new Devices;
        return *shared;
    }

    // The frame as a still photo: cropped about its centre by `crop`, turned to the connection's
    // orientation (frames are upright for portrait) and mirrored when asked.
    std::shared_ptr<ui::Image> photoOfFrame(const ui::Image& frame, const CaptureConnection* connection)
    {
        // Without a connection the photo is the plain frame: no crop, portrait, not mirrored.
        double crop = connection ? connection->videoScaleAndCropFactor() : 1;
        int orientation = connection ? connection->videoOrientation() : 1;
        bool mirrored = connection && connection->isVideoMirrored();
        int width = frame.pixelWidth();
        int height = frame.pixelHeight();
        // A quarter turn swaps the sides: a 480 by 640 frame gives a 640 by 480 photo.
        bool landscape = orientation == 3 || orientation == 4;
        auto photo = ui::Image::create(landscape ? height : width, landscape ? width : height);
        if (!photo)
            return nullptr;
        cairo_t* cr = cairo_create(photo->cairoSurface());
        // Cairo applies the last transform to a point first, so read upwards: the frame's centre
        // goes to the origin, is scaled, flipped and turned, then moved to the photo's centre.
        // With a 480 by 640 frame, orientation 3 and crop 1, corner (0, 0) becomes (-240, -320),
        // turns to (320, -240) and lands at (640, 0), the photo's top right.
        cairo_translate(cr, photo->pixelWidth() / 2.0, photo->pixelHeight() / 2.0);
        // Landscape right (3): the top of the portrait picture goes to the right; left (4) to the
        // left; upside down (2) a half turn.
        if (orientation == 3)
            cairo_rotate(cr, M_PI / 2);
        else if (orientation == 4)
            cairo_rotate(cr, -M_PI / 2);
        else if (orientation == 2)
            cairo_rotate(cr, M_PI);
        // The flip comes before the turn for the frame's points, so it swaps the left and right of
        // the upright picture, which in a landscape photo are its top and bottom.
        if (mirrored)
            cairo_scale(cr, -1, 1);
        // The photo keeps its size, so scaling up pushes the edges out of it: at crop 2 a 480 by
        // 640 frame shows its middle 240 by 320 pixels.
        cairo_scale(cr, crop, crop);
        cairo_translate(cr, -width / 2.0, -height / 2.0);
        cairo_set_source_surface(cr, frame.cairoSurface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return photo;
    }

    // The frame flipped left to right.
    std::shared_ptr<ui::Image> mirroredFrame(const ui::Image& frame)
    {
        auto mirrored = ui::Image::create(frame.pixelWidth(), frame.pixelHeight());
        if (!mirrored)
            return nullptr;
        cairo_t* cr = cairo_create(mirrored->cairoSurface());
        // A point at x lands at width - x. The shift is needed because the flip alone would put
        // the whole picture at negative x, outside the surface.
        cairo_translate(cr, frame.pixelWidth(), 0);
        cairo_scale(cr, -1, 1);
        cairo_set_source_surface(cr, frame.cairoSurface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return mirrored;
    }

} // namespace

CaptureDevice::CaptureDevice(CaptureMediaType type, CaptureDevicePosition position, std::string uniqueID)
    : m_mediaType(type)
    , m_position(position)
    , m_uniqueID(std::move(uniqueID))
{
}

// Availability is asked anew on each call, while the device objects stay the same, so settings
// made through one list are seen through the next. The back camera goes first, which
// defaultVideoDevice relies on.
std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::videoDevices()
{
    const auto& camera = device::SimulatedDevice::shared().camera();
    std::vector<std::shared_ptr<CaptureDevice>> list;
    if (!camera.isAvailable())
        return list;
    list.push_back(devices().back);
    if (camera.hasFrontCamera())
        list.push_back(devices().front);
    return list;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultVideoDevice()
{
    auto list = videoDevices();
    return list.empty() ? nullptr : list.front();
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultAudioDevice()
{
    if (!device::SimulatedDevice::shared().microphone().isAvailable())
        return nullptr;
    return devices().microphone;
}

// The lock is a flag, with the mutex held just long enough to test and set it. A second caller
// therefore gets false at once instead of blocking, even on the same thread, and the getters keep
// working while a holder configures the device.
bool CaptureDevice::lockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    if (m_locked)
        return false;
    m_locked = true;
    return true;
}

void CaptureDevice::unlock()
{
    std::lock_guard lock(m_mutex);
    m_locked = false;
}

bool CaptureDevice::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

// The microphone's position is Unspecified, so comparing with Back rules it out along with the
// front camera, with no test of the media type.
bool CaptureDevice::isFlashModeSupported(int mode) const
{
    return m_position == CaptureDevicePosition::Back && mode >= 0 && mode <= 2;
}

bool CaptureDevice::isFocusPointOfInterestSupported() const
{
    return m_position == CaptureDevicePosition::Back;
}

bool CaptureDevice::isFocusModeSupported(int mode) const
{
    if (m_mediaType != CaptureMediaType::Video)
        return false;
    // The front camera's fixed focus amounts to mode 0 (locked) alone; modes 1 and 2 need the back
    // camera.
    return m_position == CaptureDevicePosition::Back ? mode >= 0 && mode <= 2 : mode == 0;
}

bool CaptureDevice::isExposureModeSupported(int mode) const
{
    return m_mediaType == CaptureMediaType::Video && mode >= 0 && mode <= 2;
}

// Defines a getter and setter pair that share the device's mutex. The lock matters most for the
// two points, whose coordinates could otherwise be read half changed. The setter stores the value
// as given; support is asked through the separate queries.
#define XQ_DEVICE_PROPERTY(Type, getter, setter, member)                                                     \
    Type CaptureDevice::getter() const                                                                       \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return member;                                                                                       \
    }                                                                                                        \
    void CaptureDevice::setter(Type value)                                                                   \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        member = value;                                                                                      \
    }

XQ_DEVICE_PROPERTY(int, flashMode, setFlashMode, m_flashMode)
XQ_DEVICE_PROPERTY(int, focusMode, setFocusMode, m_focusMode)
XQ_DEVICE_PROPERTY(int, exposureMode, setExposureMode, m_exposureMode)
XQ_DEVICE_PROPERTY(ui::Point, focusPointOfInterest, setFocusPointOfInterest, m_focusPoint)
XQ_DEVICE_PROPERTY(ui::Point, exposurePointOfInterest, setExposurePointOfInterest, m_exposurePoint)
#undef XQ_DEVICE_PROPERTY

double CaptureDevice::activeFormatMaxZoomFactor() const
{
    return m_mediaType == CaptureMediaType::Video ? maxZoomFactor : 1;
}

double CaptureDevice::videoZoomFactor() const
{
    std::lock_guard lock(m_mutex);
    return m_zoom;
}

void CaptureDevice::rampToVideoZoomFactor(double factor, double rate)
{
    std::lock_guard lock(m_mutex);
    // activeFormatMaxZoomFactor takes no lock, so it can be called with the mutex held; a call to
    // a locking getter here would deadlock. A factor of 20 becomes 16 on a camera and 1 on the
    // microphone, and 0.5 becomes 1 on both.
    m_zoom = std::clamp(factor, 1.0, activeFormatMaxZoomFactor());
    m_zoomRate = rate;
}

double CaptureDevice::zoomRampRate() const
{
    std::lock_guard lock(m_mutex);
    return m_zoomRate;
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(
    const std::shared_ptr<CaptureDevice>& device, std::string* error)
{
    if (!device) {
        if (error)
            *error = "no such capture device";
        return nullptr;
    }
    // The device's permission model: a refused (or forbidden) camera or microphone gives no input.
    auto resource = device->mediaType() == CaptureMediaType::Video ? device::Resource::Camera
                                                                   : device::Resource::Microphone;
    auto state = device::SimulatedDevice::shared().permissions().state(resource);
    // Just these two states refuse. A permission not yet decided still gives an input.
    if (state == device::PermissionState::Denied || state == device::PermissionState::Restricted) {
        if (error)
            *error = "The application is not authorized to use the device";
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

// Null when the output has no connection yet or carries the other medium. The caller shares
// ownership, so the connection it got stays valid after connectOutputs puts a new one in its
// place.
std::shared_ptr<CaptureConnection> CaptureOutput::connectionWithMediaType(CaptureMediaType type) const
{
    std::lock_guard lock(m_connectionMutex);
    if (m_connection && m_connection->mediaType() == type)
        return m_connection;
    return nullptr;
}

// More than a label: canAddOutput compares these texts to tell kinds apart. The two differ so that
// a session can hold a video and an audio data output together.
std::string CaptureDataOutput::description() const
{
    return m_type == CaptureMediaType::Video ? "<CaptureVideoDataOutput>" : "<CaptureAudioDataOutput>";
}

void CaptureDataOutput::setSampleBufferDelegate(
    SampleHandler handler, std::shared_ptr<base::BackgroundQueue> queue)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    m_queue = std::move(queue);
}

// Empty for a video output. The values match the format deliverSound gives its blocks.
std::optional<FormatDescription> CaptureDataOutput::recommendedAudioSettings() const
{
    if (m_type != CaptureMediaType::Audio)
        return std::nullopt;
    FormatDescription settings;
    settings.mediaType = CaptureMediaType::Audio;
    settings.sampleRate = microphoneSampleRate;
    settings.channels = 1;
    return settings;
}

void CaptureDataOutput::deliver(
    const std::shared_ptr<const SampleBuffer>& sample, const std::shared_ptr<CaptureConnection>& from)
{
    SampleHandler handler;
    std::shared_ptr<base::BackgroundQueue> queue;
    {
        // Handler and queue are copied together under the lock, so a delegate change on another
        // thread cannot pair the old handler with the new queue. Samples already queued still go
        // to the handler they were queued with.
        std::lock_guard lock(m_mutex);
        handler = m_handler;
        queue = m_queue;
    }
    // Without a delegate or a queue the sample is dropped, not kept for a later delegate.
    if (!handler || !queue)
        return;
    queue->async([handler = std::move(handler), sample, from] { handler(sample, from); });
}

CaptureMetadataOutput::CaptureMetadataOutput()
    : m_reader(std::make_unique<CodeReader>())
{
}

// Defined here because the header just declares CodeReader, and destroying the unique_ptr needs
// the complete type.
CaptureMetadataOutput::~CaptureMetadataOutput() = default;

void CaptureMetadataOutput::setCodesHandler(
    std::function<void(const std::vector<MachineReadableCode>&)> handler)
{
    m_reader->setCodesHandler(std::move(handler));
}

void CaptureMetadataOutput::scan(const std::shared_ptr<ui::Image>& frame)
{
    m_reader->scan(frame);
}

CaptureStillImageOutput::CaptureStillImageOutput()
    : m_queue(base::BackgroundQueue::create("media.capture.still"))
{
}

CaptureStillImageOutput::~CaptureStillImageOutput()
{
    // The delayed giveUpWaiting call holds a bare pointer to this output, so it must be cancelled
    // before the members go.
    base::RunLoop::main().cancelDelayedCalls(this);
    // Photos still waiting for a frame are answered, without one.
    std::vector<WaitingPhoto> waiting;
    {
        std::lock_guard lock(m_frameMutex);
        waiting = std::move(m_waiting);
    }
    // These completions run directly on the destroying thread, outside the lock, unlike the
    // others, which run on the output's queue.
    for (auto& photo : waiting)
        photo.completion({});
}

void CaptureStillImageOutput::setNewestFrame(std::shared_ptr<ui::Image> frame)
{
    std::vector<WaitingPhoto> waiting;
    {
        // Storing the frame and taking the waiting photos under one lock leaves no gap: a request
        // made meanwhile either joins the list taken here or finds the new frame.
        std::lock_guard lock(m_frameMutex);
        m_newest = frame;
        waiting = std::move(m_waiting);
        m_waiting.clear();
    }
    if (waiting.empty())
        return;
    // The waiting photos have their frame, so their common timer is dropped; the next request made
    // without a frame starts a full wait of its own.
    base::RunLoop::main().cancelDelayedCalls(this);
    for (auto& photo : waiting)
        encode(frame, std::move(photo));
}

// Photos already waiting stay in the list with their timer running, and may still be answered by a
// frame of the next run.
void CaptureStillImageOutput::forgetFrame()
{
    std::lock_guard lock(m_frameMutex);
    m_newest = nullptr;
}

void CaptureStillImageOutput::captureStillImageAsynchronously(
    const std::shared_ptr<CaptureConnection>& connection,
    std::function<void(std::vector<uint8_t> jpeg)> completion)
{
    // The quality is fixed at the time of the request. The connection is shared, not copied, so
    // its orientation, mirroring and crop are read later, when the photo is encoded.
    WaitingPhoto photo { connection, m_quality, std::move(completion) };
    std::shared_ptr<ui::Image> frame;
    {
        std::lock_guard lock(m_frameMutex);
        frame = m_newest;
        if (!frame) {
            // Before the camera's first frame: the photo is of that frame, when it comes in time.
            bool first = m_waiting.empty();
            // One timer serves the whole list and is started by the first request. Later ones
            // share its deadline, so a photo asked for one second before it waits at most that
            // second.
            m_waiting.push_back(std::move(photo));
            if (first)
                base::RunLoop::main().performAfter(
                    base::limits::maxCameraPictureWaitSeconds, [this] { giveUpWaiting(); }, this);
            return;
        }
    }
    encode(std::move(frame), std::move(photo));
}

void CaptureStillImageOutput::encode(std::shared_ptr<ui::Image> frame, WaitingPhoto photo)
{
    // The task owns its frame and photo and does not capture this, so it does not depend on the
    // output still existing when it runs.
    m_queue->async([frame = std::move(frame), photo = std::move(photo)] {
        // Stays empty when there is no frame or no picture could be made. The completion is called
        // in either case, so a caller gets an answer to a failed photo too.
        std::vector<uint8_t> jpeg;
        if (frame) {
            if (auto picture = photoOfFrame(*frame, photo.connection.get()))
                jpeg = picture->jpegData(photo.quality);
        }
        photo.completion(std::move(jpeg));
    });
}

void CaptureStillImageOutput::giveUpWaiting()
{
    std::vector<WaitingPhoto> waiting;
    {
        std::lock_guard lock(m_frameMutex);
        waiting = std::move(m_waiting);
        m_waiting.clear();
    }
    // Passing no frame sends the empty answer through encode, so these completions run on the
    // output's queue like those of finished photos.
    for (auto& photo : waiting)
        encode(nullptr, std::move(photo));
}

CaptureSession::CaptureSession()
    : m_alive(std::make_shared<bool>(true))
{
}

// The flag is cleared before the camera is stopped, so a frame or error handed over during stop()
// no longer reaches the half-destroyed session.
CaptureSession::~CaptureSession()
{
    *m_alive = false;
    if (m_camera)
        m_camera->stop();
}

// One input for each media type: with the back camera in place the front one is refused until
// removeInput has taken the back one out. Inputs without a device are refused too, which lets the
// loops over m_inputs use device() unchecked.
bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    if (!input || !input->device())
        return false;
    for (const auto& existing : m_inputs) {
        if (existing == input || existing->device()->mediaType() == input->device()->mediaType())
            return false;
    }
    return true;
}

// An input that cannot be added is ignored without a report; callers who need to know ask
// canAddInput first. A new camera renews the video connections, while a microphone leaves the
// audio ones as they are.
void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input))
        return;
    m_inputs.push_back(input);
    if (input->device()->mediaType() == CaptureMediaType::Video)
        connectOutputs();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    std::erase(m_inputs, input);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    if (!output || std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end())
        return false;
    // One output of each kind, as a session takes them.
    for (const auto& existing : m_outputs) {
        // Kinds are told apart by description(), so a new output class needs a text of its own to
        // sit beside the existing ones.
        if (existing->description() == output->description())
            return false;
    }
    return true;
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output))
        return;
    m_outputs.push_back(output);
    std::lock_guard lock(output->m_connectionMutex);
    // The connection is made whether or not an input exists yet, so its orientation and crop can
    // be set before a camera is added.
    output->m_connection = std::make_shared<CaptureConnection>(output->mediaType());
}

void CaptureSession::connectOutputs()
{
    for (const auto& output : m_outputs) {
        if (output->mediaType() != CaptureMediaType::Video)
            continue;
        std::lock_guard lock(output->m_connectionMutex);
        // A new object replaces the old one instead of changing it, because samples still queued
        // hold the old connection as the mark of their camera. Orientation and crop carry over;
        // mirroring starts off again and has to be set for the new camera.
        auto connection = std::make_shared<CaptureConnection>(CaptureMediaType::Video);
        if (output->m_connection) {
            connection->setVideoOrientation(output->m_connection->videoOrientation());
            connection->setVideoScaleAndCropFactor(output->m_connection->videoScaleAndCropFactor());
        }
        output->m_connection = std::move(connection);
    }
}

std::shared_ptr<CaptureDeviceInput> CaptureSession::cameraInput() const
{
    for (const auto& input : m_inputs) {
        if (input->device()->mediaType() == CaptureMediaType::Video)
            return input;
    }
    return nullptr;
}

std::shared_ptr<CaptureDeviceInput> CaptureSession::micInput() const
{
    for (const auto& input : m_inputs) {
        if (input->device()->mediaType() == CaptureMediaType::Audio)
            return input;
    }
    return nullptr;
}

void CaptureSession::startRunning()
{
    if (m_running)
        return;
    // Set before the camera starts, since deliverFrame drops frames while this is false.
    m_running = true;
    m_lastError.clear();
    // The first block of sound covers the time from here to the first frame, leaving out the time
    // the session stood still.
    m_soundTime = base::RunLoop::main().now();
    // Chosen once for the run: a microphone added later stays silent until the session is stopped
    // and started again. Without one the function is empty, which deliverSound tests for.
    m_sound = micInput() ? device::SimulatedDevice::shared().microphone().sampleSource(microphoneSampleRate)
                         : std::function<int16_t(uint64_t)>();
    if (!cameraInput())
        return;
    if (!m_camera)
        m_camera = std::make_unique<CameraSource>();
    // Handlers hold the flag weakly. If they are called after the session is gone, lock() fails;
    // if during its destructor, the flag reads false. Either way the captured this is left alone.
    std::weak_ptr<bool> alive = m_alive;
    m_camera->setFrameHandler([this, alive](const std::shared_ptr<ui::Image>& frame) {
        if (auto strong = alive.lock(); strong && *strong)
            deliverFrame(frame);
    });
    m_camera->setErrorHandler([this, alive](const std::string& message) {
        if (auto strong = alive.lock(); strong && *strong)
            m_lastError = message;
    });
    std::string error;
    if (!m_camera->start(&error))
        m_lastError = error;
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_camera)
        m_camera->stop();
    // A photo is of what the camera shows once it runs again, not of a frame from before (the
    // other camera's, after a switch).
    for (const auto& output : m_outputs) {
        if (auto* still = dynamic_cast<CaptureStillImageOutput*>(output.get()))
            still->forgetFrame();
    }
}

// Frames reach the layer from the first request on, so one made between two frames stays empty
// until the next arrives.
std::shared_ptr<ui::Layer> CaptureSession::previewLayer()
{
    if (!m_previewLayer)
        m_previewLayer = ui::Layer::create();
    return m_previewLayer;
}

void CaptureSession::deliverFrame(const std::shared_ptr<ui::Image>& frame)
{
    // Frames that come in after stopRunning are dropped here and neither counted nor shown.
    if (!m_running || !frame)
        return;
    ++m_frames;
    m_newest = frame;
    if (m_previewLayer)
        m_previewLayer->setContents(frame);
    // Read once, so the video sample and the end of the sound block made for this frame share one
    // time.
    double now = base::RunLoop::main().now();
    // The format object is reused while the size stays the same. A change of size makes a new one,
    // because samples still queued point to the old.
    if (!m_videoFormat || m_videoFormat->width != frame->pixelWidth()
        || m_videoFormat->height != frame->pixelHeight()) {
        auto format = std::make_shared<FormatDescription>();
        format->width = frame->pixelWidth();
        format->height = frame->pixelHeight();
        m_videoFormat = std::move(format);
    }
    std::shared_ptr<const SampleBuffer> video;
    std::shared_ptr<const SampleBuffer> mirroredVideo;
    for (const auto& output : m_outputs) {
        if (auto* still = dynamic_cast<CaptureStillImageOutput*>(output.get())) {
            still->setNewestFrame(frame);
        } else if (auto* metadata = dynamic_cast<CaptureMetadataOutput*>(output.get())) {
            metadata->scan(frame);
        } else if (auto* data = dynamic_cast<CaptureDataOutput*>(output.get());
                   data && data->mediaType() == CaptureMediaType::Video) {
            // A mirrored connection (the front camera's) gives its frames mirrored, as its photos.
            auto connection = data->connectionWithMediaType(CaptureMediaType::Video);
            bool mirrored = connection && connection->isVideoMirrored();
            // Picks the sample by mirroring and fills it on first need, so the flipped copy is
            // drawn just when a mirrored connection asks for it, and at most once for a frame.
            auto& sample = mirrored ? mirroredVideo : video;
            if (!sample) {
                auto made = std::make_shared<SampleBuffer>();
                made->format = m_videoFormat;
                made->presentationTime = now;
                made->image = mirrored ? mirroredFrame(*frame) : frame;
                sample = std::move(made);
            }
            data->deliver(sample, connection);
        }
    }
    // Sound goes last, so the outputs get the frame before the sound leading up to it.
    deliverSound(now);
}

void CaptureSession::deliverSound(double until)
{
    bool wanted = std::any_of(m_outputs.begin(), m_outputs.end(), [](const auto& output) {
        auto* data = dynamic_cast<CaptureDataOutput*>(output.get());
        return data && data->mediaType() == CaptureMediaType::Audio;
    });
    if (!m_sound || !wanted)
        return;
    // Whole samples since the last block. From time 0 to 0.03125 that is 44100 * 0.03125 =
    // 1378.125, so 1378 samples.
    auto count = static_cast<int64_t>(std::floor((until - m_soundTime) * microphoneSampleRate));
    // Two frames at the same clock time leave nothing to make, as does a clock that was set back.
    if (count <= 0)
        return;
    if (!m_audioFormat) {
        auto format = std::make_shared<FormatDescription>();
        format->mediaType = CaptureMediaType::Audio;
        format->sampleRate = microphoneSampleRate;
        format->channels = 1;
        m_audioFormat = std::move(format);
    }
    auto sample = std::make_shared<SampleBuffer>();
    sample->format = m_audioFormat;
    // A block is stamped with the time of its first sample, which lies before the frame that
    // triggered it.
    sample->presentationTime = m_soundTime;
    sample->samples.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i)
        sample->samples[size_t(i)] = m_sound(m_soundIndex + uint64_t(i));
    // The index runs on over blocks and is not reset by startRunning, so the source is read on
    // from where it stopped, without repeating samples.
    m_soundIndex += uint64_t(count);
    // Moves on by the samples made, not to `until`. In the example above the 0.125 of a sample
    // left over counts towards the next block, so rounding does not add up over a recording.
    m_soundTime += double(count) / microphoneSampleRate;
    // From here the block is read-only, as the delegates' queues may read it after this function
    // returns.
    std::shared_ptr<const SampleBuffer> shared = std::move(sample);
    for (const auto& output : m_outputs) {
        auto* data = dynamic_cast<CaptureDataOutput*>(output.get());
        if (data && data->mediaType() == CaptureMediaType::Audio)
            data->deliver(shared, data->connectionWithMediaType(CaptureMediaType::Audio));
    }
}

} // namespace media
