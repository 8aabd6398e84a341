#include "native/core/drawing/QNTExtensionImage.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include <future>

std::shared_ptr<QNTExtensionImage> QNTExtensionImage::imageWithData(
    const std::vector<uint8_t>& data, double scale)
{
    if (data.empty())
        return nullptr;
    std::shared_ptr<QNTExtensionImage> image(new QNTExtensionImage);
    image->m_scale = scale;
    auto source = ui::ImageSource::isGIF(data) ? ui::ImageSource::create(data) : nullptr;
    if (!source || source->frameCount() <= 1) {
        auto plain = ui::Image::fromData(data, scale);
        if (!plain)
            return nullptr;
        // A GIF of one frame (or any other image) is plain; an animated platform image shows as
        // its first frame.
        image->m_first = plain->isAnimated() && !plain->frames().empty() ? plain->frames().front() : plain;
        return image;
    }
    size_t count = source->frameCount();
    image->m_loopCount = source->loopCount();
    image->m_durations.resize(count);
    for (size_t i = 0; i < count; ++i) {
        double delay = source->frameDelay(i);
        if (delay <= 0)
            delay = source->clampedFrameDelay(i);
        if (static_cast<float>(delay) < 0.02f)
            delay = 0.1;
        image->m_durations[i] = delay;
        image->m_totalDuration += delay;
    }
    auto state = std::make_shared<State>();
    state->source = source;
    state->scale = scale;
    state->frames.resize(count);
    for (size_t i = 0; i < std::min(count, lookAhead); ++i)
        state->frames[i] = source->createImage(i, scale);
    image->m_first = state->frames[0];
    if (!image->m_first)
        return nullptr;
    image->m_state = state;
    image->m_queue = base::BackgroundQueue::create("org.xq.native.gif-frames");
    return image;
}

std::shared_ptr<QNTExtensionImage> QNTExtensionImage::imageWithContentsOfFile(const std::string& path)
{
    auto data = base::FileUtils::readBytes(path);
    if (!data)
        return nullptr;
    return imageWithData(*data, ui::Image::scaleForFileName(path));
}

QNTExtensionImage::~QNTExtensionImage() = default;

size_t QNTExtensionImage::frameCount() const
{
    return m_state ? m_durations.size() : 0;
}

ui::Size QNTExtensionImage::size() const
{
    return m_first ? m_first->size() : ui::Size();
}

void QNTExtensionImage::decodeLater(size_t index)
{
    // The queued work holds the state, not the image: an image released meanwhile only leaves
    // the frame decoded for nobody.
    std::weak_ptr<State> weakState = m_state;
    m_queue->async([weakState, index] {
        auto state = weakState.lock();
        if (!state)
            return;
        auto frame = state->source->createImage(index, state->scale);
        std::lock_guard guard(state->lock);
        state->frames[index] = frame;
    });
}

std::shared_ptr<ui::Image> QNTExtensionImage::getFrameWithIndex(size_t index)
{
    if (!m_state)
        return index == 0 ? m_first : nullptr;
    size_t count = m_durations.size();
    if (index >= count)
        return nullptr;
    std::vector<size_t> toDecode;
    std::shared_ptr<ui::Image> entry;
    {
        std::lock_guard guard(m_state->lock);
        entry = m_state->frames[index];
        if (count > lookAhead) {
            if (index != 0)
                m_state->frames[index] = nullptr;
            for (size_t j = index + 1; j <= index + lookAhead; ++j) {
                size_t k = j % count;
                if (!m_state->frames[k])
                    toDecode.push_back(k);
            }
        }
    }
    for (size_t k : toDecode)
        decodeLater(k);
    return entry;
}

size_t QNTExtensionImage::decodedFrameCount() const
{
    if (!m_state)
        return m_first ? 1 : 0;
    std::lock_guard guard(m_state->lock);
    size_t count = 0;
    for (const auto& frame : m_state->frames)
        count += frame ? 1 : 0;
    return count;
}

void QNTExtensionImage::waitForDecoding() const
{
    if (!m_queue)
        return;
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    m_queue->async([done] { done->set_value(); });
    future.wait();
}
