#pragma once

#include "native/core/drawing/QNTExtensionImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTPageContext;

// The image view of the native pages: it loads an image from a file URL, from encoded bytes, or
// from a remote URL through the engine's image cache (a cached copy, or its thumbnail, shows at
// once), or from the device's photo library by asset identifier, with an optional placeholder. The completion
// runs with finished false for every interim image and once with finished true for the result; a load
// replaced by a newer one never completes. Failures answer the error {"msg": "load failed"}. Files are
// read and decoded off the main thread, one decode per source (QNTImageDecoder), and an animated GIF
// plays lazily decoded (QNTExtensionImageView). Main thread; the frame of a movie asset is read on
// the media probe queue (MediaProbe).
class QNTImageView : public QNTExtensionImageView {
public:
    struct LoadError {
        std::string description;
    };
    using Completion = std::function<void(
        const std::shared_ptr<ui::Image>& image, const std::optional<LoadError>& error, bool finished)>;

    explicit QNTImageView(const ui::Rect& frame = {});
    ~QNTImageView() override;

    const std::optional<std::string>& url() const { return m_url; }
    const std::optional<std::string>& cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(std::optional<std::string> policy) { m_cachePolicy = std::move(policy); }
    bool thumbnail() const { return m_thumbnail; }
    void setThumbnail(bool thumbnail) { m_thumbnail = thumbnail; }
    // The URL's text is a photo-library asset identifier.
    bool album() const { return m_album; }
    void setAlbum(bool album) { m_album = album; }
    const ui::Size& preferredSize() const { return m_preferredSize; }
    void setPreferredSize(const ui::Size& size) { m_preferredSize = size; }

    void loadImageWithURL(const std::optional<std::string>& url,
        const std::optional<std::string>& placeholder, Completion completion);
    void loadImageWithData(const std::optional<std::vector<uint8_t>>& data,
        const std::optional<std::string>& placeholder, Completion completion);
    // An image address a page gave (an image's "src", an image in rich text), loaded as every page
    // image is: a "data:image/" URL from its Base64 bytes; otherwise, unless it is a photo-library
    // identifier (album()), the address as the page's resolver confines it for reading (a file
    // the page may not read loads nothing, as a missing one) made a request URL.
    void loadPageImage(const std::string& source, const std::shared_ptr<QNTPageContext>& pageContext,
        const std::optional<std::string>& placeholder, Completion completion);

    static constexpr const char* loadFailedMessage = "load failed";
    // How long the read of a movie asset's frame may take before the load fails.
    static constexpr double movieFrameTimeout = 20;
    // The photo-library request in flight (0 when none).
    uint64_t imageRequestID() const { return m_imageRequestID; }
    // Tests: empties the process-wide memory cache of photo-library images.
    static void clearAlbumCacheForTesting();

private:
    using Image = std::shared_ptr<QNTExtensionImage>;
    void beginLoad();
    void show(const Image& image);
    void complete(const Image& image, bool finished);
    void fail();
    void showPlaceholderAndFail(const std::optional<std::string>& placeholder);
    // Reads and decodes the file off the main thread, then runs `next` with the image (null for
    // none; at once for an empty path or no file) while the load is still the view's.
    void decodeFileThen(const std::string& path, std::function<void(Image)> next);
    void loadWithPlaceholder(
        const std::string& url, const std::optional<std::string>& placeholder, Image placeholderImage);
    void loadCached(const std::string& url, Image placeholderImage);
    void loadAfterCache(const std::string& url, Image placeholderImage, Image cached);
    void startDownload(const std::string& url, const Image& cached);
    void startPlaceholderDownload(const std::string& placeholder);
    void loadFromAlbum(const std::string& identifier);

    std::optional<std::string> m_url;
    std::optional<std::string> m_cachePolicy;
    bool m_thumbnail { false };
    bool m_album { false };
    ui::Size m_preferredSize;
    Completion m_completionBlock;
    uint64_t m_generation { 0 };
    uint64_t m_imageRequestID { 0 };
    // The read of a movie asset's frame in flight: its owner, dropped when the load is replaced.
    std::shared_ptr<const void> m_albumRequest;
    // The decodes this load waits for: dropped with it.
    std::vector<std::shared_ptr<void>> m_decodes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
