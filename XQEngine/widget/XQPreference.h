#pragma once

#include "platform/base/BackgroundQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// A small persistent key/value store kept in one file: the JSON text of the whole dictionary,
// optionally enciphered with XQRC4 under a key made from the bundle identifier. The file is read
// whole when the store is made; changes are made in memory and written back whole, off the
// calling thread, after every change. Writes are atomic (a temporary file renamed over the old
// one), so a crash mid-write leaves the previous file; changes made while a write runs are
// folded into one further write of the then current contents.
//
// Any thread may read and change a store. The engine preference store is preference(); widget
// storage makes its own stores (XQStorageManager).
class XQPreference : public std::enable_shared_from_this<XQPreference> {
public:
    // The engine preference store: Documents/Tessaryn/SaveFile/preference, enciphered; made on
    // first use, in the sandbox current then.
    static std::shared_ptr<XQPreference> preference();

    // A store on `path`: loads the file (a missing, unreadable or undecipherable file, or one
    // whose top level is not an object, gives an empty store) and writes on entering the
    // background and on termination when a write is due. Writes run on `queue` (the shared
    // background queue when none is given).
    static std::shared_ptr<XQPreference> create(
        std::string path, bool encrypt, std::shared_ptr<base::BackgroundQueue> queue = nullptr);
    ~XQPreference();
    XQPreference(const XQPreference&) = delete;
    XQPreference& operator=(const XQPreference&) = delete;

    // A null value or an empty key changes nothing.
    void setObject(base::Value value, std::string_view key);
    // Null for a missing key.
    base::Value objectForKey(std::string_view key) const;
    // Writes only when the key was present.
    void removeObjectForKey(std::string_view key);
    // Always writes, also when the store was empty.
    void removeAllObjects();
    base::Value keys() const; // array of texts
    // {"keys": [...], "currentSize": kilobytes of the file, two decimals (0 when empty),
    //  "limitSize": 10240}
    base::Value getInfo() const;

    // Requests a write of the current contents; folds into the running write when there is one.
    void synchronize();
    // Entering the background and termination: writes when a write is due.
    void onPause();
    // Blocks until no write of this store is running or due. False when called from the write
    // queue itself, where waiting could never end.
    bool waitUntilSynchronized();

    const std::string& path() const { return m_path; }
    bool encrypt() const { return m_encrypt; }
    // Whole-file writes finished so far, successful or not (tests read it).
    uint64_t writesCompleted() const;

    // The key text of enciphered stores for a bundle identifier.
    static std::string cipherKey(std::string_view bundleIdentifier);

private:
    XQPreference(std::string path, bool encrypt, std::shared_ptr<base::BackgroundQueue> queue);
    void load();
    void observeApplication();
    void writeLoop();
    bool writeSnapshot(const base::Value& snapshot) const;
    base::BackgroundQueue& queue() const;

    mutable std::mutex m_lock; // guards m_preferenceDict
    base::Value m_preferenceDict = base::Value::object();
    const std::string m_path;
    const bool m_encrypt;
    std::string m_rc4Key;
    std::shared_ptr<base::BackgroundQueue> m_queue;

    // The writer's marks, tested and set together.
    mutable std::mutex m_writerMutex;
    std::condition_variable m_writerIdle;
    bool m_isSynchronizing = false;
    bool m_shouldSynchronizeOnPause = false;
    uint64_t m_writesCompleted = 0;
};
