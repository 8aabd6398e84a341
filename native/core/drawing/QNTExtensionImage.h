#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// An image that, made from GIF data of more than one frame, keeps the frames with their delays
// and loop count and decodes them lazily: the first frames at creation, then, as frames are asked
// for, the frames ahead of the one asked for on the image decoding threads, releasing the frames
// left behind (but frame 0). At most `lookAhead` frames are held ahead, fewer when ten frames of
// the GIF's canvas would pass base::limits::maxAnimatedFrameWindowBytes. Any other data gives a
// plain image. The frames ahead are decoded one at a time, in order, and nothing is left to wait
// for when the image goes: its pending decodes are dropped.
class QNTExtensionImage {
public:
    static constexpr size_t lookAhead = 10;

    // Null for no data or data that is no image. Decodes the first frames here: call it off the
    // main thread for outside data (QNTImageDecoder does).
    static std::shared_ptr<QNTExtensionImage> imageWithData(
        const std::vector<uint8_t>& data, double scale = 1);
    // The file at the scale its name gives ("@2x", "@3x", either case); null for a file larger
    // than base::limits::maxEncodedImageBytes.
    static std::shared_ptr<QNTExtensionImage> imageWithContentsOfFile(const std::string& path);
    // A plain image showing `image` (null for null).
    static std::shared_ptr<QNTExtensionImage> imageWithImage(std::shared_ptr<ui::Image> image);
    ~QNTExtensionImage();
    QNTExtensionImage(const QNTExtensionImage&) = delete;
    QNTExtensionImage& operator=(const QNTExtensionImage&) = delete;

    bool isAnimated() const { return m_state != nullptr; }
    size_t frameCount() const;
    // The decoded frame, or null while it is not decoded; schedules the frames ahead.
    std::shared_ptr<ui::Image> getFrameWithIndex(size_t index);
    // Delay of each frame in seconds (0 and delays below 0.02 s are 0.1 s).
    const std::vector<double>& frameDurations() const { return m_durations; }
    uint64_t loopCount() const { return m_loopCount; }
    double totalDuration() const { return m_totalDuration; }
    // The plain image, or frame 0 of an animated one.
    const std::shared_ptr<ui::Image>& image() const { return m_first; }
    ui::Size size() const;
    double scale() const { return m_scale; }
    // How many frames are held decoded ahead of the one shown.
    size_t window() const;

    // Frames held decoded now (for checks of the look-ahead window).
    size_t decodedFrameCount() const;
    // Waits until the frames asked for so far are decoded (or dropped).
    void waitForDecoding() const;

private:
    struct State;
    QNTExtensionImage() = default;
    static void decodeNext(const std::weak_ptr<State>& weakState);

    std::shared_ptr<State> m_state;
    std::shared_ptr<ui::Image> m_first;
    std::vector<double> m_durations;
    uint64_t m_loopCount = 0;
    double m_totalDuration = 0;
    double m_scale = 1;
};
