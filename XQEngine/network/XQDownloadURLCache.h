#pragma once

#include "platform/base/Value.h"
#include "platform/net/URLSession.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engine's persistent HTTP cache for URL tasks that ask for caching: plain files in one
// folder, for each URL a header file and a body file named by the upper-case MD5 of the URL.
// Sessions consult it through the platform's URL cache operations; URL tasks call it directly to
// store the headers of every response, to find stored data and headers for conditional requests
// and for answers from the cache. A download with its own destination file keeps its body there;
// only its headers come here.
//
// A response whose Cache-Control forbids storing ("no-store", alone or among other directives)
// leaves no file at all. The folder is bounded: past storageLimit() the oldest entries (by last
// write) go first.
//
// Any thread: session contexts and the threads that start tasks. Every file is written atomically
// (a temporary name, then a rename), so readers see the old file or the new one.
class XQDownloadURLCache : public net::URLCache {
public:
    // The header that carries the stored status, and marks a response served from this cache.
    static constexpr const char* statusCodeHeader = "X-Fetchwell-Response-Status-Code";
    // The capacities the shared instance is made with (of the platform cache it stands for).
    static constexpr uint64_t memoryCapacity = 2097152;
    static constexpr uint64_t diskCapacity = 20971520;
    // The folder's bound unless set otherwise.
    static constexpr uint64_t defaultStorageLimit = diskCapacity;

    static std::shared_ptr<XQDownloadURLCache> sharedDownloadURLCache();

    XQDownloadURLCache();

    // The MD5 of the URL text (one trailing "/" removed) as 32 upper-case hexadecimal digits;
    // none for an empty URL.
    static std::optional<std::string> keyForURL(std::string_view url);
    // False when Cache-Control is "no-cache" (exactly) or holds a "no-store" directive, or Pragma
    // is "no-cache" (exactly), letter case ignored.
    static bool serverAllowsResponseCaching(const base::Value& headers);
    // Whether Cache-Control holds a "no-store" directive: then neither headers nor body are kept.
    static bool forbidsStoring(const base::Value& headers);
    // Path extensions whose body is stored with the extension "html".
    static const std::vector<std::string>& fileExtensionsToHandleAsHTML();

    // The folder of the body files: Library/Caches/Tessaryn/Cache/FetchwellCache/PermanentStore
    // of the current sandbox unless set.
    std::string storagePath() const;
    void setStoragePath(std::string path);
    // The folder of the header files: always storagePath().
    std::string headerStoragePath() const { return storagePath(); }

    // The body file of a URL (none for an empty URL).
    std::optional<std::string> pathToStoreCachedResponseDataForURL(std::string_view url) const;
    std::optional<std::string> pathToStoreCachedHeadersForURL(std::string_view url) const;
    bool cachedResponseDataExistsForURL(std::string_view url) const;
    std::optional<std::vector<uint8_t>> cachedResponseDataForURL(std::string_view url) const;
    // Header name to text, the status under statusCodeHeader.
    std::optional<base::Value> cachedResponseHeadersForURL(std::string_view url) const;

    // Writes the header file for the task's current URL: only for statuses 200, 201, 301, 302, 303
    // and 307, and only when the server allows caching.
    void storeResponse(const net::HTTPURLResponse& response, net::DataTask& task);

    // The platform cache's operations.
    void storeCachedResponse(const net::CachedURLResponse& cachedResponse, net::DataTask& task) override;
    std::optional<net::CachedURLResponse> cachedResponseForDataTask(net::DataTask& task) override;
    // Leaves the files in place.
    void removeCachedResponseForDataTask(net::DataTask& task) override;
    // Removes every stored response, headers and bodies (writes in progress finish unharmed).
    void removeAllCachedResponses();

    // Creates the header folder (the body folder holds the header files already).
    void adapt();

    // Bytes the folder may hold; writing past it removes the oldest entries first.
    uint64_t storageLimit() const;
    void setStorageLimit(uint64_t bytes);
    // Removes the oldest entries until the folder holds at most storageLimit() bytes.
    void pruneToLimit();

private:
    bool writeFile(const std::string& path, std::span<const uint8_t> bytes);

    mutable std::mutex m_mutex; // guards what follows
    std::optional<std::string> m_storagePath;
    uint64_t m_storageLimit = defaultStorageLimit;
    // Bytes written since the folder was last measured; measured again when the sum could pass
    // the limit.
    std::optional<uint64_t> m_knownSize;
};
