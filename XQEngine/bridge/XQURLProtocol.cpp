/*
 * Serves page requests for local schemes: widget files, photo assets and cached images.
 * registerSchemes hands the web context handleTask, which builds an instance for a task, finds the
 * asking page, keeps the instance alive in a shared set and starts it. startLoading finds the
 * widget concerned, applies the page check to all but file addresses, and branches by scheme to a
 * loader, which may complete later through a hook. Results meet in didLoadData, which answers the
 * task with bytes or an error and releases the instance; after stopLoading it does nothing.
 */
#include "XQEngine/bridge/XQURLProtocol.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQAssetsLibrary.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebError.h"

#include <gio/gio.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <set>

namespace {

// Instances in flight: the loading system keeps an instance until it has answered.
std::set<std::shared_ptr<XQURLProtocol>>& liveInstances()
{
    // Allocated and not deleted, so no static destructor runs over requests still loading at
    // process exit. The set has no lock: finish() erases on the main thread, so handleTask must
    // insert there too.
    static auto* instances = new std::set<std::shared_ptr<XQURLProtocol>>;
    return *instances;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix);
}

std::string schemeOf(std::string_view url)
{
    size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return {};
    return std::string(url.substr(0, colon));
}

// The extension of the last path component, without the dot; "" when it has none.
std::string pathExtension(std::string_view path)
{
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".css" gives "", while "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

bool isWebPData(const std::vector<uint8_t>& bytes)
{
    // A WebP file has "RIFF" in bytes 0 to 3, a length in 4 to 7 and "WEBP" in 8 to 11. The size
    // test comes first, so shorter data is not read past its end.
    return bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF")
        && std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP");
}

std::shared_ptr<ui::Image> scaledAndCropped(const std::shared_ptr<ui::Image>& image, ui::Size target)
{
    // A target with either side below 1 leaves the image as it is, so 200 by 0 does not crop.
    if (!image || target.width < 1 || target.height < 1)
        return image;
    int width = static_cast<int>(std::lround(target.width));
    int height = static_cast<int>(std::lround(target.height));
    auto result = ui::Image::create(width, height, 1);
    if (!result)
        return nullptr;
    // Aspect fill: the image covers the target and is cut to it, centred.
    double scale = std::max(target.width / image->pixelWidth(), target.height / image->pixelHeight());
    // For a 400 by 300 image and a 125 by 125 target the scale is max(0.3125, 0.4167). The image
    // is drawn about 166.7 by 125 at x = -20.8, so its left and right edges are cut.
    double drawnWidth = image->pixelWidth() * scale;
    double drawnHeight = image->pixelHeight() * scale;
    cairo_t* cr = cairo_create(result->cairoSurface());
    image->draw(cr,
        ui::Rect(
            (target.width - drawnWidth) / 2, (target.height - drawnHeight) / 2, drawnWidth, drawnHeight));
    cairo_destroy(cr);
    // Cairo may hold drawing back, so the surface is flushed before its pixels are read.
    cairo_surface_flush(result->cairoSurface());
    return result;
}

std::shared_ptr<ui::Image> fittedIntoScreen(const std::shared_ptr<ui::Image>& image)
{
    if (!image)
        return nullptr;
    ui::Screen& screen = ui::Screen::main();
    // Screen bounds are in points; multiplied by the scale they compare with the image's pixel
    // sizes.
    ui::Size screenPixels { screen.bounds().size.width * screen.scale(),
        screen.bounds().size.height * screen.scale() };
    if (image->pixelWidth() <= screenPixels.width && image->pixelHeight() <= screenPixels.height)
        return image;
    // A 4000 by 3000 image on a 1000 by 2000 pixel screen becomes 1000 by 750. The ratio is kept,
    // so the crop that follows has next to nothing to cut.
    ui::Size fitted = XQURLProtocol::scaledSizeWithOriginSize(
        ui::Size { static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight()) },
        screenPixels);
    return scaledAndCropped(image, fitted);
}

} // namespace

// Scheme lists -----------------------------------------------------------------------------------

const std::vector<std::string>& XQURLProtocol::supportProtocol()
{
    static const std::vector<std::string> schemes { "file", "widget", "fs", "box", "cache", "package", "kiv",
        "assets-library" };
    return schemes;
}

const std::vector<std::string>& XQURLProtocol::customFileProtocol()
{
    // These schemes stand for files of a widget. The list decides which addresses canonicalURL
    // rewrites, which requests startLoading resolves to a disk path, and which pages
    // pageMayReceiveFilesOf accepts as a widget's own.
    static const std::vector<std::string> schemes { "widget", "fs", "box", "cache", "package" };
    return schemes;
}

bool XQURLProtocol::isCustomFileProtocol(std::string_view scheme)
{
    const auto& schemes = customFileProtocol();
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

bool XQURLProtocol::canInitWithRequest(const web::URLRequest& request)
{
    std::string scheme = schemeOf(request.url);
    if (scheme.empty())
        return false;
    const auto& schemes = supportProtocol();
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

std::string XQURLProtocol::canonicalURL(std::string_view url)
{
    std::string scheme = schemeOf(url);
    if (!isCustomFileProtocol(scheme))
        return std::string(url);
    // An address that already starts with three slashes is returned untouched, even if its query
    // holds one with two.
    if (startsWith(url, scheme + ":///"))
        return std::string(url);
    // Every "<scheme>://" of the text, the query's included, gets its third slash.
    std::string from = scheme + "://";
    std::string to = scheme + ":///";
    std::string text(url);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        // The search resumes after the three slashes whether they were found or just put in, so no
        // address gains a fourth.
        if (text.compare(at, to.size(), to) == 0)
            continue;
        text.replace(at, from.size(), to);
    }
    return text;
}

web::URLRequest XQURLProtocol::canonicalRequestForRequest(const web::URLRequest& request)
{
    std::string canonical = canonicalURL(request.url);
    if (canonical == request.url)
        return request;
    // A rewritten request carries over just the address and the main document's address. When
    // toRequestUrl gives nothing, the canonical text is used as it is.
    web::URLRequest plain(toRequestUrl(canonical).value_or(canonical));
    plain.mainDocumentURL = request.mainDocumentURL;
    return plain;
}

void XQURLProtocol::registerSchemes(web::WebContext& context)
{
    for (const std::string& scheme : supportProtocol()) {
        // Schemes already present are skipped, so calling this again for the same context is
        // harmless. The file scheme is not handed to handleTask here.
        if (scheme == "file" || context.isSchemeRegistered(scheme))
            continue;
        context.registerScheme(scheme, &XQURLProtocol::handleTask);
    }
}

// Extension points --------------------------------------------------------------------------------

base::HookPoint<XQURLProtocol::PageLookup>& XQURLProtocol::pageForWebView()
{
    // No default is given, so handleTask tests isSet() before calling it. The fileLoader and
    // webPConverter hooks follow the same rule.
    static base::HookPoint<PageLookup> hook("XQURLProtocol.pageForWebView");
    return hook;
}

base::HookPoint<bool()>& XQURLProtocol::photoPermission()
{
    // Refuses by default, so photo album requests fail until a real permission check is installed.
    static base::HookPoint<bool()> hook("XQURLProtocol.photoPermission", [] { return false; });
    return hook;
}

base::HookPoint<XQURLProtocol::PhotoAssetLoader>& XQURLProtocol::photoAssetLoader()
{
    static base::HookPoint<PhotoAssetLoader> hook("XQURLProtocol.photoAssetLoader",
        [](const std::string&, ui::Size, const std::string&, PhotoAssetCompletion completion) {
            // Completes at once with nothing, so the request still gets its answer, an error,
            // instead of hanging.
            completion({}, {});
        });
    return hook;
}

base::HookPoint<XQURLProtocol::ImageCacheLoader>& XQURLProtocol::imageCacheLoader()
{
    // The null value is not an object, which loadingWebImage turns into a failed load.
    static base::HookPoint<ImageCacheLoader> hook("XQURLProtocol.imageCacheLoader",
        [](const base::Value&, std::function<void(base::Value)> completion) { completion(base::Value()); });
    return hook;
}

base::HookPoint<XQURLProtocol::FileLoader>& XQURLProtocol::fileLoader()
{
    static base::HookPoint<FileLoader> hook("XQURLProtocol.fileLoader");
    return hook;
}

base::HookPoint<XQURLProtocol::WebPConverter>& XQURLProtocol::webPConverter()
{
    static base::HookPoint<WebPConverter> hook("XQURLProtocol.webPConverter");
    return hook;
}

// Life ---------------------------------------------------------------------------------------------

XQURLProtocol::XQURLProtocol(std::shared_ptr<web::URLSchemeTask> task, RequestPage page)
    : m_task(std::move(task))
    , m_page(std::move(page))
{
    // Loading works on the canonical request, while the task keeps the original, whose address is
    // reported in errors.
    m_request = canonicalRequestForRequest(m_task->request());
}

XQURLProtocol::~XQURLProtocol() = default;

std::shared_ptr<XQURLProtocol> XQURLProtocol::create(
    std::shared_ptr<web::URLSchemeTask> task, RequestPage page)
{
    // The loaders and finish() need shared_from_this(), which works once a shared_ptr owns the
    // object, so loading is started separately and not in the constructor.
    if (!task)
        return nullptr;
    return std::shared_ptr<XQURLProtocol>(new XQURLProtocol(std::move(task), std::move(page)));
}

void XQURLProtocol::handleTask(const std::shared_ptr<web::URLSchemeTask>& task)
{
    RequestPage page;
    if (pageForWebView().isSet() && task->webViewIdentifier())
        page = pageForWebView()(task->webViewIdentifier());
    // Gives pageMayReceiveFilesOf an address to judge by when the lookup supplied none.
    if (page.url.empty())
        page.url = task->request().mainDocumentURL;
    auto protocol = create(task, std::move(page));
    // Inserted before the start, because loading can answer immediately and finish() must find the
    // entry to erase. Later completions hold weak pointers, so it is this set that keeps the
    // instance alive while it waits.
    liveInstances().insert(protocol);
    protocol->startLoading();
}

void XQURLProtocol::finish()
{
    // The captured pointer keeps the object alive through the erase. A second finish(), after
    // stopLoading for instance, finds nothing to erase.
    base::runOnMain([self = shared_from_this()] { liveInstances().erase(self); });
}

void XQURLProtocol::stopLoading()
{
    // Set before the release, so a loader that completes later is turned away at the top of
    // didLoadData.
    m_haveStop = true;
    finish();
}

// Dispatch -----------------------------------------------------------------------------------------

void XQURLProtocol::startLoading()
{
    const std::string& url = m_request.url;
    std::string scheme = schemeOf(url);
    auto parsed = XQURLReference::parse(url);
    if (scheme == "file") {
        auto path = parsed ? XQPathConfinement::confine(
                        parsed->path(), XQPathAccess::Read, widgetForRequest(base::Value::object()))
                           : std::nullopt;
        // A refused or unparsable address becomes the empty path, for which loadingFile skips its
        // own disk read.
        loadingFile(path.value_or(std::string()));
        return;
    }
    if (isCustomFileProtocol(scheme)) {
        base::Value param = paramFromQuery(parsed ? parsed->query() : std::nullopt);
        auto widget = widgetForRequest(param);
        // Checked before the address is resolved; a refused page gets the same error as for a
        // missing file.
        if (!pageMayReceiveFilesOf(widget)) {
            didLoadData(std::nullopt);
            return;
        }
        // The widget maps its own address to a real one, which must turn out to be a file URL,
        // because loadingFile works on disk paths.
        auto resolved = XQPathConfinement::addressForReading(url, std::nullopt, widget);
        auto fileURL = resolved ? toRequestUrl(*resolved) : std::nullopt;
        auto fileReference = fileURL ? XQURLReference::parse(*fileURL) : std::nullopt;
        if (!fileReference || !fileReference->isFileURL()) {
            didLoadData(std::nullopt);
            return;
        }
        loadingFile(fileReference->path());
        return;
    }
    // The empty parameters keep an appId in the query from choosing the widget, so the page's
    // widget, or else the current one, decides.
    if (!pageMayReceiveFilesOf(widgetForRequest(base::Value::object()))) {
        didLoadData(std::nullopt);
        return;
    }
    if (scheme == "assets-library") {
        // The zero size asks for no cropping beyond what the address's own query requests.
        loadingAssetsLibraryURL(url, ui::Size());
        return;
    }
    if (scheme == "kiv") {
        // The kiv scheme is not rewritten to three slashes, so its first component stays the host
        // and selects the service. Lowering it lets "PhotoAlbum" match.
        std::string host = parsed && parsed->host() ? lowercaseString(*parsed->host()) : std::string();
        if (host == "photoalbum")
            loadingPhotoAssets();
        else if (host == "imagecache")
            loadingWebImage();
        else
            didLoadData(std::nullopt);
        return;
    }
    didLoadData(std::nullopt);
}

std::shared_ptr<XQWidget> XQURLProtocol::widgetForRequest(const base::Value& param) const
{
    // An appId that names no known widget does not fail the request; the choice falls through to
    // the page's widget.
    if (auto appId = stringValueForKey(param, "appId"); appId && !appId->empty()) {
        if (auto widget = XQWidget::widgetWithId(*appId))
            return widget;
    }
    // The page's own widget: a mapped file address of a page names a file of that widget.
    if (m_page.widget)
        return m_page.widget;
    return XQWidget::currentWidget();
}

bool XQURLProtocol::pageMayReceiveFilesOf(const std::shared_ptr<XQWidget>& widget) const
{
    const std::string& page = m_page.url;
    if (page.empty())
        return true; // native code asked, not a page
    std::string scheme = schemeOf(page);
    if (scheme == "file" || isCustomFileProtocol(scheme))
        return true; // a page of a widget
    // Any other page, such as one loaded over https, needs a widget that allows its address;
    // without a widget the answer is no.
    return widget && widget->URLIsAllowed(page);
}

// Files --------------------------------------------------------------------------------------------

std::optional<std::string> XQURLProtocol::mimeTypeForPath(std::string_view path)
{
    // These three suffixes get fixed types without asking the registry. The match is
    // case-sensitive, so ".CSS" goes to the registry lookup below.
    if (endsWith(path, ".css"))
        return "text/css";
    if (endsWith(path, ".js"))
        return "application/x-javascript";
    if (endsWith(path, ".html"))
        return "text/html";
    std::string extension = pathExtension(path);
    if (extension.empty())
        return std::nullopt;
    // The type registry (shared-mime-info) by the file name alone.
    std::string name = "file." + extension;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::optional<std::string> mime;
    if (type) {
        if (gchar* mimeType = g_content_type_get_mime_type(type)) {
            // An uncertain guess or the generic binary type counts as unknown, and didLoadData
            // then sends an empty type. The text is copied into mime before GLib's string is
            // freed.
            if (!uncertain && std::string_view(mimeType) != "application/octet-stream")
                mime = mimeType;
            g_free(mimeType);
        }
        g_free(type);
    }
    return mime;
}

std::optional<std::vector<uint8_t>> XQURLProtocol::decipheredBytes(const std::string& path) const
{
    // Only the page files of an enciphered main widget are stored enciphered.
    auto enciphering = [&](const std::shared_ptr<XQWidget>& widget) {
        return widget && widget->isMainWidget() && widget->isSecurity() && widget->isFileInside(path);
    };
    // The main widget is tried as well as the page's own, because the page may belong to another
    // widget or to none. Answering none sends loadingFile to the plain read.
    if (!enciphering(XQWidget::mainWidget()) && !enciphering(m_page.widget))
        return std::nullopt;
    return XQWidget::fileDataInWidget(base::FileUtils::readBytes(path));
}

void XQURLProtocol::loadingFile(const std::string& path)
{
    std::string corrected = validUrl(path);
    // The corrected path is used to look on disk, while the type and suffix tests use the path as
    // given.
    if (!path.empty() && base::FileUtils::isFile(corrected)) {
        m_mimeType = mimeTypeForPath(path);
        std::optional<std::vector<uint8_t>> bytes;
        if (endsWith(path, ".css") || endsWith(path, ".js") || endsWith(path, ".html"))
            bytes = decipheredBytes(path);
        if (!bytes)
            bytes = base::FileUtils::readBytes(corrected);
        // Conversion needs the extension, a genuine WebP header and an installed converter. If the
        // converter returns nothing, the original bytes are sent.
        if (bytes && pathExtension(path) == "webp" && isWebPData(*bytes) && webPConverter().isSet()) {
            if (auto converted = webPConverter()(*bytes))
                bytes = std::move(converted);
        }
        didLoadData(std::move(bytes));
        return;
    }
    if (!fileLoader().isSet()) {
        didLoadData(std::nullopt);
        return;
    }
    std::weak_ptr<XQURLProtocol> weakSelf = shared_from_this();
    // The loader may complete after stopLoading has released the instance; the weak pointer then
    // finds nothing and the data is dropped.
    fileLoader()(corrected, [weakSelf](std::optional<std::vector<uint8_t>> data) {
        if (auto self = weakSelf.lock())
            self->didLoadData(std::move(data));
    });
}

// Photo library -----------------------------------------------------------------------------------

void XQURLProtocol::loadingAssetsLibraryURL(const std::string& url, ui::Size size)
{
    auto representation = XQAppUtilsDevice::assetRepresentationForPath(url);
    if (!representation) {
        didLoadData(std::nullopt);
        return;
    }
    m_mimeType = XQAppUtilsDevice::mimeTypeForAssetRepresentation(representation);
    std::vector<uint8_t> bytes = representation->bytes(0, static_cast<size_t>(representation->size()));
    std::string lowered = lowercaseString(url);
    // GIF bytes are sent unchanged, since encoding them again as PNG or JPEG would lose an
    // animation. The word is looked for anywhere in the lower-cased address.
    if (lowered.find("gif") != std::string::npos) {
        didLoadData(std::move(bytes));
        return;
    }
    auto parsed = XQURLReference::parse(url);
    base::Value param = paramFromQuery(parsed ? parsed->query() : std::nullopt);
    double scale = ui::Screen::main().scale();
    auto image = ui::Image::fromData(bytes);
    if (boolValueForKey(param, "thumbnail", false)) {
        // Thumbnail sides are in points and default to 125, so on a screen of scale 2 the default
        // thumbnail is 250 by 250 pixels.
        ui::Size target { static_cast<double>(
                              integerValueForKey(param, "width", base::NumberKind::Length, 125)),
            static_cast<double>(integerValueForKey(param, "height", base::NumberKind::Length, 125)) };
        image = scaledAndCropped(image, ui::Size { target.width * scale, target.height * scale });
    } else {
        // Without the thumbnail flag the image is first brought within the screen's pixels, then
        // cut to the size the caller passed, if any.
        image = fittedIntoScreen(image);
        if (size.width > 0 || size.height > 0)
            image = scaledAndCropped(image, size);
    }
    didLoadAssetImage(image, lowered.find("png") != std::string::npos);
}

void XQURLProtocol::loadingPhotoAssets()
{
    if (!photoPermission()()) {
        didLoadData(std::nullopt);
        return;
    }
    auto parsed = XQURLReference::parse(m_request.url);
    base::Value param = paramFromQuery(parsed ? parsed->query() : std::nullopt);
    double width = static_cast<double>(integerValueForKey(param, "width", base::NumberKind::Length, 0));
    double height = static_cast<double>(integerValueForKey(param, "height", base::NumberKind::Length, 0));
    std::string address = escapeURI(stringValueForKey(param, "url", ""));
    std::string mode = stringValueForKey(param, "mode", "fit");
    // A library address is read directly here; any other identifier goes to the photoAssetLoader
    // hook with the size and mode.
    if (startsWith(address, XQAssetsLibrary::scheme)) {
        loadingAssetsLibraryURL(address, ui::Size { width, height });
        return;
    }
    std::weak_ptr<XQURLProtocol> weakSelf = shared_from_this();
    photoAssetLoader()(address, ui::Size { width, height }, mode,
        [weakSelf](std::optional<std::vector<uint8_t>> data, std::optional<std::string> mimeType) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // Stored first, because didLoadData copies the type into the response.
            self->m_mimeType = std::move(mimeType);
            self->didLoadData(std::move(data));
        });
}

// Image cache -------------------------------------------------------------------------------------

void XQURLProtocol::loadingWebImage()
{
    auto parsed = XQURLReference::parse(m_request.url);
    base::Value param = paramFromQuery(parsed ? parsed->query() : std::nullopt);
    std::string address = escapeURI(stringValueForKey(param, "url", ""));
    // Schemes are case-insensitive, so "HTTPS" is accepted. Anything but web addresses is refused
    // before the cache loader is asked.
    std::string scheme = lowercaseString(schemeOf(address));
    if (scheme != "http" && scheme != "https") {
        didLoadData(std::nullopt);
        return;
    }
    // The loader receives the whole query, with the address replaced by its escaped form.
    param["url"] = address;
    std::weak_ptr<XQURLProtocol> weakSelf = shared_from_this();
    imageCacheLoader()(param, [weakSelf](base::Value result) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::optional<std::vector<uint8_t>> bytes;
        if (result.is_object()) {
            // In the loader's result "url" is the path of the cached file on disk, not the web
            // address that was asked for.
            if (auto path = stringValueForKey(result, "url"))
                bytes = base::FileUtils::readBytes(*path);
        }
        self->didLoadData(std::move(bytes));
    });
}

// Answers ------------------------------------------------------------------------------------------

void XQURLProtocol::didLoadData(std::optional<std::vector<uint8_t>> data)
{
    if (m_haveStop)
        return;
    // The task takes the first answer only.
    if (data) {
        web::URLSchemeResponse response;
        response.mimeType = m_mimeType.value_or("");
        // Keeps the web engine from storing the response, so a local file that has changed is read
        // afresh on the next request.
        response.headers["Cache-Control"] = "no-store";
        response.data = std::move(*data);
        m_task->respond(std::move(response));
    } else {
        m_task->fail(web::WebError::make(
            web::URLErrorDomain, fileDoesNotExistCode, fileDoesNotExistMessage, m_task->request().url));
    }
    // Runs after success and failure alike; without it the instance would stay in the live set.
    finish();
}

void XQURLProtocol::didLoadAssetImage(const std::shared_ptr<ui::Image>& image, bool isPng)
{
    if (!image) {
        didLoadData(std::nullopt);
        return;
    }
    std::vector<uint8_t> bytes = isPng ? image->pngData() : image->jpegData(0.8);
    // An encoder that yields no bytes counts as a failure, so the page gets an error and not an
    // empty image.
    if (bytes.empty()) {
        didLoadData(std::nullopt);
        return;
    }
    didLoadData(std::move(bytes));
}

// Helpers ------------------------------------------------------------------------------------------

ui::Size XQURLProtocol::scaledSizeWithOriginSize(ui::Size origin, ui::Size target)
{
    double w = origin.width;
    double h = origin.height;
    // A target side of 0 is derived from the other. For an origin of 400 by 300, a target of 200
    // by 0 gets height 150, and 0 by 150 gets width 200. With both sides 0 the result is 0 by 0.
    double th = (target.width > 0 && target.height == 0 && w > 0) ? h * target.width / w : target.height;
    double tw = (th > 0 && target.width == 0 && h > 0) ? w * th / h : target.width;
    if (w == target.width && h == target.height)
        return target;
    // Guards the divisions below against an origin without area.
    if (w <= 0 || h <= 0)
        return ui::Size { tw, th };
    // The smaller ratio makes the whole image fit: 400 by 300 into 100 by 100 uses 0.25 and gives
    // 100 by 75. The minimum with the target trims floating-point overshoot.
    double ratio = std::min(tw / w, th / h);
    return ui::Size { std::min(w * ratio, tw), std::min(h * ratio, th) };
}

base::Value XQURLProtocol::paramFromQuery(const std::optional<std::string>& query)
{
    base::Value param = base::Value::object();
    if (!query)
        return param;
    std::string_view rest(*query);
    while (true) {
        size_t amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        // Splits at the first equals sign, so "a=1&b&c=x=y" gives a = "1" and c = "x=y", and b is
        // skipped. A repeated name keeps its last value, and values are stored as written, without
        // percent-decoding.
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos)
            param[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return param;
}
