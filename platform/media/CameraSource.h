#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace media {

// The running camera of the simulated device as a stream of frames, made by a GStreamer
// pipeline from what the camera sees (device::Camera's feed): a picture file shown still, a movie
// file played in a loop, or, without a feed, a moving test pattern. Frames are upright for a
// portrait device and come at framesPerSecond, in real time.
//
// Main thread: every call, and every handler, which runs on the main run loop, never inside a
// call. Frames are decoded on GStreamer's streaming thread; after stop() no handler runs any more
// for frames made before it.
class CameraSource {
public:
    static constexpr int framesPerSecond = 10;
    // The test pattern's frames, in pixels.
    static constexpr int patternWidth = 360;
    static constexpr int patternHeight = 640;

    CameraSource();
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    // Starts the device camera's feed as it is set now; false with the reason when the device has
    // no camera or no pipeline could be made (then it is not running). A feed that cannot be read
    // reports later through the error handler. Starting a running source restarts it.
    bool start(std::string* error = nullptr);
    // Starts the given feed: an absolute path of a picture (by its extension: png, jpg, jpeg,
    // gif, bmp, tif, tiff, webp) or movie, or empty for the test pattern.
    bool startWithFeed(const std::string& feedFile, std::string* error = nullptr);
    void stop();
    bool isRunning() const;
    // Frames handed to the frame handler since the last start.
    uint64_t frameCount() const;

    void setFrameHandler(std::function<void(const std::shared_ptr<ui::Image>&)> handler);
    // The feed could not be read or played; the source has stopped.
    void setErrorHandler(std::function<void(const std::string& message)> handler);

    // The pipeline and its state (CameraSource.cpp), shared with its streaming callbacks.
    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace media
