#pragma once

#include "platform/net/URLSession.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The process's shared URL cache, which the stand-alone start installs with the capacities of
// the start-up (the host keeps its own when the engine is embedded): the responses of GET loads
// kept in memory up to the memory capacity and in files under the disk path up to the disk
// capacity, the least recently used going first when a store is full. A response bigger than
// base::limits::sharedURLCacheEntryShare of a capacity is not kept in that store. The files of
// an earlier run count from the start and are answered again. Sessions call it on their own
// context: every member is safe from any thread.
class XQSharedURLCache : public net::URLCache {
public:
    // The cache the start-up installed, or none (embedded, or before the start).
    static std::shared_ptr<XQSharedURLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<XQSharedURLCache> cache);
    // The platform's default disk path: the caches folder of the sandbox, in a folder named by the
    // main bundle's identifier.
    static std::string defaultDiskPath();

    XQSharedURLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::string diskPath);

    uint64_t memoryCapacity() const { return m_memoryCapacity; }
    uint64_t diskCapacity() const { return m_diskCapacity; }
    const std::string& diskPath() const { return m_diskPath; }
    // The bytes the kept responses take, their bodies and header fields counted.
    uint64_t currentMemoryUsage() const;
    uint64_t currentDiskUsage() const;

    void storeCachedResponse(const net::CachedURLResponse& cachedResponse, net::DataTask& task) override;
    std::optional<net::CachedURLResponse> cachedResponseForDataTask(net::DataTask& task) override;
    void removeCachedResponseForDataTask(net::DataTask& task) override;
    void removeAllCachedResponses();

private:
    struct Entry {
        std::shared_ptr<const net::CachedURLResponse> response;
        uint64_t size = 0;
        std::list<std::string>::iterator use;
    };
    // One store (memory or disk): its entries by address, the least recently used first.
    struct Store {
        std::map<std::string, Entry> entries;
        std::list<std::string> uses;
        uint64_t usage = 0;
    };

    std::string fileFor(const std::string& key) const;
    void touch(Store& store, Entry& entry);
    void forget(Store& store, const std::string& key, bool onDisk);
    // Adds to the store and drops the least recently used entries until it fits its capacity.
    void keep(Store& store, uint64_t capacity, const std::string& key,
        std::shared_ptr<const net::CachedURLResponse> response, uint64_t size, bool onDisk);
    void readDisk();

    const uint64_t m_memoryCapacity;
    const uint64_t m_diskCapacity;
    const std::string m_diskPath;
    mutable std::mutex m_mutex;
    Store m_memory;
    Store m_disk;
};
