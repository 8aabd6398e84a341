#pragma once

#include "native/core/drawing/QNTAnimatedImageHelper.h"
#include "platform/ui/ImageView.h"

#include <memory>

class QNTExtensionImage;

// An image view that plays an animated QNTExtensionImage through a frame stepper while it is in
// a window (leaving the window stops it one main-queue turn later, so a move between windows
// keeps it playing) and shows any other image like a plain image view. Main thread.
class QNTExtensionImageView : public ui::ImageView, public QNTAnimatedImageHelperDelegate {
public:
    explicit QNTExtensionImageView(const ui::Rect& frame = {});
    ~QNTExtensionImageView() override;

    // The same animated image again changes nothing; a plain one stops the animation.
    void setExtensionImage(std::shared_ptr<QNTExtensionImage> image);
    const std::shared_ptr<QNTExtensionImage>& extensionImage() const { return m_extensionImage; }
    const std::shared_ptr<QNTAnimatedImageHelper>& imageHelper() const { return m_imageHelper; }
    const std::shared_ptr<ui::Image>& currentFrame() const { return m_currentFrame; }

    void handleCurrentImage(std::shared_ptr<ui::Image> image) override;
    void didMoveToWindow() override;

private:
    std::shared_ptr<QNTExtensionImage> m_extensionImage;
    std::shared_ptr<QNTAnimatedImageHelper> m_imageHelper;
    std::shared_ptr<ui::Image> m_currentFrame;
};
