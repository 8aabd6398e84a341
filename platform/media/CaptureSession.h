#pragma once

#include "platform/ui/Geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace base {
class BackgroundQueue;
}
namespace ui {
class Image;
class Layer;
} // namespace ui

namespace media {

class CameraSource;
class CodeReader;
struct MachineReadableCode;

// Platform values of a camera's position, flash, focus and exposure modes.
enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };
enum class CaptureMediaType { Video, Audio };

// One camera or the microphone of the simulated device. The device profile says which exist: a
// back camera whenever the device has a camera, a front camera when it has one, the microphone
// when it has one. Settings change only between lockForConfiguration() and unlock(); what they
// are is all a simulated camera keeps of them (its frames do not change). Any thread.
class CaptureDevice {
public:
    static constexpr double maxZoomFactor = 16;

    static std::vector<std::shared_ptr<CaptureDevice>> videoDevices();
    static std::shared_ptr<CaptureDevice> defaultVideoDevice();
    static std::shared_ptr<CaptureDevice> defaultAudioDevice();

    CaptureMediaType mediaType() const { return m_mediaType; }
    CaptureDevicePosition position() const { return m_position; }
    const std::string& uniqueID() const { return m_uniqueID; }

    // False while another holder has it locked.
    bool lockForConfiguration();
    void unlock();
    bool isLocked() const;

    // Flash: 0 off, 1 on, 2 auto. The back camera has a flash, the front one none.
    bool isFlashModeSupported(int mode) const;
    int flashMode() const;
    void setFlashMode(int mode);
    // Focus and exposure: 0 locked, 1 auto, 2 continuous auto; the front camera has a fixed focus.
    bool isFocusPointOfInterestSupported() const;
    bool isFocusModeSupported(int mode) const;
    bool isExposurePointOfInterestSupported() const { return m_mediaType == CaptureMediaType::Video; }
    bool isExposureModeSupported(int mode) const;
    ui::Point focusPointOfInterest() const;
    void setFocusPointOfInterest(ui::Point point);
    ui::Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(ui::Point point);
    int focusMode() const;
    void setFocusMode(int mode);
    int exposureMode() const;
    void setExposureMode(int mode);
    // The active format's maximum zoom (maxZoomFactor for cameras, 1 for the microphone).
    double activeFormatMaxZoomFactor() const;
    double videoZoomFactor() const;
    // A simulated camera takes the factor at once; the rate is kept.
    void rampToVideoZoomFactor(double factor, double rate);
    double zoomRampRate() const;

    CaptureDevice(CaptureMediaType type, CaptureDevicePosition position, std::string uniqueID);

private:
    CaptureMediaType m_mediaType;
    CaptureDevicePosition m_position;
    std::string m_uniqueID;
    mutable std::mutex m_mutex;
    bool m_locked = false;
    int m_flashMode = 0;
    int m_focusMode = 2;
    int m_exposureMode = 2;
    ui::Point m_focusPoint { 0.5, 0.5 };
    ui::Point m_exposurePoint { 0.5, 0.5 };
    double m_zoom = 1;
    double m_zoomRate = 0;
};

// A device as an input of a session. make() fails (null, with a message) without a device, and
// when the device's permission for the camera or the microphone is denied or restricted.
class CaptureDeviceInput {
public:
    static std::shared_ptr<CaptureDeviceInput> make(
        const std::shared_ptr<CaptureDevice>& device, std::string* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device)
        : m_device(std::move(device))
    {
    }

private:
    std::shared_ptr<CaptureDevice> m_device;
};

// The link of an output to the input whose media it receives. A new camera input gives the
// session's video outputs new connections, so samples tell cameras apart by their connection.
class CaptureConnection {
public:
    explicit CaptureConnection(CaptureMediaType type)
        : m_mediaType(type)
    {
    }
    CaptureMediaType mediaType() const { return m_mediaType; }
    bool isVideoOrientationSupported() const { return m_mediaType == CaptureMediaType::Video; }
    bool isVideoMirroringSupported() const { return m_mediaType == CaptureMediaType::Video; }
    // 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    int videoOrientation() const { return m_orientation; }
    void setVideoOrientation(int orientation) { m_orientation = orientation; }
    bool isVideoMirrored() const { return m_mirrored; }
    void setVideoMirrored(bool mirrored) { m_mirrored = mirrored; }
    double videoScaleAndCropFactor() const { return m_scaleAndCrop; }
    void setVideoScaleAndCropFactor(double factor) { m_scaleAndCrop = factor < 1 ? 1 : factor; }

private:
    CaptureMediaType m_mediaType;
    std::atomic<int> m_orientation { 1 };
    std::atomic<bool> m_mirrored { false };
    std::atomic<double> m_scaleAndCrop { 1 };
};

// The format of a stream of samples: a picture's size in pixels, or a sound's rate and channels.
struct FormatDescription {
    CaptureMediaType mediaType = CaptureMediaType::Video;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
};

// One captured sample: a video frame (BGRA) or a block of 16-bit mono sound, stamped with the time
// of the main run loop's clock at which the camera delivered it (a manual clock decides the
// length of a recording).
struct SampleBuffer {
    std::shared_ptr<const FormatDescription> format;
    double presentationTime = 0;
    std::shared_ptr<ui::Image> image;
    std::vector<int16_t> samples;
};

class CaptureSession;

// What a session feeds. Each kind is one subclass.
class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    virtual CaptureMediaType mediaType() const = 0;
    virtual std::string description() const = 0;
    std::shared_ptr<CaptureConnection> connectionWithMediaType(CaptureMediaType type) const;

protected:
    friend class CaptureSession;
    mutable std::mutex m_connectionMutex;
    std::shared_ptr<CaptureConnection> m_connection;
};

// Samples handed to a delegate on its queue, in order: video frames in the camera's own format
// (late frames kept) or the microphone's sound.
class CaptureDataOutput : public CaptureOutput {
public:
    using SampleHandler = std::function<void(
        std::shared_ptr<const SampleBuffer>, std::shared_ptr<CaptureConnection> fromConnection)>;
    explicit CaptureDataOutput(CaptureMediaType type)
        : m_type(type)
    {
    }
    CaptureMediaType mediaType() const override { return m_type; }
    std::string description() const override;
    void setSampleBufferDelegate(SampleHandler handler, std::shared_ptr<base::BackgroundQueue> queue);
    // The writer settings the output recommends for an MPEG-4 file (audio: AAC at the microphone's
    // rate, mono).
    std::optional<FormatDescription> recommendedAudioSettings() const;
    void deliver(
        const std::shared_ptr<const SampleBuffer>& sample, const std::shared_ptr<CaptureConnection>& from);

private:
    CaptureMediaType m_type;
    std::mutex m_mutex;
    SampleHandler m_handler;
    std::shared_ptr<base::BackgroundQueue> m_queue;
};

// Codes read in the preview's frames with the code reader, handed to the handler on the main
// thread.
class CaptureMetadataOutput : public CaptureOutput {
public:
    CaptureMetadataOutput();
    ~CaptureMetadataOutput() override;
    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }
    std::string description() const override { return "<CaptureMetadataOutput>"; }
    CodeReader& reader() { return *m_reader; }
    void setCodesHandler(std::function<void(const std::vector<MachineReadableCode>&)> handler);
    void scan(const std::shared_ptr<ui::Image>& frame);

private:
    std::unique_ptr<CodeReader> m_reader;
};

// Still photos: the newest frame of the running camera, encoded as JPEG at the quality of the
// output settings on the output's own queue. Quality 0 to 1; 0.75 until set.
class CaptureStillImageOutput : public CaptureOutput {
public:
    CaptureStillImageOutput();
    ~CaptureStillImageOutput() override;
    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }
    std::string description() const override { return "<CaptureStillImageOutput>"; }
    double jpegQuality() const { return m_quality; }
    void setJPEGQuality(double quality) { m_quality = quality; }
    // Off the main thread: the JPEG bytes of the photo. Asked for before the camera's first
    // frame, the photo waits for it, for at most base::limits::maxCameraPictureWaitSeconds on the
    // run loop's clock; then, or when the output goes first, the bytes are empty. The frame is
    // turned and mirrored as the connection says and cropped by its scale-and-crop factor.
    void captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection,
        std::function<void(std::vector<uint8_t> jpeg)> completion);
    void setNewestFrame(std::shared_ptr<ui::Image> frame);
    // The session stopped: the next photo waits for a frame of its next run.
    void forgetFrame();

private:
    struct WaitingPhoto {
        std::shared_ptr<CaptureConnection> connection;
        double quality;
        std::function<void(std::vector<uint8_t> jpeg)> completion;
    };
    void encode(std::shared_ptr<ui::Image> frame, WaitingPhoto photo);
    void giveUpWaiting();

    std::atomic<double> m_quality { 0.75 };
    std::mutex m_frameMutex;
    std::shared_ptr<ui::Image> m_newest;
    std::vector<WaitingPhoto> m_waiting;
    std::shared_ptr<base::BackgroundQueue> m_queue;
};

// A capture session: a camera and a microphone feeding outputs while it runs. The camera's frames
// come from the device's feed (media::CameraSource: a picture, a looping movie or the test
// pattern); the microphone's sound from the device's tone or fixture (device::Microphone), made
// for the span of the run loop's clock between two frames. The preview layer shows the newest
// frame. Main thread, but for the outputs' deliveries.
class CaptureSession {
public:
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return m_inputs; }

    // Starting without a camera input runs the session seeing nothing. isRunning: any thread.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }
    // Frames the camera delivered since the session was made.
    uint64_t frameCount() const { return m_frames; }
    // The camera's feed failed (it stopped): the reason.
    const std::string& lastError() const { return m_lastError; }

    // The layer the frames are drawn into (made on first request).
    std::shared_ptr<ui::Layer> previewLayer();
    // The newest frame the camera delivered.
    const std::shared_ptr<ui::Image>& newestFrame() const { return m_newest; }

private:
    void deliverFrame(const std::shared_ptr<ui::Image>& frame);
    void deliverSound(double until);
    std::shared_ptr<CaptureDeviceInput> cameraInput() const;
    std::shared_ptr<CaptureDeviceInput> micInput() const;
    void connectOutputs();

    std::vector<std::shared_ptr<CaptureDeviceInput>> m_inputs;
    std::vector<std::shared_ptr<CaptureOutput>> m_outputs;
    std::unique_ptr<CameraSource> m_camera;
    std::shared_ptr<ui::Layer> m_previewLayer;
    std::shared_ptr<ui::Image> m_newest;
    std::shared_ptr<const FormatDescription> m_videoFormat;
    std::shared_ptr<const FormatDescription> m_audioFormat;
    std::function<int16_t(uint64_t)> m_sound;
    uint64_t m_soundIndex = 0;
    double m_soundTime = 0;
    // Read from any thread (a recorder's queues ask whether frames still come).
    std::atomic<bool> m_running { false };
    uint64_t m_frames = 0;
    std::string m_lastError;
    std::shared_ptr<bool> m_alive;
};

} // namespace media
