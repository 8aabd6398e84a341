/*
 * Keeps a dictionary in memory and mirrors it to a JSON file, with one writer at a time per store.
 * A change edits the dictionary under m_lock, releases it and calls synchronize(), which either
 * queues writeLoop() or marks the running one to go round again. writeLoop() copies the dictionary
 * under m_lock and does the encoding and file work with no lock held. m_writerMutex guards the
 * writer's marks; the two mutexes are not held together here, so they need no locking order.
 */
#include "XQEngine/widget/XQPreference.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <filesystem>

namespace {

// Appended to the bundle identifier to make the key of enciphered stores.
constexpr char cipherKeySuffix = '!';
constexpr double limitSizeKilobytes = 10240;

} // namespace

std::shared_ptr<XQPreference> XQPreference::preference()
{
    static const std::shared_ptr<XQPreference> store
        = [] { return create(XQPathResolver::filePathInDocument("Tessaryn/SaveFile/preference"), true); }();
    return store;
}

std::string XQPreference::cipherKey(std::string_view bundleIdentifier)
{
    std::string key(bundleIdentifier);
    key += cipherKeySuffix;
    return key;
}

std::shared_ptr<XQPreference> XQPreference::create(
    std::string path, bool encrypt, std::shared_ptr<base::BackgroundQueue> queue)
{
    // Observing needs a store already owned by a shared_ptr: inside the constructor
    // weak_from_this() would still be empty and the handlers would do nothing.
    std::shared_ptr<XQPreference> store(new XQPreference(std::move(path), encrypt, std::move(queue)));
    store->load();
    store->observeApplication();
    return store;
}

XQPreference::XQPreference(std::string path, bool encrypt, std::shared_ptr<base::BackgroundQueue> queue)
    : m_path(std::move(path))
    , m_encrypt(encrypt)
    , m_queue(std::move(queue))
{
    if (m_encrypt)
        m_rc4Key = cipherKey(base::Bundle::main().bundleIdentifier());
}

XQPreference::~XQPreference()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void XQPreference::load()
{
    std::optional<std::vector<uint8_t>> bytes = base::FileUtils::readBytes(m_path);
    if (!bytes)
        return;
    if (m_encrypt) {
        // RC4 is symmetric, so the call that enciphers in writeSnapshot() also deciphers here. A
        // change to the key text would make existing files unreadable.
        bytes = XQRC4::dataWithRC4(std::move(bytes), m_rc4Key);
        if (!bytes)
            return;
    }
    auto contents = parseJSONContainer(*bytes);
    // The dictionary has to stay a JSON object, because the lookups by key and items() rely on it.
    if (!contents || !contents->is_object())
        return;
    std::lock_guard lock(m_lock);
    m_preferenceDict.update(*contents);
}

void XQPreference::observeApplication()
{
    // The handlers hold a weak pointer; a shared one would keep the store alive through its own
    // registration, and the destructor that removes it would not run.
    std::weak_ptr<XQPreference> weakStore = weak_from_this();
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(
        this, ui::ApplicationDidEnterBackgroundNotification, [weakStore](const base::Notification&) {
            if (auto store = weakStore.lock())
                store->onPause();
        });
    center.addObserver(
        this, ui::ApplicationWillTerminateNotification, [weakStore](const base::Notification&) {
            if (auto store = weakStore.lock()) {
                store->onPause();
                // The process ends after this notification: let the last write reach the file.
                store->waitUntilSynchronized();
            }
        });
}

base::BackgroundQueue& XQPreference::queue() const
{
    return m_queue ? *m_queue : base::BackgroundQueue::global();
}

void XQPreference::setObject(base::Value value, std::string_view key)
{
    if (key.empty() || value.is_null() || value.is_discarded())
        return;
    {
        std::lock_guard lock(m_lock);
        m_preferenceDict[std::string(key)] = std::move(value);
    }
    synchronize();
}

base::Value XQPreference::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_lock);
    auto found = m_preferenceDict.find(key);
    return found != m_preferenceDict.end() ? *found : base::Value();
}

void XQPreference::removeObjectForKey(std::string_view key)
{
    {
        std::lock_guard lock(m_lock);
        auto found = m_preferenceDict.find(key);
        if (found == m_preferenceDict.end())
            return;
        m_preferenceDict.erase(found);
    }
    synchronize();
}

void XQPreference::removeAllObjects()
{
    {
        std::lock_guard lock(m_lock);
        m_preferenceDict = base::Value::object();
    }
    synchronize();
}

base::Value XQPreference::keys() const
{
    base::Value keys = base::Value::array();
    std::lock_guard lock(m_lock);
    for (const auto& item : m_preferenceDict.items())
        keys.push_back(item.key());
    return keys;
}

base::Value XQPreference::getInfo() const
{
    base::Value keyList = keys();
    double kilobytes = 0;
    if (!keyList.empty()) {
        auto size = base::FileUtils::fileSize(m_path);
        // Scaling by 100 before rounding keeps two decimals: 1234 bytes are about 1.20508
        // kilobytes, then 120.508, rounded to 121, giving 1.21. A size that cannot be read counts
        // as 0.
        kilobytes = std::round(static_cast<double>(size.value_or(0)) / 1024 * 100) / 100;
    }
    return base::Value {
        { "keys", std::move(keyList) },
        { "currentSize", kilobytes },
        { "limitSize", limitSizeKilobytes },
    };
}

void XQPreference::synchronize()
{
    {
        std::lock_guard writer(m_writerMutex);
        // The mark is set before the task is queued, so requests made before it starts fold in as
        // well. One change followed by ten more during its write costs two writes, not eleven.
        if (m_isSynchronizing) {
            m_shouldSynchronizeOnPause = true;
            return;
        }
        m_isSynchronizing = true;
        m_shouldSynchronizeOnPause = false;
    }
    // The running write keeps the store alive, so that a change made just before the store is
    // dropped still reaches the file.
    queue().async([store = shared_from_this()] { store->writeLoop(); });
}

void XQPreference::writeLoop()
{
    for (;;) {
        base::Value snapshot;
        {
            std::lock_guard lock(m_lock);
            snapshot = m_preferenceDict;
        }
        writeSnapshot(snapshot);

        // Testing for more work and clearing m_isSynchronizing happen under one lock. A request
        // comes either before, and causes another round, or after, and queues a new task; none is
        // lost in between.
        std::lock_guard writer(m_writerMutex);
        ++m_writesCompleted;
        if (!m_shouldSynchronizeOnPause) {
            m_isSynchronizing = false;
            m_writerIdle.notify_all();
            return;
        }
        // Changes made during the write: one more write of the contents as they are now.
        m_shouldSynchronizeOnPause = false;
    }
}

bool XQPreference::writeSnapshot(const base::Value& snapshot) const
{
    // Encoding and enciphering come first, so a failure in either returns before the file is
    // touched.
    auto json = xq_JSONData(snapshot);
    if (!json)
        return false;
    std::optional<std::vector<uint8_t>> bytes = std::move(json);
    if (m_encrypt) {
        bytes = XQRC4::dataWithRC4(std::move(bytes), m_rc4Key);
        if (!bytes)
            return false;
    }
    std::string folder = std::filesystem::path(m_path).parent_path().string();
    if (!folder.empty())
        base::FileUtils::createDirectory(folder);
    return static_cast<bool>(base::FileUtils::writeAtomically(m_path, *bytes));
}

void XQPreference::onPause()
{
    // The mark is copied out because synchronize() locks the same non-recursive mutex. If the
    // writer finishes in between, the result is just one extra write.
    bool due;
    {
        std::lock_guard writer(m_writerMutex);
        due = m_shouldSynchronizeOnPause;
    }
    if (due)
        synchronize();
}

bool XQPreference::waitUntilSynchronized()
{
    if (queue().isCurrent())
        return false;
    std::unique_lock writer(m_writerMutex);
    // m_isSynchronizing stays true across all rounds of writeLoop(), so the wait covers folded
    // writes too. It returns at once when the store is idle.
    m_writerIdle.wait(writer, [this] { return !m_isSynchronizing; });
    return true;
}

uint64_t XQPreference::writesCompleted() const
{
    std::lock_guard writer(m_writerMutex);
    return m_writesCompleted;
}
