#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/web/URLRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Image;
}
namespace web {
class URLSchemeTask;
class WebContext;
}

class XQWidget;

// The engine's answer to the URL schemes that exist only inside the application: widget files
// ("widget", "fs", "box", "cache", "package"), photo-library assets ("assets-library", and the
// "kiv" host "photoalbum") and the image cache (the "kiv" host "imagecache"). WebKit hands their
// requests to it as custom schemes (registerSchemes); one instance serves one request and
// answers it once, through the request's task.
//
// Safe forms kept here:
//   - a file is served only to a page of a widget (an engine-scheme or file page) or to a page
//     whose address the serving widget's access list allows (XQWidget::URLIsAllowed); requests
//     that no page made (native loaders) are served;
//   - paths never leave their scheme's base (XQPathResolver answers nothing for an escape);
//   - the photo album answers only while photoPermission() grants access;
//   - the image cache fetches only "http" and "https" addresses.
// A refused request fails like a missing file, so that a page cannot probe for files.
//
// Main thread: WebKit calls the handler there and every loader starts there; answers may come
// from any thread (the task delivers them on the main thread).
class XQURLProtocol : public std::enable_shared_from_this<XQURLProtocol> {
public:
    // The page a request came from: its widget (none when unknown) and its address ("" when no
    // page asked).
    struct RequestPage {
        std::shared_ptr<XQWidget> widget;
        std::string url;
    };

    // "file", "widget", "fs", "box", "cache", "package", "kiv", "assets-library".
    static const std::vector<std::string>& supportProtocol();
    // "widget", "fs", "box", "cache", "package".
    static const std::vector<std::string>& customFileProtocol();
    static bool isCustomFileProtocol(std::string_view scheme);

    // Whether the request's scheme is supported (exact, case-sensitive).
    static bool canInitWithRequest(const web::URLRequest& request);
    // Widget-file requests in their three-slash form ("widget://a.html" is "widget:///a.html",
    // and so is an engine URL inside the query); other requests unchanged. A rewritten request is
    // a plain GET of the new address.
    static web::URLRequest canonicalRequestForRequest(const web::URLRequest& request);
    static std::string canonicalURL(std::string_view url);
    static bool requestIsCacheEquivalent(const web::URLRequest&, const web::URLRequest&) { return false; }

    // Routes every supported scheme that WebKit lets the engine take over ("file" stays WebKit's)
    // to this class. Once per context; later calls do nothing.
    static void registerSchemes(web::WebContext& context);

    // The widget and address of the page of the WebKit view with this identifier (XQWKWebView
    // installs it); none for 0 or an unknown view.
    using PageLookup = RequestPage(uint64_t webViewIdentifier);
    static base::HookPoint<PageLookup>& pageForWebView();

    // Extension points. Each answers through its completion, at once or later, from any thread.
    // Whether the user granted access to the photo library; false until device services say so.
    static base::HookPoint<bool()>& photoPermission();
    // A photo-library asset by local identifier, fitted to the size (points; 0 for none) and
    // mode ("fit", "fill"): its bytes and MIME type, or none. Without an implementation no asset
    // is found.
    using PhotoAssetCompletion
        = std::function<void(std::optional<std::vector<uint8_t>>, std::optional<std::string>)>;
    using PhotoAssetLoader = void(const std::string& localIdentifier, ui::Size size, const std::string& mode,
        PhotoAssetCompletion completion);
    static base::HookPoint<PhotoAssetLoader>& photoAssetLoader();
    // The image cache: the request's parameters ("url" decoded) in, a result dictionary with the
    // cached file's "url" (a path) out, or null. Without an implementation every request fails.
    using ImageCacheLoader
        = void(const base::Value& param, std::function<void(base::Value result)> completion);
    static base::HookPoint<ImageCacheLoader>& imageCacheLoader();
    // An embedding host's loader for files the engine does not find (the application delegate's
    // file loader): a path in, bytes or none out. Unset: no such loader.
    using FileLoader
        = void(const std::string& path, std::function<void(std::optional<std::vector<uint8_t>>)> completion);
    static base::HookPoint<FileLoader>& fileLoader();
    // Turns WebP bytes into bytes of a format pages show; unset (the engine supplies none): WebP
    // is served as stored.
    using WebPConverter = std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>& webp);
    static base::HookPoint<WebPConverter>& webPConverter();

    // One instance for the task; `page` is the page that asked (see RequestPage).
    static std::shared_ptr<XQURLProtocol> create(std::shared_ptr<web::URLSchemeTask> task, RequestPage page);
    // Serves a task of WebKit: finds its page through pageForWebView and starts loading; the
    // instance lives until it has answered.
    static void handleTask(const std::shared_ptr<web::URLSchemeTask>& task);

    ~XQURLProtocol();
    XQURLProtocol(const XQURLProtocol&) = delete;
    XQURLProtocol& operator=(const XQURLProtocol&) = delete;

    void startLoading();
    // Every later result is dropped.
    void stopLoading();
    bool haveStop() const { return m_haveStop; }

    const std::optional<std::string>& mimeType() const { return m_mimeType; }
    const web::URLRequest& request() const { return m_request; }

    // Loaders.
    void loadingFile(const std::string& path);
    void loadingAssetsLibraryURL(const std::string& url, ui::Size size);
    void loadingPhotoAssets();
    void loadingWebImage();

    // Answers: the bytes with the MIME type, or the "file does not exist" failure for none.
    void didLoadData(std::optional<std::vector<uint8_t>> data);
    // PNG, or JPEG at quality 0.8; none for no image.
    void didLoadAssetImage(const std::shared_ptr<ui::Image>& image, bool isPng);

    // Helpers.
    // The origin fitted into the target box with its aspect ratio kept; a zero side of the target
    // follows from the other.
    static ui::Size scaledSizeWithOriginSize(ui::Size origin, ui::Size target);
    // Texts by name from "a=1&b&c=x=y" (a later name wins, nothing decoded); empty for none.
    static base::Value paramFromQuery(const std::optional<std::string>& query);
    // The MIME type served for a file path (see loadingFile).
    static std::optional<std::string> mimeTypeForPath(std::string_view path);
    // The error every "no data" answer carries: URL error -1100, "file does not exist".
    static constexpr int fileDoesNotExistCode = -1100;
    static constexpr const char* fileDoesNotExistMessage = "file does not exist";

private:
    XQURLProtocol(std::shared_ptr<web::URLSchemeTask> task, RequestPage page);

    bool pageMayReceiveFilesOf(const std::shared_ptr<XQWidget>& widget) const;
    std::shared_ptr<XQWidget> widgetForRequest(const base::Value& param) const;
    std::optional<std::vector<uint8_t>> decipheredBytes(const std::string& path) const;
    void finish();

    std::shared_ptr<web::URLSchemeTask> m_task;
    web::URLRequest m_request; // canonical
    RequestPage m_page;
    std::optional<std::string> m_mimeType;
    bool m_haveStop = false;
};
