#pragma once

#include <cstdint>
#include <memory>

namespace base {
class DisplayLink;
}
namespace ui {
class Image;
}
class QNTExtensionImage;

class QNTAnimatedImageHelperDelegate {
public:
    virtual ~QNTAnimatedImageHelperDelegate() = default;
    virtual void handleCurrentImage(std::shared_ptr<ui::Image> image) = 0;
};

// Steps an animated QNTExtensionImage on the display link: adds up the elapsed time (at most 1 s
// a tick), advances frames by their delays, counts passes (the loop count; 0 plays endlessly) and
// hands each decoded frame to its delegate. A pass that ends the count stops on its last frame.
// Main thread.
class QNTAnimatedImageHelper : public std::enable_shared_from_this<QNTAnimatedImageHelper> {
public:
    static std::shared_ptr<QNTAnimatedImageHelper> create();
    ~QNTAnimatedImageHelper();

    void setDelegate(std::weak_ptr<QNTAnimatedImageHelperDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<QNTExtensionImage>& animatedImage() const { return m_image; }
    // Only an animated image is kept; anything else is stored as none.
    void setAnimatedImage(std::shared_ptr<QNTExtensionImage> image);

    void startAnimating();
    // Back to the first frame, paused.
    void stopAnimating();
    bool isAnimating() const;
    void invalidate();

    uint64_t currentFrameIndex() const { return m_currentFrameIndex; }
    double accumulator() const { return m_accumulator; }
    uint64_t loopCountdown() const { return m_loopCountdown; }

    // One tick of `duration` seconds.
    void changeKeyframe(double duration);

private:
    QNTAnimatedImageHelper() = default;

    std::weak_ptr<QNTAnimatedImageHelperDelegate> m_delegate;
    std::shared_ptr<QNTExtensionImage> m_image;
    std::shared_ptr<base::DisplayLink> m_displayLink;
    uint64_t m_currentFrameIndex = 0;
    double m_accumulator = 0;
    uint64_t m_loopCountdown = 0;
};
