// The working commands of the IDE link: the sync request answered with the timestamp to send
// changes from, the file list fetched over HTTP into the widget folder followed by a restart, and
// the preview of one page.

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/elements/XQAlertToast.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Window.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

// The second element of the path split at "/" (A6001 of /A6001/pages/main/main.qnt).
std::string widgetSegment(const std::string& path)
{
    size_t first = path.find('/');
    if (first == std::string::npos)
        return {};
    // For /A6001/pages/main/main.qnt the slashes are at 0 and 6, so five characters from 1 give
    // A6001. A path with a single slash gives all that follows it.
    size_t second = path.find('/', first + 1);
    return path.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The text after the last dot of the last path element, without the dot: qnt for main.qnt.
std::string pathExtension(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, as in /.bin/main, and a dot right after it
    // starts a hidden name, as in /A6001/.bin. With no slash at all, npos + 1 wraps to 0, so the
    // last test also catches a bare .bin.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return {};
    return path.substr(dot + 1);
}

std::string replacingExtension(const std::string& path, const std::string& extension)
{
    std::string current = pathExtension(path);
    if (current.empty())
        return path;
    return path.substr(0, path.size() - current.size()) + extension;
}

// Seconds since 1970 of the last change of a folder, or none.
std::optional<double> modificationTime(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// A missing file, or one whose JSON is not an object, reads as an empty object, so callers need no
// special case for the first sync.
base::Value readTimestampFile(const std::string& path)
{
    auto text = base::FileUtils::readText(path);
    if (!text)
        return base::Value::object();
    auto value = base::parseJSON(*text);
    return value.is_object() ? value : base::Value::object();
}

bool isSuccessStatus(int64_t status)
{
    return status >= 200 && status < 300;
}

} // namespace

// Collects each file's body on the session's thread and hands the outcome to the manager on the
// main thread, where a transfer that has stopped meanwhile ignores it.
class XQIDESyncManager::FileFetcher : public net::URLSessionDelegate {
public:
    // One requested file, from add until didComplete. The status stays 0 until a response arrives,
    // so a task that ends without one counts as failed. The path is the IDE's own name, kept for
    // messages.
    struct File {
        std::string path;
        std::string localPath;
        int64_t status = 0;
        std::vector<uint8_t> body;
    };

    explicit FileFetcher(std::weak_ptr<XQIDESyncManager> owner)
        : m_owner(std::move(owner))
    {
    }

    // Takes the lock because callbacks for earlier tasks may already be arriving on the session's
    // thread. It must be called before the task is resumed: the callbacks ignore an identifier
    // they do not find, and such a file would never be counted.
    void add(uint64_t task, std::string path, std::string localPath)
    {
        std::lock_guard lock(m_mutex);
        m_files[task] = File { std::move(path), std::move(localPath), 0, {} };
    }

    void didReceiveResponse(net::URLSession&, net::DataTask& task, const net::HTTPURLResponse& response,
        ResponseCompletion completion) override
    {
        {
            // The inner block releases the lock before completion is called, because a std::mutex
            // cannot be taken again by the same thread if completion led straight to another
            // callback.
            std::lock_guard lock(m_mutex);
            auto found = m_files.find(task.taskIdentifier());
            if (found != m_files.end())
                found->second.status = response.statusCode;
        }
        completion(net::ResponseDisposition::Allow);
    }

    // A body may arrive in several pieces, so each one is appended to what is already there.
    void didReceiveData(net::URLSession&, net::DataTask& task, std::span<const uint8_t> data) override
    {
        std::lock_guard lock(m_mutex);
        auto found = m_files.find(task.taskIdentifier());
        if (found != m_files.end())
            found->second.body.insert(found->second.body.end(), data.begin(), data.end());
    }

    void didComplete(
        net::URLSession& session, net::DataTask& task, const std::optional<net::URLError>& error) override
    {
        File file;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_files.find(task.taskIdentifier());
            if (found == m_files.end())
                return;
            file = std::move(found->second);
            m_files.erase(found);
        }
        // An answer that is not a success (a 404 page, a server error) is not the file: it fails
        // the transfer like a lost connection instead of being stored as the widget's file.
        bool failed = error.has_value() || !isSuccessStatus(file.status);
        // Used only to compare addresses on the main thread and never dereferenced, since the
        // session may be gone by then. The comparison drops results from a session that
        // downloadFiles or fileFailed has replaced or cleared.
        const net::URLSession* sessionIdentity = &session;
        base::post([owner = m_owner, sessionIdentity, failed, file = std::move(file)] {
            auto self = owner.lock();
            if (!self || self->m_urlSession.get() != sessionIdentity || !self->m_isDownloadFiles)
                return;
            if (failed)
                self->fileFailed(file.path);
            else
                self->fileFetched(file.path, file.localPath, file.body);
        });
    }

private:
    // Weak, so that a running transfer does not keep the manager alive.
    std::weak_ptr<XQIDESyncManager> m_owner;
    std::mutex m_mutex;
    // Keyed by task identifier; filled on the main thread, updated and emptied by the session's
    // callbacks, each time under m_mutex.
    std::map<uint64_t, File> m_files;
};

std::string XQIDESyncManager::widgetFolder()
{
    return XQPathResolver::filePathInDocument("xqfs/wgt");
}

std::optional<std::string> XQIDESyncManager::localPathForIDEPath(const std::string& path)
{
    // C file functions stop at a NUL byte, so a path holding one could be checked under one name
    // and opened under another.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::string folder = XQPathResolver::normalizedPath(widgetFolder());
    // The path is resolved first and compared afterwards, so it is judged by where it leads:
    // /../a.txt becomes xqfs/a.txt, beside the widget folder, and is refused.
    std::string local = XQPathResolver::normalizedPath(folder + "/" + path);
    // The folder itself is refused too, since fileFetched deletes whatever stands at the local
    // path before it writes.
    if (local == folder || !XQPathResolver::isPathInside(local, folder))
        return std::nullopt;
    return local;
}

// Ignored while a transfer runs, because the id stored here is the one fileFetched saves the
// timestamp under and didDownloadFilesSuccess writes out for the restart.
void XQIDESyncManager::handleSyncRequest(const base::Value& message)
{
    if (m_isDownloadFiles)
        return;
    std::string appid = stringValueForKey(message, "appid", "");
    // When isCustomQuilLet holds, only the main widget can be synced; a request for another appid
    // gets no reply.
    if (XQAppUtils::isCustomQuilLet()) {
        auto mainWidget = XQWidget::mainWidget();
        if (!mainWidget || mainWidget->widgetId() != appid)
            return;
    }
    m_currentWidgetId = appid;
    base::Value timestamp
        = boolValueForKey(message, "updateAll", false) ? base::Value(0) : requestTimestampForAppid(appid);
    send(base::Value { { "command", 2 }, { "appid", appid }, { "timestamp", timestamp } });
}

// Entries that are not strings are skipped. A list with no usable entry counts as a finished sync:
// the application still restarts, but no timestamp is saved.
void XQIDESyncManager::handleFileList(const base::Value& message)
{
    if (m_isDownloadFiles)
        return;
    std::vector<std::string> paths;
    for (const auto& entry : arrayValueForKey(message, "list", base::Value::array())) {
        if (entry.is_string())
            paths.push_back(entry.get<std::string>());
    }
    if (paths.empty()) {
        didDownloadFilesSuccess();
        return;
    }
    const base::Value* timestamp = objectForKey(message, "timestamp");
    // Held in memory until the last file is stored. Saving it now would make the next sync skip
    // files that this transfer failed to fetch.
    m_tmpRequestTimestamp = timestamp && !timestamp->is_null() ? *timestamp : base::Value(0);
    downloadFiles(paths);
}

// Returns the stored timestamp only if the widget is present and its folder still has the
// modification time recorded with it. A missing config.xml, a missing record or a changed folder
// gives 0, the same value that updateAll sends.
base::Value XQIDESyncManager::requestTimestampForAppid(const std::string& appid) const
{
    std::string folder = base::FileUtils::joinPath(widgetFolder(), appid);
    if (appid.empty() || !base::FileUtils::exists(base::FileUtils::joinPath(folder, "config.xml")))
        return 0;
    base::Value info = readTimestampFile(m_requestTimestampInfoSavePath);
    auto modified = modificationTime(folder);
    const base::Value* stored = objectForKey(info, appid + "_modDate");
    if (!modified || !stored || !stored->is_number() || stored->get<double>() != *modified)
        return 0;
    const base::Value* timestamp = objectForKey(info, appid);
    return timestamp && !timestamp->is_null() ? *timestamp : base::Value(0);
}

// Each widget has two keys in one shared JSON file, for example A6001 for the timestamp and
// A6001_modDate for the folder time that requestTimestampForAppid compares. The file is read,
// changed and written back whole, so the entries of other widgets survive.
void XQIDESyncManager::saveRequestTimestamp(const base::Value& timestamp, const std::string& appid) const
{
    if (timestamp.is_null() || appid.empty())
        return;
    // Read after the files are in place, because adding or replacing entries in the folder can
    // change its time.
    auto modified = modificationTime(base::FileUtils::joinPath(widgetFolder(), appid));
    base::Value info = readTimestampFile(m_requestTimestampInfoSavePath);
    info[appid] = timestamp;
    info[appid + "_modDate"] = modified.value_or(0);
    size_t slash = m_requestTimestampInfoSavePath.rfind('/');
    (void)base::FileUtils::createDirectory(m_requestTimestampInfoSavePath.substr(0, slash));
    (void)base::FileUtils::writeAtomically(m_requestTimestampInfoSavePath, base::toJSON(info));
}

// Checks and maps each path before the first request goes out, so one refused path stops the
// transfer with nothing fetched. After that each path gets its own task in a fresh session, and
// the results return through FileFetcher to fileFetched or fileFailed.
void XQIDESyncManager::downloadFiles(const std::vector<std::string>& paths)
{
    if (m_isDownloadFiles || paths.empty())
        return;
    // Raised before the paths are checked because fileFailed does nothing while it is false, and a
    // refused path would then show no alert.
    m_isDownloadFiles = true;
    m_finishedCount = 0;
    m_totalCount = paths.size();
    m_currentFile = paths.front();
    showProgress();

    // A completed transfer leaves its session in place, so it is shut down here. The member is
    // emptied before the cancellation, so late results no longer match it.
    if (auto session = std::exchange(m_urlSession, nullptr))
        session->invalidateAndCancel();
    m_fetcher.reset();

    // Both prefixes are built from the first path, so the mapping below applies to the pages of
    // that one widget.
    std::string segment = widgetSegment(paths.front());
    std::string pagesPrefix = "/" + segment + "/pages/";
    std::string compiledPrefix = "/" + segment + "/.bin/";
    struct Request {
        std::string path;
        std::string remote;
        std::string local;
    };
    std::vector<Request> requests;
    for (const auto& path : paths) {
        std::string remote = path;
        std::string local = path;
        // With native file support a page is fetched in its script form:
        // /A6001/pages/main/main.qnt is requested as /A6001/.bin/main/main.js and stored as
        // /A6001/pages/main/main.js. Other files keep one path on both sides.
        if (m_studioSupportNativeFile && path.starts_with(pagesPrefix) && pathExtension(path) == "qnt") {
            remote = replacingExtension(compiledPrefix + path.substr(pagesPrefix.size()), "js");
            local = replacingExtension(path, "js");
        }
        auto localPath = localPathForIDEPath(local);
        if (!localPath) {
            // Outside the widget folder: never requested, and the transfer fails on it.
            base::Log::line("The IDE file " + path + " lies outside the widget folder; the sync stops");
            fileFailed(path);
            return;
        }
        requests.push_back({ path, remote, *localPath });
    }

    auto configuration = net::URLSessionConfiguration::defaultSessionConfiguration();
    // Together with the reload policy set on each request, this keeps an older cached copy from
    // being stored as the changed file.
    configuration.urlCache = nullptr;
    m_fetcher = std::make_shared<FileFetcher>(weak_from_this());
    m_urlSession = net::URLSession::sessionWithConfiguration(configuration, m_fetcher);
    for (const auto& request : requests) {
        // The remote path follows the port number directly, so it has to begin with a slash.
        std::string address
            = "http://" + m_serverIp + ":" + std::to_string(m_httpServerPort) + request.remote;
        net::URLRequest urlRequest(toRequestUrl(address).value_or(address));
        urlRequest.cachePolicy = net::RequestCachePolicy::ReloadIgnoringLocalCacheData;
        urlRequest.timeoutInterval = 3600;
        auto task = m_urlSession->dataTaskWithRequest(std::move(urlRequest));
        // The loop must end here: fileFailed cancels the tasks already started and leaves
        // m_urlSession null.
        if (!task) {
            fileFailed(request.path);
            return;
        }
        m_fetcher->add(task->taskIdentifier(), request.path, request.local);
        task->resume();
    }
}

// The first failure ends the whole transfer. Dropping the flag makes results already posted to the
// main thread do nothing, so a single alert appears. Files stored so far remain, but the new
// timestamp is not saved.
void XQIDESyncManager::fileFailed(const std::string& path)
{
    if (!m_isDownloadFiles)
        return;
    m_isDownloadFiles = false;
    if (auto session = std::exchange(m_urlSession, nullptr))
        session->invalidateAndCancel();
    hideProgress();
    showDownloadFailProgress(path);
}

void XQIDESyncManager::fileFetched(
    const std::string& path, const std::string& localPath, const std::vector<uint8_t>& body)
{
    // Errors while replacing the file are ignored: the file counts as fetched.
    (void)base::FileUtils::removeRecursively(localPath);
    // The file's folder may be new in this sync, so it is created before the write.
    size_t slash = localPath.rfind('/');
    (void)base::FileUtils::createDirectory(localPath.substr(0, slash));
    (void)base::FileUtils::writeAtomically(localPath, std::span<const uint8_t>(body.data(), body.size()));
    if (!m_isDownloadFiles)
        return;
    if (static_cast<uint64_t>(m_finishedCount) != m_totalCount)
        ++m_finishedCount;
    m_currentFile = path;
    showProgress();
    // Files may finish in any order; only the count matters. With two files it goes from 1 to 2,
    // and 2 of 2 completes the transfer. A path listed twice is requested and counted twice, so
    // the total is still reached.
    if (static_cast<uint64_t>(m_finishedCount) == m_totalCount) {
        m_isDownloadFiles = false;
        // Has to come before didDownloadFilesSuccess, which restarts the application.
        saveRequestTimestamp(m_tmpRequestTimestamp, m_currentWidgetId);
        didDownloadFilesSuccess();
    }
}

// Also reached straight from handleFileList for an empty list. The restart comes last, once the
// widget id has been written and the progress view and preview have been told to close.
void XQIDESyncManager::didDownloadFilesSuccess()
{
    if (auto path = XQPathResolver::getPathWithXQSchemeURL("fs://startInfo.txt")) {
        size_t slash = path->rfind('/');
        (void)base::FileUtils::createDirectory(path->substr(0, slash));
        (void)base::FileUtils::writeAtomically(*path, std::string_view(m_currentWidgetId));
    }
    hideProgress();
    closePreview();
    rebootApp()();
}

// Reuses one view for all updates. The message names the first listed path until a file arrives,
// and then the latest one to arrive; the title carries the counts, such as 3/10.
void XQIDESyncManager::showProgress()
{
    if (!m_progressView)
        m_progressView = XQAlertToast::create();
    m_progressView->setTitle(engineLocalizedString("已完成") + "：" + std::to_string(m_finishedCount) + "/"
        + std::to_string(m_totalCount));
    m_progressView->setMessage(engineLocalizedString("正在同步") + "：" + m_currentFile);
    m_progressView->show();
}

void XQIDESyncManager::hideProgress()
{
    if (m_progressView)
        m_progressView->hide();
}

void XQIDESyncManager::showDownloadFailProgress(const std::string& path)
{
    XQAppDelegateServices::showAlert()(engineLocalizedString("同步失败"),
        path + " " + engineLocalizedString("同步失败") + "，"
            + engineLocalizedString("请检查网络设置，重新进行同步"),
        { engineLocalizedString("好") }, nullptr);
}

// Preview -----------------------------------------------------------------------------------------

void XQIDESyncManager::handlePreviewRequest(const base::Value& message)
{
    std::string appid = stringValueForKey(message, "appid", "");
    if (XQAppUtils::isCustomQuilLet()) {
        auto mainWidget = XQWidget::mainWidget();
        if (!mainWidget || mainWidget->widgetId() != appid)
            return;
    }
    // A transfer that succeeds closes the preview and restarts the application, so none is opened
    // meanwhile.
    if (m_isDownloadFiles)
        return;
    std::string path = stringValueForKey(message, "path", "");
    if (path.empty())
        return;
    std::string remote = path;
    bool native = false;
    if (m_studioSupportNativeFile) {
        std::string segment = widgetSegment(path);
        std::string pagesPrefix = "/" + segment + "/pages/";
        std::string extension = pathExtension(path);
        // Here js pages are mapped as well as qnt ones: /A6001/pages/main/main.js and
        // /A6001/pages/main/main.qnt both load /A6001/.bin/main/main.js.
        if (path.starts_with(pagesPrefix) && (extension == "js" || extension == "qnt")) {
            remote = "/" + segment + "/.bin/" + path.substr(pagesPrefix.size());
            if (extension == "qnt")
                remote = replacingExtension(remote, "js");
            native = true;
        }
    }
    showPreview("http://" + m_serverIp + ":" + std::to_string(m_httpServerPort) + remote, native);
}

// Keeps one preview at a time. If one is open, it is dismissed and the method calls itself again
// from the completion, after emptying m_previewContainer, so the second call goes on to present.
void XQIDESyncManager::showPreview(const std::string& url, bool qnt)
{
    base::Log::line("preview:" + url);
    // The completions run later and may outlast the manager, so they hold it weakly.
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    if (m_previewContainer) {
        dismissPreview()(m_previewContainer, [weak, url, qnt] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_previewContainer.reset();
            self->showPreview(url, qnt);
        });
        return;
    }
    auto preview = makePreview()(base::Value { { "url", url }, { "bgColor", "#fff" }, { "ovz", qnt } });
    if (!preview)
        return;
    m_previewContainer = preview;
    preview->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentPreview()(preview, [weak] {
        if (auto self = weak.lock(); self && self->m_floatBox)
            self->m_floatBox->show();
    });
}

void XQIDESyncManager::closePreview()
{
    if (!m_previewContainer)
        return;
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    auto preview = m_previewContainer;
    // The lambda keeps the preview alive until it is dismissed. The member is cleared only if it
    // still holds that preview, since showPreview may have stored a newer one by then.
    dismissPreview()(preview, [weak, preview] {
        if (auto self = weak.lock(); self && self->m_previewContainer == preview)
            self->m_previewContainer.reset();
    });
}

base::HookPoint<std::shared_ptr<ui::ViewController>(const base::Value& attributes)>&
XQIDESyncManager::makePreview()
{
    static base::HookPoint<std::shared_ptr<ui::ViewController>(const base::Value&)> hook(
        "XQIDESyncManager.makePreview",
        [](const base::Value& attributes) -> std::shared_ptr<ui::ViewController> {
            return KIVWidgetContainer::widgetContainerWithAttribute(attributes, XQWidget::currentWidget());
        });
    return hook;
}

base::HookPoint<void(const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done)>&
XQIDESyncManager::presentPreview()
{
    static base::HookPoint<void(const std::shared_ptr<ui::ViewController>&, std::function<void()>)> hook(
        "XQIDESyncManager.presentPreview",
        [](const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done) {
            auto delegate = XQAppDelegate::appDelegate();
            auto window = delegate ? delegate->window() : nullptr;
            auto root = window ? window->rootViewController() : nullptr;
            // With no window or root controller nothing is presented and done is not called.
            if (!root)
                return;
            // Presenting from the topmost controller puts the preview above whatever is already
            // presented.
            auto top = XQViewControllerExtension::xq_topPresentedViewController(*root);
            std::weak_ptr<ui::ViewController> weakPreview = preview;
            // Loading begins only when the presentation has finished. The cast skips it for a
            // controller of another type, which a replaced makePreview may supply.
            top->presentViewController(preview, false, [weakPreview, done = std::move(done)] {
                if (auto container = std::dynamic_pointer_cast<KIVWidgetContainer>(weakPreview.lock()))
                    container->startLoad();
                if (done)
                    done();
            });
        });
    return hook;
}

base::HookPoint<void(const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done)>&
XQIDESyncManager::dismissPreview()
{
    static base::HookPoint<void(const std::shared_ptr<ui::ViewController>&, std::function<void()>)> hook(
        "XQIDESyncManager.dismissPreview",
        [](const std::shared_ptr<ui::ViewController>& preview, std::function<void()> done) {
            preview->dismissViewController(false, std::move(done));
        });
    return hook;
}
