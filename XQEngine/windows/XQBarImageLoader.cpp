/*
 * Gets picture bytes for the bars and decodes them. Both image loads go through dataWithURL to one
 * replaceable loader, so swapping that loader changes the source for both; the button variant
 * wraps the plain one, which does the decoding. Resolving a path is a separate step:
 * requestURLForPath builds on filePathForPath, and its result can then be loaded. An image load
 * that fails makes no call back.
 */
#include "XQEngine/windows/XQBarImageLoader.h"

#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

base::HookPoint<void(const std::string&, XQBarImageLoader::DataCompletion)>& XQBarImageLoader::dataLoader()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static base::HookPoint<void(const std::string&, DataCompletion)> hook(
        "XQBarImageLoader.dataLoader", [](const std::string& url, DataCompletion completion) {
            // The hook can also be called directly, without the check in dataWithURL.
            if (!completion)
                return;
            // The bars answer only what arrived: a failed download leaves the placeholder.
            ::dataWithURL(
                url, [completion](std::optional<std::vector<uint8_t>> data, const std::string& from) {
                    if (data)
                        completion(data, from);
                });
        });
    return hook;
}

void XQBarImageLoader::dataWithURL(const std::string& url, DataCompletion completion)
{
    if (!completion)
        return;
    dataLoader()(url, std::move(completion));
}

void XQBarImageLoader::loadImageWithURL(const std::string& url, double scale, ImageCompletion completion)
{
    if (!completion)
        return;
    dataWithURL(
        url, [scale, completion](const std::optional<std::vector<uint8_t>>& data, const std::string&) {
            // A replacement loader may pass no data where the default one stays silent, and zero
            // bytes cannot be an image.
            if (!data || data->empty())
                return;
            if (auto image = ui::Image::fromData(*data, scale))
                completion(image);
        });
}

void XQBarImageLoader::loadImageWithURL(const std::shared_ptr<ui::Button>& button, const std::string& url,
    double scale, ButtonImageCompletion completion)
{
    if (!button || !completion)
        return;
    std::weak_ptr<ui::Button> weakButton = button;
    loadImageWithURL(url, scale, [weakButton, completion](const std::shared_ptr<ui::Image>& image) {
        // The lock keeps the button alive while the completion runs.
        if (auto strong = weakButton.lock())
            completion(*strong, image);
    });
}

std::optional<std::string> XQBarImageLoader::filePathForPath(const std::string& path,
    const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget)
{
    if (path.empty())
        return std::nullopt;
    return XQPathConfinement::addressForReading(path, baseUrl, widget);
}

std::optional<std::string> XQBarImageLoader::requestURLForPath(const std::string& path,
    const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget)
{
    auto resolved = filePathForPath(path, baseUrl, widget);
    // An empty result counts as no path, so it does not reach the URL conversion.
    if (!resolved || resolved->empty())
        return std::nullopt;
    return toRequestUrl(*resolved);
}

std::shared_ptr<ui::Image> XQBarImageLoader::imageWithContentsOfFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return ui::Image::fromFile(path);
}
