/*
 * Loads one image at a time into the view through a chain of asynchronous steps: the placeholder,
 * then a cached copy, then the photo library or a download. A load starts in beginLoad, which
 * raises m_generation; the callbacks of decodes and downloads keep the number they started with
 * and do nothing once it is out of date. Steps hand the images found so far to the next one as
 * arguments. They end in complete or fail, which answer through the stored completion block.
 */
#include "native/components/basic/QNTImageView.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQImageCacheManager.h"
#include "native/core/QNTPageContext.h"
#include "native/core/drawing/QNTExtensionImage.h"
#include "native/core/drawing/QNTImageDecoder.h"
#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/MediaInfo.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <cairo.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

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

bool isRegularFile(const std::string& path)
{
    // The error_code overload keeps a missing or unreadable path from throwing; it just answers
    // false.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Photo-library images already loaded, by asset identifier, for the whole process. Bounded: the
// oldest entry goes when it is full.
constexpr size_t albumCacheCapacity = 64;
// Entries stay in the order they were added, so the front one is the oldest. A lookup doesn't move
// an entry.
std::vector<std::pair<std::string, std::shared_ptr<QNTExtensionImage>>>& albumCache()
{
    static std::vector<std::pair<std::string, std::shared_ptr<QNTExtensionImage>>> cache;
    return cache;
}

std::shared_ptr<QNTExtensionImage> cachedAlbumImage(const std::string& key)
{
    for (const auto& [identifier, image] : albumCache()) {
        if (identifier == key)
            return image;
    }
    return nullptr;
}

void cacheAlbumImage(const std::string& key, const std::shared_ptr<QNTExtensionImage>& image)
{
    auto& cache = albumCache();
    // Dropping an entry with the same key first keeps keys unique and frees its slot, so replacing
    // an image in a full cache pushes no other one out.
    std::erase_if(cache, [&](const auto& entry) { return entry.first == key; });
    if (cache.size() >= albumCacheCapacity)
        cache.erase(cache.begin());
    cache.emplace_back(key, image);
}

// `image` scaled, keeping its aspect ratio, to fit inside `pixels` (or to cover it with `fill`),
// at the screen's scale.
std::shared_ptr<ui::Image> resized(
    const std::shared_ptr<ui::Image>& image, ui::Size pixels, bool fill, double scale)
{
    double w = image->pixelWidth();
    double h = image->pixelHeight();
    if (w <= 0 || h <= 0)
        return nullptr;
    // A 4000x3000 image and a 300x300 target give the ratios 0.075 and 0.1. Fitting takes the
    // smaller one, for 300x225; filling takes the larger one, for 400x300, and nothing is cropped
    // here.
    double factor = fill ? std::max(pixels.width / w, pixels.height / h)
                         : std::min(pixels.width / w, pixels.height / h);
    // No side past the engine's largest surface, whatever size the page asked for.
    factor = std::min(factor, base::limits::maxSurfaceSide / std::max(w, h));
    int width = base::boundedInteger<int>(std::round(w * factor), 1);
    int height = base::boundedInteger<int>(std::round(h * factor), 1);
    auto result = ui::Image::create(width, height, scale);
    if (!result)
        return nullptr;
    cairo_t* cr = cairo_create(result->cairoSurface());
    // The surface is sized in pixels but the image is drawn in points, so the context is scaled up
    // and the rectangle divided by the same scale. At scale 2, 300x225 pixels are drawn as
    // 150x112.5 points.
    cairo_scale(cr, scale, scale);
    image->draw(cr, ui::Rect(0, 0, width / scale, height / scale));
    cairo_destroy(cr);
    // Finishes cairo's pending drawing, so that the surface's pixels can be read directly
    // afterwards.
    cairo_surface_flush(result->cairoSurface());
    return result;
}

} // namespace

void QNTImageView::clearAlbumCacheForTesting()
{
    albumCache().clear();
}

QNTImageView::QNTImageView(const ui::Rect& frame)
    : QNTExtensionImageView(frame)
{
}

// Callbacks hold m_alive only weakly and test whether it has expired before they touch the view.
// It expires when the view's members are destroyed.
QNTImageView::~QNTImageView()
{
    *m_alive = false;
}

// Runs before a load stores its completion block or starts a decode. Raising the generation makes
// the older callbacks return early, and dropping the request owners lets go of work still under
// way. The old completion block isn't called; the caller overwrites it.
void QNTImageView::beginLoad()
{
    ++m_generation;
    m_imageRequestID = 0;
    m_albumRequest.reset();
    m_decodes.clear();
}

void QNTImageView::show(const Image& image)
{
    setExtensionImage(image);
}

// An interim report leaves the block in place for later ones. The final report uses it up, so a
// second finish does nothing, and a final report without an image turns into the load error.
void QNTImageView::complete(const Image& extension, bool finished)
{
    if (!m_completionBlock)
        return;
    std::shared_ptr<ui::Image> image = extension ? extension->image() : nullptr;
    if (!finished) {
        m_completionBlock(image, std::nullopt, false);
        return;
    }
    // The block leaves the member before it runs, because it may start another load on this view;
    // clearing the member afterwards would wipe out the new load's block.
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

void QNTImageView::decodeFileThen(const std::string& path, std::function<void(Image)> next)
{
    std::weak_ptr<bool> alive = m_alive;
    uint64_t generation = m_generation;
    auto request = QNTImageDecoder::decodeFile(path, [this, alive, generation, next](Image image) {
        // The expiry test comes first: m_generation may be read only while the view exists.
        if (alive.expired() || generation != m_generation)
            return;
        next(std::move(image));
    });
    // The view keeps the request so that beginLoad can drop it along with the rest of the load.
    if (request)
        m_decodes.push_back(std::move(request));
}

// Only a file placeholder is read here. For any other the path is empty, so the view is given a
// null image before the error goes out.
void QNTImageView::showPlaceholderAndFail(const std::optional<std::string>& placeholder)
{
    std::string path = placeholder && isFileURL(*placeholder) ? filePathOf(*placeholder) : std::string();
    decodeFileThen(path, [this](Image image) {
        show(image);
        fail();
    });
}

void QNTImageView::loadImageWithData(const std::optional<std::vector<uint8_t>>& data,
    const std::optional<std::string>& placeholder, Completion completion)
{
    beginLoad();
    m_completionBlock = std::move(completion);
    // Missing or empty bytes skip the decoder and end the same way as bytes that can't be decoded:
    // the placeholder, then the error.
    if (!data || data->empty()) {
        showPlaceholderAndFail(placeholder);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    uint64_t generation = m_generation;
    auto request = QNTImageDecoder::decodeData(*data, 1, [this, alive, generation, placeholder](Image image) {
        if (alive.expired() || generation != m_generation)
            return;
        if (!image) {
            showPlaceholderAndFail(placeholder);
            return;
        }
        show(image);
        complete(image, true);
    });
    if (request)
        m_decodes.push_back(std::move(request));
}

void QNTImageView::loadImageWithURL(const std::optional<std::string>& url,
    const std::optional<std::string>& placeholder, Completion completion)
{
    beginLoad();
    m_url = url;
    m_completionBlock = std::move(completion);
    // A missing URL goes on as empty text, so the placeholder still gets its turn before
    // loadAfterCache fails the load.
    std::string text = url.value_or(std::string());
    std::string placeholderPath
        = placeholder && isFileURL(*placeholder) ? filePathOf(*placeholder) : std::string();
    decodeFileThen(placeholderPath, [this, text, placeholder](Image placeholderImage) {
        loadWithPlaceholder(text, placeholder, std::move(placeholderImage));
    });
}

void QNTImageView::loadWithPlaceholder(
    const std::string& text, const std::optional<std::string>& placeholder, Image placeholderImage)
{
    // A file source needs neither the image cache nor a download. If it can't be decoded the
    // placeholder is shown, but the completion still gets the error, since it is given the decoded
    // image and not the one on show.
    if (!text.empty() && isFileURL(text)) {
        decodeFileThen(filePathOf(text), [this, placeholderImage](Image image) {
            show(image ? image : placeholderImage);
            complete(image, true);
        });
        return;
    }
    // The placeholder gave no image as a file, so its cached copy is tried. Without a usable copy
    // it is downloaded on the side, and the main image goes on without waiting for it.
    if (placeholder && !placeholderImage && !placeholder->empty()) {
        std::string cachedPlaceholder = XQImageCacheManager::cachePathForURL(*placeholder);
        if (isRegularFile(cachedPlaceholder)) {
            decodeFileThen(cachedPlaceholder, [this, text, placeholder](Image image) {
                if (!image)
                    startPlaceholderDownload(*placeholder);
                loadCached(text, std::move(image));
            });
            return;
        }
        startPlaceholderDownload(*placeholder);
    }
    loadCached(text, std::move(placeholderImage));
}

void QNTImageView::loadCached(const std::string& text, Image placeholderImage)
{
    std::string cachedPath;
    if (!text.empty()) {
        cachedPath = XQImageCacheManager::cachePathForURL(text, m_thumbnail);
        // With thumbnails on, the cached thumbnail is tried first and the full-size copy second.
        // If neither is a file the path is emptied, and the next step gets a null cached image.
        if (!isRegularFile(cachedPath) && m_thumbnail)
            cachedPath = XQImageCacheManager::cachePathForURL(text, false);
        if (!isRegularFile(cachedPath))
            cachedPath.clear();
    }
    decodeFileThen(cachedPath, [this, text, placeholderImage](Image cached) {
        loadAfterCache(text, placeholderImage, std::move(cached));
    });
}

void QNTImageView::loadAfterCache(const std::string& text, Image placeholderImage, Image cached)
{
    show(cached ? cached : placeholderImage);
    // Under "cache_only" a cached copy ends the load. Without one the load goes on, and
    // startDownload passes the policy along.
    if (cached && m_cachePolicy && *m_cachePolicy == "cache_only") {
        complete(cached, true);
        return;
    }
    // Tested after show, so that a load without an address still displays its placeholder before
    // it fails.
    if (text.empty()) {
        fail();
        return;
    }
    // An interim report; its image is null when there is neither a cached copy nor a placeholder.
    complete(cached ? cached : placeholderImage, false);
    if (m_album) {
        loadFromAlbum(text);
        return;
    }
    startDownload(text, cached);
}
void QNTImageView::loadPageImage(const std::string& source,
    const std::shared_ptr<QNTPageContext>& pageContext, const std::optional<std::string>& placeholder,
    Completion completion)
{
    if (source.starts_with("data:image/")) {
        std::optional<std::vector<uint8_t>> data;
        auto marker = source.find("base64,");
        // The 7 skips "base64," itself: for "data:image/png;base64,AAAA" the decoder gets "AAAA".
        // Without that marker the data stays unset, and the load shows the placeholder and fails.
        if (marker != std::string::npos)
            data = dataFromBase64String(std::string_view(source).substr(marker + 7));
        loadImageWithData(data, placeholder, std::move(completion));
        return;
    }
    std::optional<std::string> resolved = source;
    if (!m_album && pageContext)
        resolved = pageContext->getPathWithXQSchemeURL(source);
    std::optional<std::string> url = !resolved || m_album ? resolved : toRequestUrl(*resolved);
    loadImageWithURL(url, placeholder, std::move(completion));
}

void QNTImageView::loadFromAlbum(const std::string& identifier)
{
    // Each side is settled on its own: the preferred size, then the view's bounds, then 100. A
    // preferred size of 0x80 in a view not yet sized gives 100x80.
    ui::Size target = m_preferredSize;
    if (target.width == 0)
        target.width = bounds().size.width;
    if (target.width == 0)
        target.width = 100;
    if (target.height == 0)
        target.height = bounds().size.height;
    if (target.height == 0)
        target.height = 100;
    if (auto cached = cachedAlbumImage(identifier)) {
        show(cached);
        complete(cached, true);
        return;
    }
    auto asset = device::SimulatedDevice::shared().photoLibrary().assetWithIdentifier(identifier);
    if (!asset) {
        fail();
        return;
    }
    // The request in flight; only the newest load's result reaches the view.
    static uint64_t lastRequestID = 0;
    // The counter is shared by all image views and raised before use, so the first number is 1 and
    // 0 stays free to mean no request.
    m_imageRequestID = ++lastRequestID;
    double scale = ui::Screen::main().scale();
    ui::Size pixels { target.width * scale, target.height * scale };
    bool fill = contentMode() == ui::ContentMode::ScaleAspectFill;
    // The shared last step for movie frames and still photos. Only an image that was made is
    // cached, so a failed read is tried again by the next load.
    auto finish = [this, identifier, pixels, fill, scale](const std::shared_ptr<ui::Image>& source) {
        m_imageRequestID = 0;
        auto image
            = QNTExtensionImage::imageWithImage(source ? resized(source, pixels, fill, scale) : nullptr);
        if (!image) {
            fail();
            return;
        }
        cacheAlbumImage(identifier, image);
        show(image);
        complete(image, true);
    };
    if (asset->isMovie) {
        // A movie's first frame takes a read of its file: on the probe queue, shown back on the
        // main thread. The request is the read's owner: a newer load or the view's end drops it,
        // and then nothing is answered (a read not started yet is skipped).
        auto request = std::make_shared<uint64_t>(m_imageRequestID);
        m_albumRequest = request;
        media::MediaInfo::frameAtAsync(
            request, asset->file, 0, movieFrameTimeout, [this, finish](std::shared_ptr<ui::Image> frame) {
                // Released before the result is reported: the completion may start a new load with
                // its own owner, which a later reset would drop.
                m_albumRequest.reset();
                finish(frame);
            });
        return;
    }
    // The asset's file is read and decoded off the main thread: a GIF resource shows whole (an
    // animated image), any other at the target size.
    uint64_t request = m_imageRequestID;
    decodeFileThen(asset->file, [this, identifier, request, finish](Image image) {
        if (request != m_imageRequestID)
            return;
        // Scaling draws into a single surface and would leave a still picture, so a GIF skips
        // `finish` and is cached and shown as decoded.
        if (image && image->image() && image->image()->format() == "gif") {
            m_imageRequestID = 0;
            cacheAlbumImage(identifier, image);
            show(image);
            complete(image, true);
            return;
        }
        finish(image ? image->image() : nullptr);
    });
}

// The main image may arrive while the placeholder is being downloaded or decoded, so image() is
// tested after both steps and a placeholder never replaces an image already there.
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
        decodeFileThen(stringValueForKey(*result, "url", ""), [this](Image placeholderImage) {
            if (!image())
                show(placeholderImage);
        });
    });
}

void QNTImageView::startDownload(const std::string& url, const Image& cached)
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
        // The download answered from the cache and the cached copy is already on show, so the load
        // finishes with it and saves a second decode.
        if (cached && boolValueForKey(*result, "didUseCachedResponse", false)) {
            complete(cached, true);
            return;
        }
        // The result's "url" is used as the path of a local file, not as an address to fetch.
        decodeFileThen(stringValueForKey(*result, "url", ""), [this](Image image) {
            if (!image) {
                fail();
                return;
            }
            show(image);
            complete(image, true);
        });
    });
}
