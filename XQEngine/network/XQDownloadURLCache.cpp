/*
 * Keeps HTTP responses on disk, with the body and the headers of one URL in separate files named
 * after a hash of that URL. Storing first checks the status and the caching headers, then builds
 * the paths from the key and passes the bytes to one write routine, which also watches the storage
 * limit. A lookup for a task goes the other way and joins body and headers into a response again.
 * One mutex guards the folder setting, the limit and the running size, and it is not held while a
 * file is written. When the size is unknown or above the limit, the folder is measured again and
 * the entries written longest ago are deleted.
 */
#include "XQEngine/network/XQDownloadURLCache.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Begins with a dot, so cutting a file name at its first "." yields the bare key, which is how
// pruneToLimit() groups files.
constexpr const char* headerFileSuffix = ".cachedheaders";

std::string uppercaseASCII(std::string text)
{
    // The cast to unsigned char matters because std::toupper is undefined for negative values
    // other than EOF, which a signed char holding a non-ASCII byte would give.
    for (auto& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

// The path extension of the URL's path, its query and fragment left out.
std::string pathExtensionOf(std::string_view url)
{
    std::string path;
    if (auto reference = XQURLReference::parse(url)) {
        path = reference->encodedPath();
    } else {
        // Used when the text does not parse as a URL. find() returns npos for a missing mark, so
        // the smaller position is the first mark present, or the whole text when there is neither.
        path = std::string(url.substr(0, std::min(url.find('?'), url.find('#'))));
        if (auto scheme = path.find("://"); scheme != std::string::npos)
            path = path.substr(std::min(path.find('/', scheme + 3), path.size()));
    }
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    std::string_view name(path);
    if (auto slash = name.rfind('/'); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    // Only the last dot counts: "file.tar.gz" gives "gz". A name such as ".profile", whose only
    // dot comes first, has no extension.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

// Scans all keys because header names are case-insensitive while the dictionary's keys are not.
// The pointer refers into the given headers, so it must not be kept once they change or go away.
const base::Value* headerNamed(const base::Value& headers, std::string_view name)
{
    if (!headers.is_object())
        return nullptr;
    for (const auto& [key, value] : headers.items()) {
        if (caseInsensitiveEquals(key, name))
            return &value;
    }
    return nullptr;
}

// A missing header reads as empty text, which equals none of the directives tested here, so
// callers need no separate check.
std::string headerText(const base::Value& headers, std::string_view name)
{
    const base::Value* value = headerNamed(headers, name);
    return value ? XQValueConversion::description(*value) : std::string();
}

// Whether a Cache-Control value holds the directive, among others or alone.
bool hasDirective(std::string_view cacheControl, std::string_view directive)
{
    // For "max-age=60, No-Store" the first part ends at 10 and is cut at "=" to "max-age"; the
    // second runs from 11 to 20 and matches "no-store" after trimming. Taking the smaller of
    // find() and size() keeps npos out of the sum below, so the loop ends after the last part.
    for (size_t start = 0; start <= cacheControl.size();) {
        size_t end = std::min(cacheControl.find(',', start), cacheControl.size());
        std::string part = stringByTrimmingWhitespaceAndNewlines(cacheControl.substr(start, end - start));
        if (auto equals = part.find('='); equals != std::string::npos)
            part = stringByTrimmingWhitespaceAndNewlines(part.substr(0, equals));
        if (caseInsensitiveEquals(part, directive))
            return true;
        start = end + 1;
    }
    return false;
}

base::Value dictionaryOf(const net::HTTPHeaderFields& fields)
{
    base::Value headers = base::Value::object();
    for (const auto& [name, value] : fields.fields()) {
        // Repeated fields read as one, their values joined as HTTP allows.
        if (auto* existing = headerNamed(headers, name))
            headers[name] = existing->get<std::string>() + ", " + value;
        else
            headers[name] = value;
    }
    return headers;
}

bool isStorableStatus(int64_t status)
{
    // Any other status, such as 206 or 404, is refused, and storeResponse() then writes no headers
    // for it.
    switch (status) {
    case 200:
    case 201:
    case 301:
    case 302:
    case 303:
    case 307:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<XQDownloadURLCache> XQDownloadURLCache::sharedDownloadURLCache()
{
    static std::shared_ptr<XQDownloadURLCache> shared = std::make_shared<XQDownloadURLCache>();
    return shared;
}

XQDownloadURLCache::XQDownloadURLCache() = default;

std::optional<std::string> XQDownloadURLCache::keyForURL(std::string_view url)
{
    if (url.empty())
        return std::nullopt;
    if (url.back() == '/')
        url.remove_suffix(1);
    return uppercaseASCII(XQSecurityUtils::md5Value(url));
}

bool XQDownloadURLCache::forbidsStoring(const base::Value& headers)
{
    return hasDirective(headerText(headers, "Cache-Control"), "no-store");
}

bool XQDownloadURLCache::serverAllowsResponseCaching(const base::Value& headers)
{
    // "no-cache" counts here only as the whole value, whereas forbidsStoring() finds "no-store"
    // among other directives too.
    std::string cacheControl = lowercaseString(headerText(headers, "Cache-Control"));
    if (cacheControl == "no-cache" || forbidsStoring(headers))
        return false;
    if (lowercaseString(headerText(headers, "Pragma")) == "no-cache")
        return false;
    return true;
}

const std::vector<std::string>& XQDownloadURLCache::fileExtensionsToHandleAsHTML()
{
    static const std::vector<std::string> extensions
        = { "asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi" };
    return extensions;
}

std::string XQDownloadURLCache::storagePath() const
{
    std::lock_guard lock(m_mutex);
    if (m_storagePath)
        return *m_storagePath;
    return XQPathResolver::joinPathComponent(
        XQPathResolver::appLibraryCachesPath(), "Tessaryn/Cache/FetchwellCache/PermanentStore");
}

void XQDownloadURLCache::setStoragePath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_storagePath = std::move(path);
    // The running size belonged to the previous folder. Clearing it makes the next write measure
    // the new one; files already stored are not moved.
    m_knownSize.reset();
}

std::optional<std::string> XQDownloadURLCache::pathToStoreCachedResponseDataForURL(std::string_view url) const
{
    auto key = keyForURL(url);
    if (!key)
        return std::nullopt;
    std::string extension = pathExtensionOf(url);
    // Server-side page extensions and missing ones are stored as "html": "/index.php" becomes the
    // key plus ".html". The comparison ignores case, but a kept extension retains its own, so
    // "/logo.PNG" ends in ".PNG".
    const auto& asHTML = fileExtensionsToHandleAsHTML();
    if (extension.empty()
        || std::find(asHTML.begin(), asHTML.end(), lowercaseString(extension)) != asHTML.end())
        extension = "html";
    return XQPathResolver::joinPathComponent(storagePath(), *key + "." + extension);
}

std::optional<std::string> XQDownloadURLCache::pathToStoreCachedHeadersForURL(std::string_view url) const
{
    auto key = keyForURL(url);
    if (!key)
        return std::nullopt;
    return XQPathResolver::joinPathComponent(headerStoragePath(), *key + headerFileSuffix);
}

bool XQDownloadURLCache::cachedResponseDataExistsForURL(std::string_view url) const
{
    auto path = pathToStoreCachedResponseDataForURL(url);
    return path && base::FileUtils::isFile(*path);
}

std::optional<std::vector<uint8_t>> XQDownloadURLCache::cachedResponseDataForURL(std::string_view url) const
{
    auto path = pathToStoreCachedResponseDataForURL(url);
    if (!path)
        return std::nullopt;
    return base::FileUtils::readBytes(*path);
}

std::optional<base::Value> XQDownloadURLCache::cachedResponseHeadersForURL(std::string_view url) const
{
    auto path = pathToStoreCachedHeadersForURL(url);
    if (!path)
        return std::nullopt;
    auto text = base::FileUtils::readText(*path);
    if (!text)
        return std::nullopt;
    // Text that does not parse, or parses to something other than an object, counts as no stored
    // headers.
    auto headers = parseJSONContainer(*text);
    if (!headers || !headers->is_object())
        return std::nullopt;
    return headers;
}

bool XQDownloadURLCache::writeFile(const std::string& path, std::span<const uint8_t> bytes)
{
    auto folder = fs::path(path).parent_path().string();
    if (!base::FileUtils::createDirectory(folder))
        return false;
    if (!base::FileUtils::writeAtomically(path, bytes))
        return false;
    bool overLimit;
    {
        std::lock_guard lock(m_mutex);
        // Adds the full size even when the path replaces an older file, so the figure can run
        // high; pruneToLimit() counts from disk before it deletes anything. With a limit of 100
        // and a known size of 90, writing 20 gives 110 and triggers a prune. An unknown size
        // triggers one as well, which sets the figure.
        if (m_knownSize)
            *m_knownSize += bytes.size();
        overLimit = !m_knownSize || *m_knownSize > m_storageLimit;
    }
    // Called after the block above has released the mutex, because pruneToLimit() locks it itself.
    if (overLimit)
        pruneToLimit();
    return true;
}

void XQDownloadURLCache::storeResponse(const net::HTTPURLResponse& response, net::DataTask& task)
{
    if (!isStorableStatus(response.statusCode))
        return;
    base::Value headers = dictionaryOf(response.headers);
    if (!serverAllowsResponseCaching(headers))
        return;
    // The status code is not a header field, so it is kept under a name of its own for
    // cachedResponseForDataTask() to read back.
    headers[statusCodeHeader] = std::to_string(response.statusCode);
    auto path = pathToStoreCachedHeadersForURL(task.currentRequest().url);
    auto json = xq_JSONString(headers);
    if (!path || !json)
        return;
    writeFile(*path, std::span(reinterpret_cast<const uint8_t*>(json->data()), json->size()));
}

void XQDownloadURLCache::storeCachedResponse(
    const net::CachedURLResponse& cachedResponse, net::DataTask& task)
{
    storeResponse(cachedResponse.response, task);
    // A task with a destination path has its body read from that file on lookup, so only the
    // headers are stored here.
    if (!task.xq_downloadDestinationPath().empty())
        return;
    // A body the server forbade to store is not written, whatever the session proposes.
    if (forbidsStoring(dictionaryOf(cachedResponse.response.headers)))
        return;
    if (auto path = pathToStoreCachedResponseDataForURL(task.currentRequest().url))
        writeFile(*path, cachedResponse.data);
}

std::optional<net::CachedURLResponse> XQDownloadURLCache::cachedResponseForDataTask(net::DataTask& task)
{
    std::string url = task.currentRequest().url;
    std::optional<std::vector<uint8_t>> data;
    // Mirrors storeCachedResponse(): the body comes from the task's destination file if it names
    // one, otherwise from the cache folder.
    if (auto destination = task.xq_downloadDestinationPath(); !destination.empty())
        data = base::FileUtils::readBytes(destination);
    else
        data = cachedResponseDataForURL(url);
    if (!data)
        return std::nullopt;
    // Both halves are needed. A body without stored headers is treated as a miss, since the status
    // code could not be rebuilt.
    auto headers = cachedResponseHeadersForURL(url);
    if (!headers)
        return std::nullopt;
    net::CachedURLResponse cached;
    cached.response.url = url;
    for (const auto& [name, value] : headers->items()) {
        std::string text
            = value.is_string() ? value.get<std::string>() : XQValueConversion::description(value);
        cached.response.headers.add(name, text);
    }
    cached.response.statusCode = XQValueConversion::integerFromString(headerText(*headers, statusCodeHeader));
    // Without a stored Content-Length the expected length keeps its default; it is not derived
    // from the body's size.
    if (auto length = cached.response.headers.value("Content-Length"))
        cached.response.expectedContentLength = XQValueConversion::integerFromString(*length);
    cached.data = std::move(*data);
    return cached;
}

// Leaves the files in place; entries go through removeAllCachedResponses() or pruneToLimit().
void XQDownloadURLCache::removeCachedResponseForDataTask(net::DataTask&)
{
}

void XQDownloadURLCache::removeAllCachedResponses()
{
    // Read before the lock is taken, because storagePath() locks the same mutex.
    std::string folder = storagePath();
    std::error_code error;
    std::lock_guard lock(m_mutex);
    // A folder that cannot be opened sets the error code and gives an empty range, so nothing is
    // removed. Subfolders are skipped, as they are not regular files.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        std::string name = item.path().filename().string();
        if (name.empty() || name.front() == '.' || !item.is_regular_file(error))
            continue; // temporary files of writes in progress
        fs::remove(item.path(), error);
    }
    m_knownSize.reset();
}

void XQDownloadURLCache::adapt()
{
    base::FileUtils::createDirectory(headerStoragePath());
}

uint64_t XQDownloadURLCache::storageLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_storageLimit;
}

void XQDownloadURLCache::setStorageLimit(uint64_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_storageLimit = bytes;
    }
    // Applies a lowered limit at once instead of at the next write. The inner scope has ended by
    // now, since pruning takes the same mutex.
    pruneToLimit();
}

// Measures the folder and, if it is above the limit, deletes whole entries, so that the files
// sharing a key go together.
void XQDownloadURLCache::pruneToLimit()
{
    std::string folder = storagePath();
    struct Entry {
        uint64_t size = 0;
        fs::file_time_type lastWrite = fs::file_time_type::min();
        std::vector<fs::path> files;
    };
    // The files of one URL share the key before their first ".".
    std::map<std::string, Entry> entries;
    uint64_t total = 0;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        std::string name = item.path().filename().string();
        if (name.empty() || name.front() == '.' || !item.is_regular_file(error))
            continue; // temporary files of writes in progress
        uint64_t size = item.file_size(error);
        if (error)
            continue;
        auto& entry = entries[name.substr(0, name.find('.'))];
        entry.size += size;
        // An entry is as recent as its newest file. If the time cannot be read, the call returns
        // the minimum time, which leaves the value unchanged.
        entry.lastWrite = std::max(entry.lastWrite, item.last_write_time(error));
        entry.files.push_back(item.path());
        total += size;
    }
    std::lock_guard lock(m_mutex);
    if (total > m_storageLimit) {
        std::vector<Entry*> oldestFirst;
        for (auto& [key, entry] : entries)
            oldestFirst.push_back(&entry);
        std::sort(oldestFirst.begin(), oldestFirst.end(),
            [](const Entry* a, const Entry* b) { return a->lastWrite < b->lastWrite; });
        // With a limit of 100 and entries of 40, 50 and 30 from oldest to newest, the total of 120
        // falls to 80 after the first, and the other two stay.
        for (Entry* entry : oldestFirst) {
            if (total <= m_storageLimit)
                break;
            for (const auto& file : entry->files)
                fs::remove(file, error);
            total -= entry->size;
        }
    }
    // Replaces the running estimate with the measured total, less what was pruned, and writeFile()
    // adds to it from here.
    m_knownSize = total;
}
