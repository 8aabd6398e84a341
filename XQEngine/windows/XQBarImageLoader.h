#pragma once

#include "platform/base/HookPoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
}
class XQWidget;

// How the bars get their pictures: icon data through the engine's data loader (local files,
// engine-scheme paths and remote URLs alike) and images read from files. Main thread only.
class XQBarImageLoader {
public:
    using DataCompletion
        = std::function<void(const std::optional<std::vector<uint8_t>>& data, const std::string& url)>;

    // The engine's data-from-URL loader: it answers on the main thread, for remote URLs possibly
    // twice (a cached copy first, then the download), and not at all when nothing arrives. The
    // network's dataWithURL by default (file URLs are read at once, before the call returns).
    static base::HookPoint<void(const std::string& url, DataCompletion completion)>& dataLoader();
    static void dataWithURL(const std::string& url, DataCompletion completion);

    // Each arrival that decodes (an animated GIF too) becomes an image at `scale`: its size in
    // points is its size in pixels divided by the scale.
    using ImageCompletion = std::function<void(const std::shared_ptr<ui::Image>& image)>;
    static void loadImageWithURL(const std::string& url, double scale, ImageCompletion completion);
    // The same for a button, held weakly: no call once it is gone.
    using ButtonImageCompletion
        = std::function<void(ui::Button& button, const std::shared_ptr<ui::Image>& image)>;
    static void loadImageWithURL(const std::shared_ptr<ui::Button>& button, const std::string& url,
        double scale, ButtonImageCompletion completion);

    // The request URL of an icon path: resolved against the base URL and the widget (engine
    // schemes, relative paths), then made a URL (paths become file URLs); none when it is none.
    static std::optional<std::string> requestURLForPath(const std::string& path,
        const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget);
    // The file path of a background path resolved the same way.
    static std::optional<std::string> filePathForPath(const std::string& path,
        const std::optional<std::string>& baseUrl, const std::shared_ptr<XQWidget>& widget);

    // The image of a file at the scale its name gives; none when it does not load.
    static std::shared_ptr<ui::Image> imageWithContentsOfFile(const std::string& path);

    static constexpr double defaultIconScale = 4.0;
};
