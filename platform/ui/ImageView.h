#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace ui {

// Shows an image placed by the view's content mode. An animated image (a GIF's frames) plays
// by itself for the durations and loop count it carries; animationImages play between
// startAnimating and stopAnimating, animationDuration per cycle, animationRepeatCount cycles
// (0: until stopped). Frames advance on the run loop's clock, so a manual clock drives them. It
// takes no touches.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    ~ImageView() override;
    static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image = nullptr);

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return m_animationImages; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    // Seconds of one cycle; 0 (default) stands for 1/30 s per image.
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds < 0 ? 0 : seconds; }
    int animationRepeatCount() const { return m_animationRepeatCount; }
    void setAnimationRepeatCount(int count) { m_animationRepeatCount = count < 0 ? 0 : count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // What shows now: a frame of the running animation, else the highlighted image while
    // highlighted, else the image (the current frame of an animated one).
    std::shared_ptr<Image> displayedImage() const;
    // Where the displayed image draws in `bounds` for the content mode (it may reach beyond the
    // bounds, for aspect fill and the unscaled modes).
    Rect imageRectForBounds(const Rect& bounds) const;
    static Rect imageRect(const Size& imageSize, const Rect& bounds, ContentMode mode);

    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr, const Rect& rect) override;
    // A template image takes the tint colour.
    void tintColorDidChange() override { setNeedsDisplay(); }

private:
    // One playing sequence of frames: the animation images, or the frames of an animated image.
    struct Playback {
        std::vector<std::shared_ptr<Image>> frames;
        std::vector<double> durations;
        unsigned cycles = 0; // 0: forever
        size_t index = 0;
        unsigned cycle = 0;
        bool running = false;
    };

    void play(Playback& playback);
    void scheduleNextFrame(bool animationImages);
    void advance(bool animationImages);
    void contentDidChange();

    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted = false;
    std::vector<std::shared_ptr<Image>> m_animationImages;
    double m_animationDuration = 0;
    int m_animationRepeatCount = 0;
    bool m_animating = false;
    Playback m_imageFrames;
    Playback m_animation;
};

} // namespace ui
