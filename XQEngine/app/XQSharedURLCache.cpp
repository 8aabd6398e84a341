/*
 * Caches the responses to GET requests in two stores, memory and disk, each limited in bytes and
 * each dropping its least recently used entries first. Storing writes to both; a lookup tries
 * memory, then disk, and brings a disk hit back into memory. The disk store holds only addresses
 * and sizes in memory, rebuilt from the files at construction. One mutex guards both stores: the
 * public methods take it, while keep, forget and touch expect it to be held.
 */
#include "XQEngine/app/XQSharedURLCache.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Sandbox.h"
#include "platform/base/Value.h"

#include <algorithm>
#include <string_view>

namespace {

// Marks the files that belong to the cache; readDisk leaves files with other endings alone.
constexpr std::string_view entryExtension = ".response";

std::shared_ptr<XQSharedURLCache>& sharedSlot()
{
    // Allocated and never freed, as is the mutex below, so both stay usable for code that still
    // runs while the process's static objects are destroyed.
    static auto* slot = new std::shared_ptr<XQSharedURLCache>;
    return *slot;
}

std::mutex& sharedMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Only what a GET answers is kept, under its address.
std::optional<std::string> keyOf(net::DataTask& task)
{
    net::URLRequest request = task.currentRequest();
    // An empty method counts as GET. Any other method gives no key, and callers then leave the
    // cache untouched.
    if (!request.httpMethod.empty() && request.httpMethod != "GET")
        return std::nullopt;
    return request.url;
}

uint64_t sizeOf(const net::CachedURLResponse& cached)
{
    // Counts body, address and header text, not the containers' overhead: a body of 1000 bytes, an
    // address of 30 and one field of 12 + 9 make 1051.
    uint64_t size = cached.data.size() + cached.response.url.size();
    for (const auto& [name, value] : cached.response.headers.fields())
        size += name.size() + value.size();
    return size;
}

// A file of the disk store: one line of JSON (address, status, header fields), then the body.
std::vector<uint8_t> encodeEntry(const net::CachedURLResponse& cached)
{
    // Pairs in a list, not an object, so that repeated header names and their order survive.
    base::Value headers = base::Value::array();
    for (const auto& [name, value] : cached.response.headers.fields())
        headers.push_back(base::Value::array({ name, value }));
    base::Value head { { "url", cached.response.url }, { "statusCode", cached.response.statusCode },
        { "headers", std::move(headers) } };
    // JSON escapes line breaks inside strings, so the first newline in the file ends the head and
    // the body may hold any bytes. This needs toJSON to write a single line.
    std::string line = base::toJSON(head) + "\n";
    std::vector<uint8_t> bytes(line.begin(), line.end());
    bytes.insert(bytes.end(), cached.data.begin(), cached.data.end());
    return bytes;
}

std::optional<net::CachedURLResponse> decodeEntry(const std::vector<uint8_t>& bytes)
{
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
    if (end == bytes.end())
        return std::nullopt;
    base::Value head = base::parseJSON(std::string(bytes.begin(), end));
    // Checks each type before the values are read; a file cut short or altered counts as no entry.
    if (!head.is_object() || !head.contains("url") || !head["url"].is_string() || !head.contains("statusCode")
        || !head["statusCode"].is_number_integer() || !head.contains("headers")
        || !head["headers"].is_array())
        return std::nullopt;
    net::CachedURLResponse cached;
    cached.response.url = head["url"].get<std::string>();
    cached.response.statusCode = head["statusCode"].get<int64_t>();
    for (const auto& field : head["headers"]) {
        // A malformed header field is skipped without giving up the entry.
        if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
            cached.response.headers.add(field[0].get<std::string>(), field[1].get<std::string>());
    }
    cached.data.assign(end + 1, bytes.end());
    // Not stored in the file but taken from the body's actual length.
    cached.response.expectedContentLength = static_cast<int64_t>(cached.data.size());
    return cached;
}

} // namespace

std::shared_ptr<XQSharedURLCache> XQSharedURLCache::sharedURLCache()
{
    // Returns a copy of the pointer made under the lock, so a caller's cache stays alive even if
    // another one is set meanwhile.
    std::lock_guard lock(sharedMutex());
    return sharedSlot();
}

void XQSharedURLCache::setSharedURLCache(std::shared_ptr<XQSharedURLCache> cache)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(cache);
}

std::string XQSharedURLCache::defaultDiskPath()
{
    std::string identifier = base::Bundle::main().bundleIdentifier();
    return base::FileUtils::joinPath(
        base::Sandbox::current().cachesPath(), identifier.empty() ? std::string("URLCache") : identifier);
}

XQSharedURLCache::XQSharedURLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string diskPath)
    : m_memoryCapacity(memoryCapacity)
    , m_diskCapacity(diskCapacity)
    , m_diskPath(std::move(diskPath))
{
    (void)base::FileUtils::createDirectory(m_diskPath);
    readDisk();
}

uint64_t XQSharedURLCache::currentMemoryUsage() const
{
    std::lock_guard lock(m_mutex);
    return m_memory.usage;
}

uint64_t XQSharedURLCache::currentDiskUsage() const
{
    std::lock_guard lock(m_mutex);
    return m_disk.usage;
}

std::string XQSharedURLCache::fileFor(const std::string& key) const
{
    return base::FileUtils::joinPath(
        m_diskPath, XQSecurityUtils::md5Value(key) + std::string(entryExtension));
}

// Rebuilds the disk index from the files. Their order of use is not recorded, so after a start the
// listing order stands in for it.
void XQSharedURLCache::readDisk()
{
    auto names = base::FileUtils::listDirectory(m_diskPath);
    if (!names)
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& name : *names) {
        if (!name.ends_with(entryExtension))
            continue;
        std::string path = base::FileUtils::joinPath(m_diskPath, name);
        auto bytes = base::FileUtils::readBytes(path);
        auto cached = bytes ? decodeEntry(*bytes) : std::nullopt;
        // The key comes from the address inside the file, and later lookups derive the file name
        // from that key. A file whose name does not match could not be found again, so it is
        // deleted like an unreadable one.
        if (!cached || fileFor(cached->response.url) != path) {
            (void)base::FileUtils::removeRecursively(path);
            continue;
        }
        keep(m_disk, m_diskCapacity, cached->response.url, nullptr, bytes->size(), true);
    }
}

void XQSharedURLCache::touch(Store& store, Entry& entry)
{
    // Moves the key to the recent end of the list. Splicing keeps the iterator stored in the entry
    // valid.
    store.uses.splice(store.uses.end(), store.uses, entry.use);
}

void XQSharedURLCache::forget(Store& store, const std::string& givenKey, bool onDisk)
{
    // A copy: the key given may be the use list's own, which goes below.
    const std::string key = givenKey;
    auto found = store.entries.find(key);
    if (found == store.entries.end())
        return;
    // The size and the list position are read from the entry, so the entry itself goes last.
    store.usage -= found->second.size;
    store.uses.erase(found->second.use);
    store.entries.erase(found);
    if (onDisk)
        (void)base::FileUtils::removeRecursively(fileFor(key));
}

void XQSharedURLCache::keep(Store& store, uint64_t capacity, const std::string& key,
    std::shared_ptr<const net::CachedURLResponse> response, uint64_t size, bool onDisk)
{
    // Drops the earlier entry so its size is not counted twice, but not its file: for the disk
    // store the new file already lies under the same name.
    forget(store, key, false);
    // A single large response may not push out most of the others. A refused one still replaces
    // nothing: the earlier entry is already gone.
    if (size > capacity / base::limits::sharedURLCacheEntryShare)
        return;
    // Evicts from the front, the least recently used end, until the new entry fits. With a
    // capacity of 1000 and a size of 50, entries leave until usage is at most 950.
    while (!store.uses.empty() && store.usage + size > capacity)
        forget(store, store.uses.front(), onDisk);
    Entry entry { std::move(response), size, store.uses.insert(store.uses.end(), key) };
    store.entries.emplace(key, std::move(entry));
    store.usage += size;
}

void XQSharedURLCache::storeCachedResponse(const net::CachedURLResponse& cachedResponse, net::DataTask& task)
{
    auto key = keyOf(task);
    if (!key)
        return;
    auto response = std::make_shared<const net::CachedURLResponse>(cachedResponse);
    uint64_t size = sizeOf(*response);
    std::vector<uint8_t> file;
    // Encoding happens before the lock is taken, and not at all for a response that is already too
    // large for the disk store.
    if (size <= m_diskCapacity / base::limits::sharedURLCacheEntryShare)
        file = encodeEntry(*response);

    std::lock_guard lock(m_mutex);
    keep(m_memory, m_memoryCapacity, *key, response, size, false);
    // The old file goes even when the new response will not be stored on disk; otherwise a later
    // lookup could return the outdated answer.
    forget(m_disk, *key, true);
    if (file.empty())
        return;
    // Checked again with the real file size, as the JSON head makes the file larger than the
    // estimate.
    uint64_t fileSize = file.size();
    if (fileSize > m_diskCapacity / base::limits::sharedURLCacheEntryShare)
        return;
    // Indexed only after the file is written, so a failed write leaves no entry pointing to a
    // missing file.
    if (!base::FileUtils::writeAtomically(fileFor(*key), file))
        return;
    keep(m_disk, m_diskCapacity, *key, nullptr, fileSize, true);
}

std::optional<net::CachedURLResponse> XQSharedURLCache::cachedResponseForDataTask(net::DataTask& task)
{
    auto key = keyOf(task);
    if (!key)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (auto found = m_memory.entries.find(*key); found != m_memory.entries.end()) {
        // Refreshes the order in memory only; the disk store's order follows its own reads and
        // writes.
        touch(m_memory, found->second);
        return *found->second.response;
    }
    auto found = m_disk.entries.find(*key);
    if (found == m_disk.entries.end())
        return std::nullopt;
    auto bytes = base::FileUtils::readBytes(fileFor(*key));
    auto cached = bytes ? decodeEntry(*bytes) : std::nullopt;
    // The file has vanished or cannot be decoded, so its entry goes too and the lookup counts as a
    // miss.
    if (!cached) {
        forget(m_disk, *key, true);
        return std::nullopt;
    }
    touch(m_disk, found->second);
    // Read from disk, it is kept in memory again.
    auto response = std::make_shared<const net::CachedURLResponse>(*cached);
    keep(m_memory, m_memoryCapacity, *key, response, sizeOf(*response), false);
    return cached;
}

void XQSharedURLCache::removeCachedResponseForDataTask(net::DataTask& task)
{
    auto key = keyOf(task);
    if (!key)
        return;
    std::lock_guard lock(m_mutex);
    forget(m_memory, *key, false);
    forget(m_disk, *key, true);
}

void XQSharedURLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_mutex);
    // Goes through forget entry by entry, so the usage falls to zero along with the entries, and
    // for the disk store the files go as well.
    while (!m_memory.uses.empty())
        forget(m_memory, m_memory.uses.front(), false);
    while (!m_disk.uses.empty())
        forget(m_disk, m_disk.uses.front(), true);
}
