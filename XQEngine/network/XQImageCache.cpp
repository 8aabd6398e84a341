/*
 * Downloads one image, processes the file away from the main thread and answers with a dictionary.
 * The download's completion block moves to a background queue for didDownloadSuccess(), and
 * callback() brings the result back to the main loop, where finish() runs the finished block and
 * then the completion. A failed download goes to finish() without the processing step. The blocks
 * hold the job only weakly, so its owner must keep it until it answers; a job released earlier
 * cancels its download and answers nothing.
 */
#include "XQEngine/network/XQImageCache.h"

#include "XQEngine/foundation/XQImageUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

std::string XQImageCache::thumbnailPathOf(const std::string& path)
{
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // The suffix goes at the end when the last component has no extension: "/a.b/pic" gives
    // "/a.b/pic_thumb", and a leading dot starts no extension, so "/c/.x" gives "/c/.x_thumb".
    // Without a slash, npos + 1 wraps to 0, which treats ".x" the same way. Otherwise "/c/p.png"
    // gives "/c/p_thumb.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + "_thumb";
    return path.substr(0, dot) + "_thumb" + path.substr(dot);
}

namespace {

bool writeJPEG(const ui::Image& image, const std::string& path, double quality)
{
    // Empty data means the encoding failed; the test keeps an empty file from replacing an
    // existing one.
    auto data = image.jpegData(quality);
    return !data.empty() && base::FileUtils::writeAtomically(path, data);
}

} // namespace

std::shared_ptr<XQImageCache> XQImageCache::create()
{
    // The constructor is private, which rules out make_shared. The job must be owned by a
    // shared_ptr, since start(), callback() and finish() take references to it from itself.
    return std::shared_ptr<XQImageCache>(new XQImageCache);
}

std::shared_ptr<XQImageCache> XQImageCache::initWithURL(std::string url)
{
    auto job = create();
    job->m_url = std::move(url);
    return job;
}

XQImageCache::~XQImageCache()
{
    cancel();
}

base::HookPoint<std::shared_ptr<ui::Image>(const std::vector<uint8_t>& data)>& XQImageCache::webPDecoder()
{
    // One hook serves all jobs. didDownloadSuccess() calls it on the background queue, so a
    // decoder must not depend on the main thread.
    static base::HookPoint<std::shared_ptr<ui::Image>(const std::vector<uint8_t>&)> hook(
        "XQImageCache.webPDecoder");
    return hook;
}

int32_t XQImageCache::cachePolicyFor(const std::string& policy)
{
    // The comparison is exact, and any unknown text gets the same flags as "default".
    if (policy == "no_cache")
        return 1;
    if (policy == "cache_only")
        return 80;
    return 72;
}

void XQImageCache::start()
{
    auto request = XQURLRequest::requestWithURL(m_url);
    request->setValidatesServerCertificate(m_validatesServerCertificate);
    request->setUseCache(true);
    request->setHeader(m_headers);
    request->setCachePolicy(cachePolicyFor(m_policy));
    m_downloadTask = XQURLDownloadTask::taskWithRequest(request);
    m_downloadTask->setAllowResume(true);
    // The job owns the task and the task owns these blocks; a strong reference here would close a
    // cycle and keep the job alive.
    std::weak_ptr<XQImageCache> weakSelf = weak_from_this();
    m_downloadTask->setCompletionBlock([weakSelf](const std::shared_ptr<XQURLResponse>&) {
        base::BackgroundQueue::global().async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->didDownloadSuccess();
        });
    });
    m_downloadTask->setFailedBlock([weakSelf](const net::URLError&) {
        if (auto self = weakSelf.lock())
            self->finish(self->failure(false));
    });
    m_downloadTask->start();
}

void XQImageCache::cancel()
{
    if (m_downloadTask)
        m_downloadTask->cancel();
}

base::Value XQImageCache::failure(bool withTag) const
{
    // Only failures found while processing carry the tag; a failed download is answered without a
    // "tag" key.
    base::Value result { { "status", false }, { "url", m_url } };
    if (withTag)
        result["tag"] = m_tag;
    return result;
}

bool XQImageCache::saveImage(const ui::Image& image, const std::string& path)
{
    if (!image.cairoSurface() || path.empty())
        return false;
    // Written aside and then moved over the file, so that a failed write keeps the previous one.
    std::vector<uint8_t> data = image.pngData();
    return !data.empty() && base::FileUtils::writeAtomically(path, data);
}

void XQImageCache::didDownloadSuccess()
{
    const std::string savePath = m_downloadTask ? m_downloadTask->savePath() : std::string();
    auto data = base::FileUtils::readBytes(savePath);
    if (!data) {
        callback(failure(true));
        return;
    }
    // A file answered by the cache is neither decoded nor given a thumbnail here: "url" is the
    // full file even when thumbnails are on.
    if (m_downloadTask->didUseCachedResponse()) {
        callback(
            { { "status", true }, { "url", savePath }, { "tag", m_tag }, { "didUseCachedResponse", true } });
        return;
    }
    base::Value answered { { "status", true }, { "url", savePath }, { "tag", m_tag } };
    // The type comes from the bytes, so a misleading extension in the URL does not matter.
    auto type = XQImageUtils::imageTypeWithData(*data);
    std::shared_ptr<ui::Image> image;
    bool isPNG = false;
    // A GIF is answered before any decoding, so its status is true even if its content could not
    // be decoded.
    if (type == XQImageUtils::GIF) {
        callback(answered);
        return;
    }
    if (type == XQImageUtils::WebP) {
        image = webPDecoder().isSet() ? webPDecoder()(*data) : nullptr;
        if (!image) {
            callback(answered);
            return;
        }
        // The scan stops at the first pixel that is not fully opaque. Such an image is rewritten
        // as PNG, because JPEG has no alpha channel; an opaque one becomes JPEG. The path stays
        // the same, so a ".webp" name may then hold PNG or JPEG bytes.
        bool hasAlpha = false;
        for (int y = 0; y < image->pixelHeight() && !hasAlpha; ++y) {
            for (int x = 0; x < image->pixelWidth() && !hasAlpha; ++x)
                hasAlpha = image->pixel(x, y).a < 255;
        }
        // A failed rewrite keeps the file as it came, which is still the image: processing goes
        // on with the decoded image, and the one answer comes at the end.
        if (!(hasAlpha ? saveImage(*image, savePath) : writeJPEG(*image, savePath, 0.8)))
            base::Log::line(
                "the image cache could not rewrite " + savePath + "; it keeps the file that came");
    } else {
        image = ui::Image::fromData(*data);
        if (!image) {
            callback(failure(true));
            return;
        }
        isPNG = type == XQImageUtils::PNG;
    }
    // The toolkit's decoder applies a JPEG's orientation tag: a decoded image is always upright
    // and the file needs no rewriting for it.
    if (m_thumbnail) {
        double scale = ui::Screen::main().scale();
        // At scale 2 the box is 320 x 240: a size of 400 x 200 is too wide and gets a thumbnail,
        // while 300 x 200 fits and the full file is answered.
        ui::Size box { 160 * scale, 120 * scale };
        ui::Size size = image->size();
        if (size.width > box.width || size.height > box.height) {
            auto thumbnail = XQImageUtils::imageByScalingNotCroppingForSize(image, box);
            std::string thumbnailPath = thumbnailPathOf(savePath);
            // A PNG source is tried as PNG first and as JPEG if that fails; other sources go
            // straight to JPEG. If nothing is written, "url" keeps pointing at the full file.
            bool written = thumbnail
                && ((isPNG && saveImage(*thumbnail, thumbnailPath))
                    || writeJPEG(*thumbnail, thumbnailPath, 0.8));
            if (written)
                answered["url"] = thumbnailPath;
        }
    }
    callback(answered);
}

void XQImageCache::callback(base::Value result)
{
    std::weak_ptr<XQImageCache> weakSelf = weak_from_this();
    base::RunLoop::main().post([weakSelf, result = std::move(result)] {
        if (auto self = weakSelf.lock())
            self->finish(result);
    });
}

void XQImageCache::finish(base::Value result)
{
    auto keep = shared_from_this(); // the finished block may drop the last other reference
    // Copied before any block runs, so that the call below still has its function if a block
    // replaces the job's completion.
    auto completion = m_completionBlock;
    // Taking the block out of the member makes it run at most once and releases what it captured.
    if (auto finished = std::exchange(m_finishedBlock, nullptr))
        finished();
    if (completion)
        completion(std::move(result), std::nullopt);
}
