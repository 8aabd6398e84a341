#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQURLDownloadTask;

namespace ui {
class Image;
}

// One image download of the image cache: fetches the image into the download cache folder (one
// file per URL, shared with every other download of that URL), then, off the main thread, leaves
// a GIF as it is and makes a thumbnail of a large image next to it. The result reaches the
// completion on the main thread:
//   {"status": true, "url": local file (the thumbnail when one was written), "tag"}
//   {"status": true, "url": the file, "tag", "didUseCachedResponse": true}  (answered by the cache)
//   {"status": false, "url": the request URL, "tag"}  (unreadable or undecodable file)
//   {"status": false, "url": the request URL}         (failed download)
//
// Main thread, but for the processing (a background queue, touching only the job and its files).
class XQImageCache : public std::enable_shared_from_this<XQImageCache> {
public:
    // (result, error): one of them is set.
    using Completion
        = std::function<void(std::optional<base::Value> result, std::optional<base::Value> error)>;

    // Thumbnail true, policy "default".
    static std::shared_ptr<XQImageCache> create();
    static std::shared_ptr<XQImageCache> initWithURL(std::string url);
    ~XQImageCache();
    XQImageCache(const XQImageCache&) = delete;
    XQImageCache& operator=(const XQImageCache&) = delete;

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    // "default" (revalidate, the cache on failure), "no_cache" (do not read the cache),
    // "cache_only" (the cache first, then on failure).
    const std::string& policy() const { return m_policy; }
    void setPolicy(std::string policy) { m_policy = std::move(policy); }
    bool thumbnail() const { return m_thumbnail; }
    void setThumbnail(bool thumbnail) { m_thumbnail = thumbnail; }
    const base::Value& headers() const { return m_headers; }
    void setHeaders(base::Value headers) { m_headers = std::move(headers); }
    bool validatesServerCertificate() const { return m_validatesServerCertificate; }
    void setValidatesServerCertificate(bool validates) { m_validatesServerCertificate = validates; }
    const Completion& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(Completion completion) { m_completionBlock = std::move(completion); }
    const std::shared_ptr<XQURLDownloadTask>& downloadTask() const { return m_downloadTask; }
    // Runs once, before the completion, when the job has its result (the manager unregisters it).
    void setFinishedBlock(std::function<void()> block) { m_finishedBlock = std::move(block); }

    // The cache flags of a policy: 1, 80 or 72.
    static int32_t cachePolicyFor(const std::string& policy);

    void start();
    void cancel();
    // Writes the image as a single-image PNG file; false when it cannot.
    static bool saveImage(const ui::Image& image, const std::string& path);
    // The processing of a finished download (background queue).
    void didDownloadSuccess();
    // Hands the result to the completion on the main thread.
    void callback(base::Value result);

    // The path with "_thumb" before its extension (the extension of its last component).
    static std::string thumbnailPathOf(const std::string& path);

    // Decodes WebP data, for embedders that add a decoder; none by default (a WebP file is then
    // answered as it is).
    static base::HookPoint<std::shared_ptr<ui::Image>(const std::vector<uint8_t>& data)>& webPDecoder();

private:
    XQImageCache() = default;
    base::Value failure(bool withTag) const;
    void finish(base::Value result);

    std::string m_url;
    std::string m_tag;
    std::string m_policy = "default";
    bool m_thumbnail = true;
    base::Value m_headers;
    bool m_validatesServerCertificate = true;
    Completion m_completionBlock;
    std::function<void()> m_finishedBlock;
    std::shared_ptr<XQURLDownloadTask> m_downloadTask;
};
