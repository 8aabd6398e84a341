/*
 * Carries one download job through Waiting, Downloading, Paused, Finished and Failed, and can
 * write the job to a dictionary and restore it. After its checks, start creates a new transfer
 * whose callbacks lead to headersReceived, bytesReceived, finished and failed; these update the
 * state and most of the fields and report through didDownloadStateChanged. A change of connection
 * type resumes or pauses the job according to its network types. Jobs share one JSON file of
 * totals by request URL, written when headers arrive and read by the next start for its space
 * check.
 */
#include "XQEngine/network/XQDownloadCore.h"

#include "XQEngine/Libs/XQZipArchive.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Sandbox.h"


#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Only 0 and 2 have a meaning of their own; any other number, including one out of range, becomes
// Yes.
XQURLEncodeOption encodeOptionOf(int64_t option)
{
    if (option == 0)
        return XQURLEncodeOption::Absent;
    return option == 2 ? XQURLEncodeOption::No : XQURLEncodeOption::Yes;
}

// The value of the header field, its name in any letter case.
std::optional<std::string> headerValue(const base::Value& header, const std::string& name)
{
    if (!header.is_object())
        return std::nullopt;
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter name. A matching field whose value is not text is passed over and the search goes
    // on.
    for (const auto& [key, value] : header.items()) {
        if (key.size() == name.size()
            && std::equal(key.begin(), key.end(), name.begin(),
                [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })
            && value.is_string())
            return value.get<std::string>();
    }
    return std::nullopt;
}

// "/d/a.zip" gives "a.zip"; a path that ends in a slash gives empty text.
std::string lastPathComponent(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

// The observer is added here and not in the constructor, because a weak pointer can be had only
// once a shared_ptr owns the object. The block holds the job weakly, so the registration does not
// keep it alive. The connection type is read at delivery, so the job acts on the type current at
// that moment.
std::shared_ptr<XQDownloadCore> XQDownloadCore::init()
{
    auto download = std::make_shared<XQDownloadCore>(PrivateTag {});
    std::weak_ptr<XQDownloadCore> weak = download;
    base::NotificationCenter::defaultCenter().addObserver(
        download.get(), XQNetworkManager::typeChangedNotification,
        [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->connectionTypeChanged(XQNetworkManager::shareManager().connectionType());
        },
        nullptr, base::NotificationCenter::Delivery::Main);
    return download;
}

XQDownloadCore::XQDownloadCore(PrivateTag)
{
}

// The delegate and the block go first, so nothing that happens while the transfer is cancelled can
// report a half-destroyed job. The observers are removed under the same pointer that init
// registered.
XQDownloadCore::~XQDownloadCore()
{
    m_delegate.reset();
    m_stateChangedBlock = nullptr;
    base::NotificationCenter::defaultCenter().removeObservers(this);
    dropTransfer();
}

// Gives 0 when the free space cannot be determined; start takes 0 as unknown and skips its check.
uint64_t XQDownloadCore::freeDiskSpace()
{
    return base::FileUtils::availableBytes(base::Sandbox::current().rootPath()).value_or(0);
}

// Properties ----------------------------------------------------------------------------------------

base::Value XQDownloadCore::propertys() const
{
    // Unset texts and lengths of 0 leave no key, and downloadWithPropertys then falls back to an
    // unset field or to 0. The state and the three switches are written in every case.
    base::Value dict = base::Value::object();
    auto putText = [&](const char* key, const std::optional<std::string>& text) {
        if (text)
            dict[key] = *text;
    };
    putText("downloadId", m_downloadId);
    dict["state"] = m_state;
    putText("requestUrl", m_requestUrl);
    putText("savePath", m_savePath);
    putText("fileName", m_fileName);
    putText("mimeType", m_mimeType);
    if (m_fileTotalLength > 0)
        dict["fileTotalLength"] = m_fileTotalLength;
    if (m_receivedLength > 0)
        dict["receivedLength"] = m_receivedLength;
    dict["useCache"] = m_useCache;
    dict["allowResume"] = m_allowResume;
    dict["uncompress"] = m_uncompress;
    if (m_networkTypes) {
        // Lower case is the form that networkTypesPermit searches for.
        std::string lower = *m_networkTypes;
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        dict["networkTypes"] = lower;
    }
    if (m_headers.is_object())
        dict["headers"] = m_headers;
    putText("errorMsg", m_errorMsg);
    putText("iconPath", m_iconPath);
    putText("uncompressPath", m_uncompressPath);
    if (!m_userInfo.is_null())
        dict["userInfo"] = m_userInfo;
    return dict;
}

// Restores the fields without starting a transfer, whatever the stored state. The job comes from
// init, so it already follows connection changes. Anything but a dictionary gives a job with its
// default values.
std::shared_ptr<XQDownloadCore> XQDownloadCore::downloadWithPropertys(const base::Value& propertys)
{
    auto download = init();
    if (!propertys.is_object())
        return download;
    auto text = [&](const char* key) { return stringValueForKey(propertys, key); };
    // A missing path stays unset instead of becoming empty text, because start and savePath()
    // treat an unset path as one the transfer still has to supply.
    auto path = [&](const char* key) -> std::optional<std::string> {
        auto value = text(key);
        return value ? std::optional<std::string>(validUrl(*value)) : std::nullopt;
    };
    download->m_downloadId = text("downloadId");
    download->m_state = integerValueForKey(propertys, "state", Waiting);
    download->m_requestUrl = text("requestUrl");
    download->m_savePath = path("savePath");
    download->m_fileName = text("fileName");
    download->m_mimeType = text("mimeType");
    download->m_fileTotalLength = integerValueForKey(propertys, "fileTotalLength", 0);
    download->m_receivedLength = integerValueForKey(propertys, "receivedLength", 0);
    download->m_useCache = boolValueForKey(propertys, "useCache", false);
    download->m_allowResume = boolValueForKey(propertys, "allowResume", false);
    download->m_uncompress = boolValueForKey(propertys, "uncompress", false);
    download->m_networkTypes = text("networkTypes");
    if (const base::Value* headers = objectForKey(propertys, "headers"); headers && headers->is_object())
        download->m_headers = *headers;
    download->m_iconPath = path("iconPath");
    download->m_uncompressPath = path("uncompressPath");
    if (const base::Value* info = objectForKey(propertys, "userInfo"))
        download->m_userInfo = *info;
    return download;
}

// The totals file ------------------------------------------------------------------------------------

std::string XQDownloadCore::downloadInfoPath()
{
    return XQPathResolver::filePathInLibrary("Tessaryn/SaveFile/XQDownloadInfo");
}

// A file that is missing, is not JSON or holds something other than a dictionary counts the same:
// no totals.
std::optional<base::Value> XQDownloadCore::readDownloadInfo()
{
    auto text = base::FileUtils::readText(downloadInfoPath());
    if (!text)
        return std::nullopt;
    auto info = parseJSONContainer(*text);
    if (!info || !info->is_object())
        return std::nullopt;
    return info;
}

void XQDownloadCore::writeDownloadInfo(const base::Value& info)
{
    // A failed write is not reported: the totals only serve the next start's space check.
    std::string path = downloadInfoPath();
    // The folder must exist before the file can be written. The atomic write means a reader finds
    // either the old totals or the new ones, not a partly written file.
    if (!base::FileUtils::createDirectory(std::filesystem::path(path).parent_path().string()))
        return;
    if (auto text = xq_JSONData(info))
        base::FileUtils::writeAtomically(path, *text);
}

// Network types -----------------------------------------------------------------------------------

bool XQDownloadCore::networkTypesPermit(
    const std::optional<std::string>& networkTypes, uint64_t connectionType)
{
    // A job without network types may use any connection, at its start as at a change.
    if (!networkTypes)
        return true;
    // The types are searched as plain text, so "wifi,mobile" permits both. Every connection type
    // other than WiFi is checked against "mobile"; a job with only "wifi" is therefore refused on
    // all of them.
    const std::string& types = *networkTypes;
    if (types.find("all") != std::string::npos)
        return true;
    if (connectionType == XQNetworkManager::WiFi)
        return types.find("wifi") != std::string::npos;
    return types.find("mobile") != std::string::npos;
}

void XQDownloadCore::connectionTypeChanged(uint64_t connectionType)
{
    if (networkTypesPermit(m_networkTypes, connectionType)) {
        // Waiting is included because start returns without a transfer when the network is not
        // permitted; this is where such a job gets going. A job that is Downloading or Finished is
        // left alone.
        if (m_state == Waiting || m_state == Paused || m_state == Failed)
            resume();
    } else
        pause();
}

// Life cycle ---------------------------------------------------------------------------------------

const std::optional<std::string>& XQDownloadCore::savePath()
{
    // The path is taken from the transfer once and then kept. start hands it to each later
    // transfer, so a restarted job goes on with the same file.
    if (!m_savePath && m_downloadTask)
        m_savePath = m_downloadTask->savePath();
    return m_savePath;
}

void XQDownloadCore::didDownloadStateChanged()
{
    // Holds back progress reports unless they are wanted; the other states always get through. The
    // block is used only when no delegate is alive.
    if (m_state == Downloading && !m_shouldReport)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->didDownloadStateChanged(*this);
    else if (m_stateChangedBlock)
        m_stateChangedBlock(*this);
}

// The member is cleared before the cancel, so a callback that fires during the cancel no longer
// finds its transfer current and is ignored.
void XQDownloadCore::dropTransfer()
{
    if (auto task = std::exchange(m_downloadTask, nullptr))
        task->cancel();
}

// Makes its checks before it touches any transfer. Too little space ends in Failed with a report,
// while a network that is not permitted returns silently with the state unchanged.
void XQDownloadCore::start()
{
    std::string url = m_requestUrl.value_or("");
    // With a readable totals file the total becomes what it holds for this URL, or 0 if it has no
    // entry. Without such a file the job's earlier total stays.
    if (auto info = readDownloadInfo())
        m_fileTotalLength = integerValueForKey(*info, url, 0);
    uint64_t space = freeDiskSpace();
    // The file must be smaller than the free space: a total of 500 with 500 bytes free is refused.
    // The test for a negative total has to precede the cast, which would turn -1 into a huge
    // number and refuse the job.
    if (space >= 1 && m_fileTotalLength >= 0 && static_cast<uint64_t>(m_fileTotalLength) >= space) {
        m_state = Failed;
        m_errorMsg = noSpaceError;
        didDownloadStateChanged();
        return;
    }
    if (m_networkTypes
        && !networkTypesPermit(m_networkTypes, XQNetworkManager::shareManager().connectionType()))
        return;
    // The old transfer goes before the new one is made, so the job owns at most one. With bytes
    // already received the job shows Downloading at once; otherwise it waits for the first
    // headers.
    dropTransfer();
    m_state = m_receivedLength > 0 ? Downloading : Waiting;

    auto address = toRequestUrlWithEncodeOption(url, encodeOptionOf(m_urlEncodeOption));
    if (!address) {
        // No address to fetch: the transfer fails at once.
        failed();
        return;
    }
    auto request = XQURLRequest::requestWithURL(*address);
    request->setUseCache(m_useCache);
    request->setCachePolicy(m_policy);
    if (m_headers.is_object() && !m_headers.empty())
        request->setHeader(m_headers);

    auto task = XQURLDownloadTask::taskWithRequest(request);
    m_downloadTask = task;
    task->setAllowResume(m_allowResume);
    if (m_savePath)
        task->setSavePath(*m_savePath);
    // Called for its effect: if the job had no path, it takes over the one the new transfer chose.
    savePath();

    // Each block acts only while its transfer is the job's current one.
    std::weak_ptr<XQDownloadCore> weak = weak_from_this();
    // This pointer is only compared, not followed. A shared pointer here would sit in blocks that
    // the task itself stores and would keep the task alive.
    const XQURLDownloadTask* current = task.get();
    auto isCurrent = [weak, current]() -> std::shared_ptr<XQDownloadCore> {
        auto self = weak.lock();
        return self && self->m_downloadTask.get() == current ? self : nullptr;
    };
    task->setCompletionBlock([isCurrent](const std::shared_ptr<XQURLResponse>&) {
        if (auto self = isCurrent())
            self->finished(*self->m_downloadTask);
    });
    task->setFailedBlock([isCurrent](const net::URLError&) {
        if (auto self = isCurrent())
            self->failed();
    });
    task->setBytesReceivedBlock([isCurrent](int64_t length, int64_t) {
        if (auto self = isCurrent())
            self->bytesReceived(length);
    });
    task->setHeadersReceivedBlock([isCurrent](const base::Value& header) {
        if (auto self = isCurrent())
            self->headersReceived(*self->m_downloadTask, header);
    });
    // Started only after all four callbacks are set, so that no early event is lost.
    task->start();
    didDownloadStateChanged();
}

// Ends the transfer and leaves a Finished or Failed state as it is, without a report. Any other
// state becomes Paused and is reported.
void XQDownloadCore::remove()
{
    dropTransfer();
    if (m_state != Finished && m_state != Failed) {
        m_state = Paused;
        didDownloadStateChanged();
    }
}

// Looks through the parts between semicolons for the first non-empty file name. In attachment;
// filename="a.zip" only the second part has both "filename" and "=". If the names found are all
// empty the result is empty text; if there are none it is nothing.
std::optional<std::string> XQDownloadCore::fileNameFromContentDisposition(const std::string& header)
{
    std::optional<std::string> name;
    size_t start = 0;
    for (;;) {
        size_t end = header.find(';', start);
        std::string part = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = part.find('=');
        if (part.find("filename") != std::string::npos && equals != std::string::npos) {
            std::string value = escapeURI(part.substr(equals + 1));
            if (!value.empty() && value.front() == '"')
                value.erase(0, 1);
            // Only a quote at the very end is removed, and only if no other quote comes before it,
            // so quotes inside a name stay.
            if (size_t quote = value.find('"'); quote != std::string::npos && quote + 1 == value.size())
                value.pop_back();
            if (!value.empty())
                return value;
            if (!name)
                name = value;
        }
        if (end == std::string::npos)
            return name;
        start = end + 1;
    }
}

// Needs the transfer to have its response already, since the status is read from it without a
// check.
void XQDownloadCore::headersReceived(XQURLDownloadTask& transfer, const base::Value& header)
{
    if (m_state == Finished)
        return;
    m_state = Downloading;
    // An unannounced length does not overwrite a total known from before.
    if (int64_t expected = transfer.countOfBytesExpectedToReceive(); expected > 0)
        m_fileTotalLength = expected;
    // Sets the count that bytesReceived adds to from here on.
    m_receivedLength = transfer.countOfBytesReceived();

    int64_t status = transfer.response()->statusCode();
    // The headers of a redirect do not describe the file, so its type, its name and the stored
    // totals are not taken from them.
    if (status == 301 || status == 302 || status == 303 || status == 307)
        return;
    if (status == 404) {
        m_errorMsg = notFoundError;
        // Failed must be set before remove(), which would otherwise change the state to Paused and
        // report that first. remove() also gives up the job's hold on the transfer, so the
        // reference is not used after it.
        m_state = Failed;
        remove();
        didDownloadStateChanged();
        return;
    }
    if (m_fileTotalLength > 0 && m_shouldSaveDownloadInfo && m_requestUrl) {
        // The whole dictionary is read, changed in one entry and written back, which keeps the
        // totals of other URLs.
        base::Value info = readDownloadInfo().value_or(base::Value::object());
        info[*m_requestUrl] = m_fileTotalLength;
        writeDownloadInfo(info);
    }
    if (!m_mimeType)
        m_mimeType = headerValue(header, "Content-Type");
    // A name that was set or restored earlier wins. Otherwise it comes from the header, and
    // failing that from the last part of the save path.
    if (!m_fileName) {
        auto disposition = headerValue(header, "Content-Disposition");
        m_fileName = disposition ? fileNameFromContentDisposition(*disposition) : std::nullopt;
        if (!m_fileName)
            m_fileName = lastPathComponent(transfer.savePath());
    }
}

void XQDownloadCore::bytesReceived(int64_t length)
{
    if (m_state == Finished)
        return;
    m_state = Downloading;
    // Keeps the count from passing the total: 900 received plus 200 new bytes of 1000 gives 1000.
    m_receivedLength = std::min(m_receivedLength + length, m_fileTotalLength);
    didDownloadStateChanged();
}

// Reports once, after any unpacking, so a listener that sees Finished can already read the file
// name and the unpacked folder.
void XQDownloadCore::finished(XQURLDownloadTask& task)
{
    m_state = Finished;
    if (int64_t expected = task.countOfBytesExpectedToReceive(); expected > 0)
        m_fileTotalLength = expected;
    std::string saved = task.savePath();
    if (!m_fileName)
        m_fileName = lastPathComponent(saved);
    if (m_uncompress) {
        // The folder lies beside the archive and has its name without the last extension:
        // "/d/a.zip" unpacks into "/d/a".
        std::string folder
            = (std::filesystem::path(saved).parent_path() / std::filesystem::path(saved).stem()).string();
        // If unpacking fails the job is still Finished, and m_uncompressPath is left as it was.
        if (XQZipArchive::unzipFile(saved, std::nullopt, folder, nullptr))
            m_uncompressPath = folder;
    }
    didDownloadStateChanged();
}

// Gives every transfer error the same message, and start also ends here when it gets no address. A
// later change to a permitted connection resumes a job in this state.
void XQDownloadCore::failed()
{
    m_errorMsg = transferFailedError;
    m_state = Failed;
    didDownloadStateChanged();
}
