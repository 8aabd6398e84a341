#include "native/components/basic/QNTImageView.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQImageCacheManager.h"
#include "platform/ui/Image.h"

#include <glib.h>

#include <filesystem>

namespace {

bool isFileURL(const std::string& url)
{
    return url.starts_with("file://") || url.starts_with("/");
}

std::string filePathOf(const std::string& url)
{
    if (url.starts_with("/"))
        return url;
    char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    if (!path)
        return {};
    std::string result = path;
    g_free(path);
    return result;
}

std::shared_ptr<ui::Image> imageAtPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    return ui::Image::fromFile(path);
}

} // namespace

QNTImageView::QNTImageView(const ui::Rect& frame)
    : ui::ImageView(frame)
{
}

QNTImageView::~QNTImageView()
{
    *m_alive = false;
}

std::shared_ptr<ui::Image> QNTImageView::imageFromFileURL(const std::string& url) const
{
    if (!isFileURL(url))
        return nullptr;
    return imageAtPath(filePathOf(url));
}

void QNTImageView::complete(const std::shared_ptr<ui::Image>& image, bool finished)
{
    if (!m_completionBlock)
        return;
    if (!finished) {
        m_completionBlock(image, std::nullopt, false);
        return;
    }
    Completion completion = std::move(m_completionBlock);
    m_completionBlock = nullptr;
    if (image)
        completion(image, std::nullopt, true);
    else
        completion(nullptr, LoadError { loadFailedMessage }, true);
}

void QNTImageView::fail()
{
    complete(nullptr, true);
}

void QNTImageView::loadImageWithData(const std::optional<std::vector<uint8_t>>& data,
    const std::optional<std::string>& placeholder, Completion completion)
{
    ++m_generation;
    m_completionBlock = std::move(completion);
    std::shared_ptr<ui::Image> image = data && !data->empty() ? ui::Image::fromData(*data) : nullptr;
    if (image) {
        setImage(image);
        complete(image, true);
        return;
    }
    setImage(placeholder ? imageFromFileURL(*placeholder) : nullptr);
    fail();
}

void QNTImageView::loadImageWithURL(const std::optional<std::string>& url,
    const std::optional<std::string>& placeholder, Completion completion)
{
    ++m_generation;
    m_url = url;
    m_completionBlock = std::move(completion);
    std::string text = url.value_or(std::string());

    std::shared_ptr<ui::Image> placeholderImage;
    if (placeholder)
        placeholderImage = imageFromFileURL(*placeholder);

    if (!text.empty() && isFileURL(text)) {
        auto image = imageFromFileURL(text);
        setImage(image ? image : placeholderImage);
        complete(image, true);
        return;
    }

    if (placeholder && !placeholderImage && !placeholder->empty()) {
        placeholderImage = imageAtPath(XQImageCacheManager::cachePathForURL(*placeholder));
        if (!placeholderImage)
            startPlaceholderDownload(*placeholder);
    }

    std::shared_ptr<ui::Image> cached;
    if (!text.empty()) {
        cached = imageAtPath(XQImageCacheManager::cachePathForURL(text, m_thumbnail));
        if (!cached && m_thumbnail)
            cached = imageAtPath(XQImageCacheManager::cachePathForURL(text, false));
    }
    setImage(cached ? cached : placeholderImage);
    if (cached && m_cachePolicy && *m_cachePolicy == "cache_only") {
        complete(cached, true);
        return;
    }
    if (text.empty()) {
        fail();
        return;
    }
    complete(cached ? cached : placeholderImage, false);
    if (m_album) {
        // The photo library is not reachable from the page engine yet: an asset does not load.
        fail();
        return;
    }
    startDownload(text, cached);
}

void QNTImageView::startPlaceholderDownload(const std::string& placeholder)
{
    std::weak_ptr<bool> alive = m_alive;
    uint64_t generation = m_generation;
    base::Value param { { "url", placeholder }, { "thumbnail", m_thumbnail } };
    XQImageCacheManager::startWithParam(param, [this, alive, generation](auto result, auto) {
        if (alive.expired() || generation != m_generation || image())
            return;
        if (!result || !result->is_object() || boolValueForKey(*result, "didUseCachedResponse", false))
            return;
        setImage(imageAtPath(stringValueForKey(*result, "url", "")));
    });
}

void QNTImageView::startDownload(const std::string& url, const std::shared_ptr<ui::Image>& cached)
{
    std::weak_ptr<bool> alive = m_alive;
    uint64_t generation = m_generation;
    base::Value param { { "url", url }, { "policy", m_cachePolicy.value_or("default") },
        { "thumbnail", m_thumbnail } };
    XQImageCacheManager::startWithParam(param, [this, alive, generation, cached](auto result, auto) {
        if (alive.expired() || generation != m_generation)
            return;
        if (!result || !result->is_object()) {
            fail();
            return;
        }
        if (cached && boolValueForKey(*result, "didUseCachedResponse", false)) {
            complete(cached, true);
            return;
        }
        auto image = imageAtPath(stringValueForKey(*result, "url", ""));
        if (!image) {
            fail();
            return;
        }
        setImage(image);
        complete(image, true);
    });
}
