#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {
class Image;
class ImageSource;
} // namespace ui

namespace base {
class BackgroundQueue;
}

// An image that, made from GIF data of more than one frame, keeps the frames with their delays
// and loop count and decodes them lazily: the first ten at creation, then, as frames are asked
// for, up to ten frames ahead on a serial queue, releasing frames already shown (but frame 0), so
// that about eleven frames are held decoded whatever the GIF's length. Any other data gives a
// plain image. Frames may be decoded off the main thread; the frame list is shared under a lock.
class QNTExtensionImage {
public:
    static constexpr size_t lookAhead = 10;

    // Null for no data or data that is no image.
    static std::shared_ptr<QNTExtensionImage> imageWithData(
        const std::vector<uint8_t>& data, double scale = 1);
    // The file at the scale its name gives ("@2x", "@3x", either case).
    static std::shared_ptr<QNTExtensionImage> imageWithContentsOfFile(const std::string& path);
    ~QNTExtensionImage();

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

    // Frames held decoded now (for checks of the look-ahead window).
    size_t decodedFrameCount() const;
    // Waits until the frames queued so far are decoded.
    void waitForDecoding() const;

private:
    struct State {
        std::shared_ptr<ui::ImageSource> source;
        double scale = 1;
        std::mutex lock;
        std::vector<std::shared_ptr<ui::Image>> frames;
    };
    QNTExtensionImage() = default;
    void decodeLater(size_t index);

    std::shared_ptr<State> m_state;
    std::shared_ptr<base::BackgroundQueue> m_queue;
    std::shared_ptr<ui::Image> m_first;
    std::vector<double> m_durations;
    uint64_t m_loopCount = 0;
    double m_totalDuration = 0;
    double m_scale = 1;
};
