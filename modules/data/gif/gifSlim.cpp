#include "modules/data/gif/gifSlim.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/gif/XQGIFEncoder.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include <chrono>
#include <cstdio>

XQ_REGISTER_CLASS(gifSlim, XQModule)
{
    cls.instanceMethod("jsmethod_slim:", &gifSlim::jsmethod_slim);
    cls.instanceMethod("jsmethod_getGifCount:", &gifSlim::jsmethod_getGifCount);
}

namespace {

// The decoder of the page-given file where the page may read it; null for a refused, missing or
// undecodable one. Off the main thread.
std::shared_ptr<ui::ImageSource> sourceAt(const std::optional<std::string>& path)
{
    if (!path || !base::FileUtils::isFile(*path))
        return nullptr;
    auto bytes = ui::ImageSource::readFile(*path);
    return bytes ? ui::ImageSource::create(std::move(*bytes)) : nullptr;
}

// <documents>/<milliseconds since 1970, rounded>.gif: two made within one millisecond share it.
std::string outputPath(const std::string& documents)
{
    double now
        = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    char name[48];
    std::snprintf(name, sizeof name, "%.0f.gif", now);
    return XQPathResolver::joinPathComponent(documents, name);
}

// The slimmed copy written beside the others; the path written, nothing on failure. Frames are
// composed in order and each kept one is encoded at once, so that one frame is held decoded
// whatever the GIF's length; a GIF whose frames together pass base::limits::maxAnimationPixels is
// refused before any is decoded.
std::optional<std::string> slimmedCopy(
    const ui::ImageSource& source, std::optional<int64_t> requested, const std::string& documents)
{
    // A still image (one frame) is its own single frame whatever the count.
    bool still = source.frameCount() < 2;
    int64_t frameCount = still ? 0 : static_cast<int64_t>(source.frameCount());
    int64_t count = requested.value_or(frameCount / 2);
    if (!still && count <= 0)
        return std::nullopt;
    if (!still
        && int64_t(source.pixelWidth()) * source.pixelHeight()
            > base::limits::maxAnimationPixels / frameCount)
        return std::nullopt;
    double duration = 0;
    for (size_t i = 0; i < source.frameCount() && !still; ++i) {
        double delay = source.frameDelay(i);
        duration += delay < 0.02 ? 0.1 : delay;
    }
    int64_t kept = still ? 1 : std::min(count, frameCount);
    int64_t step = still || count >= frameCount ? 1 : frameCount / count;
    XQGIFEncoder::Stream gif(source.pixelWidth(), source.pixelHeight(), duration / static_cast<double>(kept));
    for (int64_t i = 0; i < kept; ++i) {
        auto frame = source.createImage(static_cast<size_t>(i * step));
        if (!frame || !gif.add(*frame))
            return std::nullopt;
    }
    auto bytes = gif.finish();
    if (!bytes)
        return std::nullopt;
    std::string target = outputPath(documents);
    if (!XQPathConfinement::writeFile(target, *bytes))
        return std::nullopt;
    return target;
}

} // namespace

void gifSlim::jsmethod_slim(const std::shared_ptr<XQModuleMethodContext>& context)
{
    const base::Value& param = context->param();
    auto path = pathForReading(stringValueForKey(param, "path", ""));
    int64_t count = integerValueForKey(param, "count", base::NumberKind::Count, -1);
    std::optional<int64_t> requested = count >= 0 ? std::optional<int64_t>(count) : std::nullopt;
    ui::ImageSource::decodingQueue().async(
        [path, requested, documents = XQPathResolver::appDocumentPath()]() -> std::optional<std::string> {
            auto source = sourceAt(path);
            return source ? slimmedCopy(*source, requested, documents) : std::nullopt;
        },
        [context](std::optional<std::string> written) {
            base::Value answer { { "status", written.has_value() } };
            if (written)
                answer["path"] = *written;
            context->callbackWithRet(answer, std::nullopt, true);
        });
}

void gifSlim::jsmethod_getGifCount(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto path = pathForReading(stringValueForKey(context->param(), "path", ""));
    ui::ImageSource::decodingQueue().async(
        [path]() -> int64_t {
            if (!path || !base::FileUtils::isFile(*path))
                return 0;
            auto bytes = ui::ImageSource::readFile(*path);
            if (!bytes || !ui::ImageSource::isGIF(*bytes))
                return 0;
            auto source = ui::ImageSource::create(std::move(*bytes));
            return source && source->frameCount() > 1 ? static_cast<int64_t>(source->frameCount()) : 0;
        },
        [context](int64_t count) {
            context->callbackWithRet(base::Value { { "count", count } }, std::nullopt, true);
        });
}
