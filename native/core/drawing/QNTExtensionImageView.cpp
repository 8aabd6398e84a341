/*
 * Shows a still image directly and hands an animated one to a helper, whose frames come back
 * through handleCurrentImage. The helper is made for the first animated image and then reused.
 */
#include "native/core/drawing/QNTExtensionImageView.h"

#include "native/core/drawing/QNTExtensionImage.h"
#include "platform/base/RunLoop.h"

QNTExtensionImageView::QNTExtensionImageView(const ui::Rect& frame)
    : ui::ImageView(frame)
{
}

QNTExtensionImageView::~QNTExtensionImageView()
{
    if (m_imageHelper)
        m_imageHelper->invalidate();
}

void QNTExtensionImageView::setExtensionImage(std::shared_ptr<QNTExtensionImage> image)
{
    // Setting the same animated image again must not put frame 0 back in the middle of playback.
    if (image && image == m_extensionImage && image->isAnimated())
        return;
    m_extensionImage = image;
    if (image && image->isAnimated()) {
        ui::ImageView::setImage(image->image());
        m_currentFrame.reset();
        if (!m_imageHelper) {
            m_imageHelper = QNTAnimatedImageHelper::create();
            // shared_from_this needs a view already owned by a shared_ptr, so this cannot move
            // into the constructor.
            m_imageHelper->setDelegate(std::dynamic_pointer_cast<QNTExtensionImageView>(shared_from_this()));
        }
        m_imageHelper->setAnimatedImage(image);
        m_imageHelper->startAnimating();
        return;
    }
    if (m_imageHelper) {
        m_imageHelper->stopAnimating();
        // Without an animated image in the helper, didMoveToWindow returns early and does not
        // restart it for a still image.
        m_imageHelper->setAnimatedImage(nullptr);
    }
    m_currentFrame.reset();
    ui::ImageView::setImage(image ? image->image() : nullptr);
}

void QNTExtensionImageView::handleCurrentImage(std::shared_ptr<ui::Image> image)
{
    m_currentFrame = image;
    ui::ImageView::setImage(std::move(image));
}

void QNTExtensionImageView::didMoveToWindow()
{
    ui::ImageView::didMoveToWindow();
    if (!m_imageHelper || !m_imageHelper->animatedImage())
        return;
    if (window()) {
        m_imageHelper->startAnimating();
        return;
    }
    std::weak_ptr<ui::Responder> weakSelf = shared_from_this();
    base::RunLoop::main().post([weakSelf] {
        auto self = std::dynamic_pointer_cast<QNTExtensionImageView>(weakSelf.lock());
        // The window is checked again because the view may have entered another one since the
        // post.
        if (self && !self->window() && self->m_imageHelper)
            self->m_imageHelper->stopAnimating();
    });
}
