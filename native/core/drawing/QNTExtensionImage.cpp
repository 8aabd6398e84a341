#include "native/core/drawing/QNTExtensionImage.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

// What the decoding threads share with the image. The image owns it; a decode in progress holds
// it only while it decodes one frame, and finds it gone (or the image gone) before the next.
struct QNTExtensionImage::State {
    std::shared_ptr<ui::ImageSource> source;
    double scale = 1;
    size_t window = 1;
    std::atomic<bool> imageGone = false;

    mutable std::mutex lock;
    std::condition_variable idle;
    std::vector<std::shared_ptr<ui::Image>> frames;
    // Frames other than 0 held decoded now.
    std::vector<size_t> held;
    // The frames still to decode, in order; replaced by each ask, so never more than the window.
    std::vector<size_t> wanted;
    size_t shown = 0;
    bool decoding = false;

    // Whether frame `index` is the one shown or within the window ahead of it (under the lock).
    bool isKept(size_t index) const
    {
        size_t count = frames.size();
        if (index == 0 || count <= window)
            return true;
        size_t ahead = (index + count - shown) % count;
        return ahead <= window;
    }
};

std::shared_ptr<QNTExtensionImage> QNTExtensionImage::imageWithImage(std::shared_ptr<ui::Image> plain)
{
    if (!plain)
        return nullptr;
    std::shared_ptr<QNTExtensionImage> image(new QNTExtensionImage);
    image->m_scale = plain->scale();
    // An animated platform image shows as its first frame.
    image->m_first = plain->isAnimated() && !plain->frames().empty() ? plain->frames().front() : plain;
    return image;
}

std::shared_ptr<QNTExtensionImage> QNTExtensionImage::imageWithData(
    const std::vector<uint8_t>& data, double scale)
{
    if (data.empty())
        return nullptr;
    auto source = ui::ImageSource::create(data);
    if (!source)
        return nullptr;
    if (source->frameCount() <= 1) {
        // A GIF of one frame (or any other image) is plain.
        auto plain = imageWithImage(source->createImage(0, scale));
        if (plain)
            plain->m_scale = scale;
        return plain;
    }
    std::shared_ptr<QNTExtensionImage> image(new QNTExtensionImage);
    image->m_scale = scale;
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
    size_t frameBytes = std::max<size_t>(
        1, static_cast<size_t>(source->pixelWidth()) * static_cast<size_t>(source->pixelHeight()) * 4);
    state->window = std::clamp<size_t>(base::limits::maxAnimatedFrameWindowBytes / frameBytes, 1, lookAhead);
    state->frames.resize(count);
    // The first frames, as many as the window holds.
    for (size_t i = 0; i < std::min(count, state->window); ++i) {
        state->frames[i] = source->createImage(i, scale);
        if (i > 0 && state->frames[i])
            state->held.push_back(i);
    }
    image->m_first = state->frames[0];
    if (!image->m_first)
        return nullptr;
    image->m_state = state;
    return image;
}

std::shared_ptr<QNTExtensionImage> QNTExtensionImage::imageWithContentsOfFile(const std::string& path)
{
    auto data = ui::ImageSource::readFile(path);
    if (!data)
        return nullptr;
    return imageWithData(*data, ui::Image::scaleForFileName(path));
}

QNTExtensionImage::~QNTExtensionImage()
{
    if (m_state)
        m_state->imageGone = true;
}

size_t QNTExtensionImage::frameCount() const
{
    return m_state ? m_durations.size() : 0;
}

size_t QNTExtensionImage::window() const
{
    return m_state ? m_state->window : 0;
}

ui::Size QNTExtensionImage::size() const
{
    return m_first ? m_first->size() : ui::Size();
}

void QNTExtensionImage::decodeNext(const std::weak_ptr<State>& weakState)
{
    auto state = weakState.lock();
    if (!state)
        return;
    size_t index;
    {
        std::lock_guard guard(state->lock);
        if (state->imageGone || state->wanted.empty()) {
            state->wanted.clear();
            state->decoding = false;
            state->idle.notify_all();
            return;
        }
        index = state->wanted.front();
        state->wanted.erase(state->wanted.begin());
    }
    auto frame = state->source->createImage(index, state->scale);
    {
        std::lock_guard guard(state->lock);
        // A frame the shown one has passed meanwhile is not kept.
        if (frame && !state->frames[index] && state->isKept(index)) {
            state->frames[index] = std::move(frame);
            state->held.push_back(index);
        }
    }
    // One frame a turn: the other images' decodes take theirs in between.
    ui::ImageSource::decodingQueue().async([weakState] { decodeNext(weakState); });
}

std::shared_ptr<ui::Image> QNTExtensionImage::getFrameWithIndex(size_t index)
{
    if (!m_state)
        return index == 0 ? m_first : nullptr;
    size_t count = m_durations.size();
    if (index >= count)
        return nullptr;
    std::shared_ptr<ui::Image> entry;
    bool start = false;
    {
        std::lock_guard guard(m_state->lock);
        entry = m_state->frames[index];
        if (count <= m_state->window)
            return entry;
        // The frame shown stays (another view of the same image may show it in this turn too);
        // the frames behind it go, and the ones ahead are asked for.
        m_state->shown = index;
        std::erase_if(m_state->held, [&](size_t k) {
            if (m_state->isKept(k))
                return false;
            m_state->frames[k] = nullptr;
            return true;
        });
        m_state->wanted.clear();
        for (size_t j = index + 1; j <= index + m_state->window; ++j) {
            size_t k = j % count;
            if (!m_state->frames[k] && k != index)
                m_state->wanted.push_back(k);
        }
        if (!m_state->wanted.empty() && !m_state->decoding) {
            m_state->decoding = true;
            start = true;
        }
    }
    if (start) {
        std::weak_ptr<State> weakState = m_state;
        ui::ImageSource::decodingQueue().async([weakState] { decodeNext(weakState); });
    }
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
    if (!m_state)
        return;
    std::unique_lock guard(m_state->lock);
    m_state->idle.wait(guard, [&] { return !m_state->decoding; });
}
