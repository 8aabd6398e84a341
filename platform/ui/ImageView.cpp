/*
 * Draws one image inside the view and steps through frames on main run loop timers. Two playbacks
 * exist side by side: the frames carried by an animated image, started by setting it, and the list
 * of animation images, started and stopped by the caller. Each goes through the same cycle, in
 * which one delayed call advances the index, asks for a redraw and schedules the next call.
 * Drawing and sizing both ask displayedImage what shows now, so a running animation covers the
 * plain image, whose own frames keep advancing underneath.
 */
#include "platform/ui/ImageView.h"

#include "platform/base/RunLoop.h"

#include <algorithm>

namespace ui {

namespace {

    // Each playback has its own key, so cancelling one's pending call leaves the other's running.
    constexpr const char* imageFramesKey = "imageFrames";
    constexpr const char* animationKey = "animation";

} // namespace

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::~ImageView()
{
    // Without a key this drops the pending calls of both playbacks.
    base::RunLoop::main().cancelDelayedCalls(this);
}

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<Image> image)
{
    Rect frame;
    if (image)
        frame.size = image->size();
    // The view must be owned by a shared_ptr before it gets an image, because an animated one
    // schedules a call that needs a weak reference to the view.
    auto view = std::make_shared<ImageView>(frame);
    view->setImage(std::move(image));
    return view;
}

void ImageView::contentDidChange()
{
    setNeedsDisplay();
    // The view's natural size follows its image, so the parent may have to place it anew.
    if (auto parent = superview())
        parent->setNeedsLayout();
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    // Setting the same image again does not restart its animation.
    if (m_image == image)
        return;
    m_image = std::move(image);
    // Cancelled before the frames are replaced; otherwise the old image's pending call would
    // advance the new one early.
    base::RunLoop::main().cancelDelayedCalls(this, imageFramesKey);
    m_imageFrames = {};
    if (m_image && m_image->isAnimated()) {
        m_imageFrames.frames = m_image->frames();
        m_imageFrames.durations = m_image->frameDurations();
        m_imageFrames.cycles = m_image->loopCount();
        play(m_imageFrames);
        scheduleNextFrame(false);
    }
    contentDidChange();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images)
{
    // With nulls removed, each index stands for a real image. A running animation keeps its own
    // copy of the old list until it is started again, unless the new list is empty, which stops
    // it.
    std::erase(images, nullptr);
    m_animationImages = std::move(images);
    if (m_animationImages.empty())
        stopAnimating();
}

// Only rewinds; the caller must schedule the first step. An empty list does not run, so advance
// has at least one frame to work with.
void ImageView::play(Playback& playback)
{
    playback.index = 0;
    playback.cycle = 0;
    playback.running = !playback.frames.empty();
}

void ImageView::startAnimating()
{
    if (m_animationImages.empty())
        return;
    base::RunLoop::main().cancelDelayedCalls(this, animationKey);
    // With no duration set, 15 images take 0.5 s a cycle.
    double duration = m_animationDuration > 0 ? m_animationDuration : m_animationImages.size() / 30.0;
    m_animation = {};
    m_animation.frames = m_animationImages;
    // Every image gets an equal share: 4 images over 2 s show for 0.5 s each.
    m_animation.durations.assign(m_animationImages.size(), duration / m_animationImages.size());
    m_animation.cycles = static_cast<unsigned>(m_animationRepeatCount);
    play(m_animation);
    m_animating = true;
    scheduleNextFrame(true);
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    base::RunLoop::main().cancelDelayedCalls(this, animationKey);
    m_animation = {};
    if (!m_animating)
        return;
    m_animating = false;
    setNeedsDisplay();
}

void ImageView::scheduleNextFrame(bool animationImages)
{
    Playback& playback = animationImages ? m_animation : m_imageFrames;
    if (!playback.running || playback.index >= playback.durations.size())
        return;
    // The pending call holds the view weakly, so a timer does not keep it alive.
    std::weak_ptr<ImageView> weak = sharedAs<ImageView>();
    auto step = [weak, animationImages] {
        if (auto self = weak.lock())
            self->advance(animationImages);
    };
    // A frame shows at least a millisecond, so that no frame list can spin the loop.
    double delay = std::max(playback.durations[playback.index], 0.001);
    base::RunLoop::main().performAfter(delay, std::move(step), this, base::RunLoopMode::Common,
        animationImages ? animationKey : imageFramesKey);
}

void ImageView::advance(bool animationImages)
{
    Playback& playback = animationImages ? m_animation : m_imageFrames;
    if (!playback.running)
        return;
    if (++playback.index >= playback.frames.size()) {
        ++playback.cycle;
        // With 3 frames and 2 cycles, the sixth step ends the playback. A cycle limit of 0 skips
        // this test and plays on.
        if (playback.cycles && playback.cycle >= playback.cycles) {
            // A finite animation ends on the plain image; a GIF stays on its last frame.
            playback.running = false;
            playback.index = playback.frames.size() - 1;
            // This empties the playback that the local reference names, so nothing may use its
            // frames afterwards.
            if (animationImages)
                stopAnimating();
            setNeedsDisplay();
            return;
        }
        playback.index = 0;
    }
    setNeedsDisplay();
    scheduleNextFrame(animationImages);
}

std::shared_ptr<Image> ImageView::displayedImage() const
{
    if (m_animating && m_animation.index < m_animation.frames.size())
        return m_animation.frames[m_animation.index];
    // Highlighting without a highlighted image falls back to the plain one.
    const auto& image = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (image && image == m_image && !m_imageFrames.frames.empty())
        return m_imageFrames.frames[std::min(m_imageFrames.index, m_imageFrames.frames.size() - 1)];
    return image;
}

Rect ImageView::imageRect(const Size& size, const Rect& bounds, ContentMode mode)
{
    // An empty size would divide by zero in the aspect modes; it gives an empty rectangle at the
    // centre.
    if (size.width <= 0 || size.height <= 0)
        return { bounds.center(), {} };
    double w = size.width;
    double h = size.height;
    auto centred = [&](double width, double height) {
        return Rect { bounds.midX() - width / 2, bounds.midY() - height / 2, width, height };
    };
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit: {
        // The smaller ratio keeps the whole image inside: 200 x 100 in a 100 x 100 area scales by
        // 0.5 to 100 x 50.
        double s = std::min(bounds.width() / w, bounds.height() / h);
        return centred(w * s, h * s);
    }
    case ContentMode::ScaleAspectFill: {
        // The larger ratio covers the area: the same image keeps scale 1 and overhangs by 50 on
        // the left and right.
        double s = std::max(bounds.width() / w, bounds.height() / h);
        return centred(w * s, h * s);
    }
    // From here on the image keeps its own size, and the mode only picks the edge or corner it is
    // aligned to.
    case ContentMode::Center:
        return centred(w, h);
    case ContentMode::Top:
        return { bounds.midX() - w / 2, bounds.minY(), w, h };
    case ContentMode::Bottom:
        return { bounds.midX() - w / 2, bounds.maxY() - h, w, h };
    case ContentMode::Left:
        return { bounds.minX(), bounds.midY() - h / 2, w, h };
    case ContentMode::Right:
        return { bounds.maxX() - w, bounds.midY() - h / 2, w, h };
    case ContentMode::TopLeft:
        return { bounds.minX(), bounds.minY(), w, h };
    case ContentMode::TopRight:
        return { bounds.maxX() - w, bounds.minY(), w, h };
    case ContentMode::BottomLeft:
        return { bounds.minX(), bounds.maxY() - h, w, h };
    case ContentMode::BottomRight:
        return { bounds.maxX() - w, bounds.maxY() - h, w, h };
    }
    return bounds;
}

Rect ImageView::imageRectForBounds(const Rect& bounds) const
{
    auto image = displayedImage();
    return imageRect(image ? image->size() : Size {}, bounds, contentMode());
}

// The offered size is ignored; the answer is the image's own size, or zero without one.
Size ImageView::sizeThatFits(const Size&) const
{
    auto image = displayedImage();
    return image ? image->size() : Size {};
}

Size ImageView::intrinsicContentSize() const
{
    auto image = displayedImage();
    // Without an image the view reports no natural size, which differs from a size of zero.
    if (!image)
        return { NoIntrinsicMetric, NoIntrinsicMetric };
    return image->size();
}

void ImageView::draw(cairo_t* cr, const Rect& rect)
{
    auto image = displayedImage();
    if (!image)
        return;
    // `rect` is taken as the area to lay the image out in, not as a part to repaint.
    Rect target = imageRectForBounds(rect);
    if (target.isEmpty())
        return;
    // The tint is resolved at drawing time, so a redraw picks up the current tint and interface
    // style.
    if (image->renderingMode() == ImageRenderingMode::AlwaysTemplate)
        image->drawTemplate(cr, target, tintColor().resolvedFor(effectiveInterfaceStyle()));
    else
        image->draw(cr, target);
}

} // namespace ui
