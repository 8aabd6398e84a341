#include "modules/data/gif/gifSlim.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/gif/XQGIFEncoder.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"

#include <chrono>
#include <cstdio>

XQ_REGISTER_CLASS(gifSlim, XQModule)
{
    cls.instanceMethod("jsmethod_slim:", &gifSlim::jsmethod_slim);
    cls.instanceMethod("jsmethod_getGifCount:", &gifSlim::jsmethod_getGifCount);
}

namespace {

// The image of the page-given file where the page may read it; null for a refused, missing or
// undecodable one.
std::shared_ptr<ui::Image> imageAt(const XQModule& module, const std::string& pageText)
{
    auto path = module.pathForReading(pageText);
    if (!path || !base::FileUtils::isFile(*path))
        return nullptr;
    auto bytes = base::FileUtils::readBytes(*path);
    return bytes ? ui::Image::fromData(*bytes) : nullptr;
}

// Documents/<milliseconds since 1970, rounded>.gif: two made within one millisecond share it.
std::string outputPath()
{
    double now
        = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
              .count();
    char name[48];
    std::snprintf(name, sizeof name, "%.0f.gif", now);
    return XQPathResolver::joinPathComponent(XQPathResolver::appDocumentPath(), name);
}

} // namespace

void gifSlim::jsmethod_slim(const std::shared_ptr<XQModuleMethodContext>& context)
{
    const base::Value& param = context->param();
    auto failure = [&] { context->callbackWithRet(base::Value { { "status", false } }, std::nullopt, true); };
    auto image = imageAt(*this, stringValueForKey(param, "path", ""));
    if (!image) {
        failure();
        return;
    }
    const auto& frames = image->frames();
    int64_t frameCount = static_cast<int64_t>(frames.size());
    int64_t count = integerValueForKey(param, "count", base::NumberKind::Count, frameCount / 2);

    // A still image (no frames) is its own single frame whatever the count.
    std::vector<std::shared_ptr<ui::Image>> kept;
    if (frameCount == 0) {
        kept.push_back(image);
    } else if (count >= frameCount) {
        kept = frames;
    } else if (count > 0) {
        int64_t step = frameCount / count;
        for (int64_t i = 0; i < count; ++i)
            kept.push_back(frames[static_cast<size_t>(i * step)]);
    } else {
        failure();
        return;
    }
    auto gif = XQGIFEncoder::encode(kept, image->duration() / static_cast<double>(kept.size()));
    if (!gif) {
        failure();
        return;
    }
    std::string target = outputPath();
    if (!XQPathConfinement::writeFile(target, *gif)) {
        failure();
        return;
    }
    context->callbackWithRet(base::Value { { "status", true }, { "path", target } }, std::nullopt, true);
}

void gifSlim::jsmethod_getGifCount(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto image = imageAt(*this, stringValueForKey(context->param(), "path", ""));
    int64_t count = image ? static_cast<int64_t>(image->frames().size()) : 0;
    context->callbackWithRet(base::Value { { "count", count } }, std::nullopt, true);
}
