/*
 * Steps an animated image through its frames on a display link and hands the frames it reaches to
 * a weakly held delegate. Starting creates the link if there is none and sets the number of
 * passes; each tick then runs changeKeyframe, which spends the elapsed time on the frame delays.
 * Stopping pauses the link and rewinds, while invalidate gives the link up.
 */
#include "native/core/drawing/QNTAnimatedImageHelper.h"

#include "native/core/drawing/QNTExtensionImage.h"
#include "platform/base/DisplayLink.h"

#include <algorithm>
#include <limits>

std::shared_ptr<QNTAnimatedImageHelper> QNTAnimatedImageHelper::create()
{
    return std::shared_ptr<QNTAnimatedImageHelper>(new QNTAnimatedImageHelper);
}

QNTAnimatedImageHelper::~QNTAnimatedImageHelper()
{
    invalidate();
}

void QNTAnimatedImageHelper::setAnimatedImage(std::shared_ptr<QNTExtensionImage> image)
{
    // Anything without frames to animate is stored as null, which changeKeyframe counts as zero
    // frames and ignores.
    m_image = image && image->isAnimated() && image->frameCount() > 0 ? std::move(image) : nullptr;
}

void QNTAnimatedImageHelper::startAnimating()
{
    if (!m_displayLink) {
        // Held weakly so that the link's callback does not keep the helper alive.
        std::weak_ptr<QNTAnimatedImageHelper> weakSelf = shared_from_this();
        m_displayLink = base::DisplayLink::create(
            [weakSelf](base::DisplayLink& link, double) {
                if (auto self = weakSelf.lock())
                    self->changeKeyframe(link.duration());
            },
            base::RunLoopMode::Common);
    }
    uint64_t loops = m_image ? m_image->loopCount() : 0;
    m_loopCountdown = loops == 0 ? std::numeric_limits<uint64_t>::max() : loops;
    m_displayLink->setPaused(false);
}

void QNTAnimatedImageHelper::stopAnimating()
{
    m_currentFrameIndex = 0;
    m_loopCountdown = 0;
    m_accumulator = 0;
    if (m_displayLink)
        m_displayLink->setPaused(true);
}

bool QNTAnimatedImageHelper::isAnimating() const
{
    return m_displayLink && !m_displayLink->isPaused();
}

void QNTAnimatedImageHelper::invalidate()
{
    if (m_displayLink)
        m_displayLink->invalidate();
    m_displayLink.reset();
}

void QNTAnimatedImageHelper::changeKeyframe(double duration)
{
    size_t count = m_image ? m_image->frameCount() : 0;
    if (m_currentFrameIndex >= count)
        return;
    // A long gap between ticks counts as one second at most.
    m_accumulator += std::min(duration, 1.0);
    const auto& delays = m_image->frameDurations();
    // One tick can pass several frames: 0.25 s over delays of 0.1 advances two and carries 0.05
    // on.
    while (m_accumulator >= delays[m_currentFrameIndex]) {
        m_accumulator -= delays[m_currentFrameIndex];
        m_currentFrameIndex += 1;
        if (m_currentFrameIndex >= count) {
            // With a loop count of 2, the first wrap sees 2 and goes on, the second sees 1 and
            // stops.
            uint64_t before = m_loopCountdown;
            m_loopCountdown -= 1;
            if (before == 1) {
                // The last pass ends: the frame shown last stays on screen.
                stopAnimating();
                return;
            }
            m_currentFrameIndex = 0;
        }
        m_currentFrameIndex = std::min<uint64_t>(m_currentFrameIndex, count - 1);
        if (auto frame = m_image->getFrameWithIndex(m_currentFrameIndex)) {
            if (auto delegate = m_delegate.lock())
                delegate->handleCurrentImage(frame);
        }
    }
}
