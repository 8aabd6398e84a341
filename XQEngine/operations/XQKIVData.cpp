// The kiv data methods: engine preferences, global data, the widget's protected values, text
// files of the widget's areas, the cache folder and the storage capacity.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/network/XQDownloadURLCache.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include <webkit2/webkit2.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Decides how a method delivers its result: with "sync" true the return value alone carries it,
// otherwise the context is answered too. Absent means false.
bool isSync(const XQModuleMethodContext& context)
{
    return boolValueForKey(context.param(), "sync", false);
}

// The key, when it is a text (or a number's text) that is not empty.
std::optional<std::string> keyOf(const XQModuleMethodContext& context)
{
    // An empty key is treated like a missing one, so callers have a single case to test.
    auto key = stringValueForKey(context.param(), "key");
    if (key && key->empty())
        return std::nullopt;
    return key;
}

// Tells readFile which error to report: Missing becomes code 1, NotReadable 2 and NotText 3.
enum class ReadFailure { None, Missing, NotReadable, NotText };

// Reads the whole file as UTF-8 text.
ReadFailure readText(const std::optional<std::string>& path, std::string& text)
{
    // A path that could not be resolved and a folder are both reported as Missing, the same as a
    // file that is not there.
    if (!path || !base::FileUtils::exists(*path) || base::FileUtils::isDirectory(*path))
        return ReadFailure::Missing;
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReadFailure::NotReadable;
    // Collected apart from the output, so the caller's text stays untouched on every failure.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so the loop goes on until it returns 0 at
        // the end of the file. A read interrupted by a signal (EINTR) is tried again and does not
        // count as a failure.
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadFailure::NotReadable;
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    // Checked on the whole content and not per block, since a character of several bytes can lie
    // across the 65536 byte boundary and would look broken in either half.
    if (!isValidUTF8(bytes))
        return ReadFailure::NotText;
    text = std::move(bytes);
    return ReadFailure::None;
}

base::Value error(int code, const char* message)
{
    return base::Value { { "code", code }, { "msg", message } };
}

// The last change of a file (its status change time when it has no modification time), in
// seconds since the epoch; none when it has neither.
std::optional<double> changeTime(const struct stat& info)
{
    // A time counts as present when its seconds or its nanoseconds are not zero. 10 s and
    // 500000000 ns give 10.5.
    if (info.st_mtim.tv_sec || info.st_mtim.tv_nsec)
        return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
    if (info.st_ctim.tv_sec || info.st_ctim.tv_nsec)
        return static_cast<double>(info.st_ctim.tv_sec) + info.st_ctim.tv_nsec / 1e9;
    return std::nullopt;
}

// Same epoch and unit as changeTime, so that clearCache can compare the two directly.
double secondsSinceEpoch()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The size or the free bytes of the volume holding the application's home folder; -3 when it
// cannot be read.
int64_t volumeBytes(bool freeBytes)
{
    struct statvfs info { };
    if (::statvfs(base::Sandbox::current().rootPath().c_str(), &info) != 0)
        return -3;
    // f_bavail counts the blocks open to ordinary processes, without those reserved for the
    // superuser. Both counts are in units of f_frsize, and both factors are widened to 64 bits
    // before multiplying: 1000 blocks of 4096 bytes give 4096000.
    auto blocks = freeBytes ? info.f_bavail : info.f_blocks;
    return static_cast<int64_t>(blocks) * static_cast<int64_t>(info.f_frsize);
}

// Needs a context that is not null; both callers test it first. The size is returned in either
// mode, and a -3 from volumeBytes is passed on like any other size.
base::Value answerSize(const std::shared_ptr<XQModuleMethodContext>& context, int64_t size)
{
    if (!isSync(*context))
        context->callbackWithRet(base::Value { { "size", size } }, std::nullopt, true);
    return size;
}

} // namespace

// Preferences -----------------------------------------------------------------------------------------

base::Value XQKIV::jsmethod_sync_setPrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return true;
    auto key = keyOf(*context);
    const base::Value* value = objectForKey(context->param(), "value");
    // A null value does not clear a stored preference; jsmethod_sync_removePrefs does that.
    if (!key || !value || value->is_null())
        return true;
    base::Value stored = *value;
    // Objects and arrays are stored as their JSON text, so getPrefs hands back a text that the
    // script has to parse. Numbers, booleans and texts are stored as they are.
    if (value->is_object() || value->is_array())
        stored = xq_JSONString(*value).value_or(std::string());
    XQPreference::preference()->setObject(std::move(stored), *key);
    if (!isSync(*context))
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    return true;
}

base::Value XQKIV::jsmethod_sync_getPrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return "";
    base::Value value;
    if (auto key = keyOf(*context))
        value = XQPreference::preference()->objectForKey(*key);
    // An unset preference and a missing key both come out as "", never as null.
    if (value.is_null())
        value = "";
    if (!isSync(*context))
        context->callbackWithRet(base::Value { { "value", value } }, std::nullopt, true);
    return value;
}

base::Value XQKIV::jsmethod_sync_removePrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return true;
    // Without a usable key nothing is removed, yet the call is still answered with an empty
    // object.
    if (auto key = keyOf(*context))
        XQPreference::preference()->removeObjectForKey(*key);
    if (!isSync(*context))
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    return true;
}

// Global data and protected values ---------------------------------------------------------------

base::Value XQKIV::jsmethod_sync_setGlobalData(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return true;
    auto key = keyOf(*context);
    const base::Value* value = objectForKey(context->param(), "value");
    // Unlike a preference, an object or array is kept as a value and not turned into JSON text.
    // This method and the getter have no callback answer, whatever "sync" says.
    if (key && value && !value->is_null())
        XQGlobalData::globalData()->setObject(XQValue(*value), *key);
    return true;
}

XQValue XQKIV::jsmethod_sync_getGlobalData(const std::shared_ptr<XQModuleMethodContext>& context)
{
    XQValue value;
    if (context) {
        if (auto key = keyOf(*context))
            value = XQGlobalData::globalData()->objectForKey(*key);
    }
    // Nothing stored, no key and no context all give the same empty text.
    if (value.isNone())
        return XQValue(base::Value(""));
    return value;
}

base::Value XQKIV::jsmethod_sync_loadSecureValue(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return "";
    std::string key = stringValueForKey(context->param(), "key", std::string());
    // A value that cannot be found is answered as an empty text, with no error.
    std::string value = securityValueForKey(key).value_or(std::string());
    if (!isSync(*context))
        context->callbackWithRet(base::Value { { "value", value } }, std::nullopt, true);
    return value;
}

// Files -----------------------------------------------------------------------------------------------

base::Value XQKIV::jsmethod_sync_readFile(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return "";
    // Resolved here on the calling thread, so the background block below gets a finished path and
    // does not need this object.
    auto path = pathForReading(stringValueForKey(context->param(), "path", std::string()));
    // The synchronous form has no place for an error: each failure comes back as an empty text,
    // just as an empty file does.
    if (isSync(*context)) {
        std::string text;
        return readText(path, text) == ReadFailure::None ? text : std::string();
    }
    bool large = boolValueForKey(context->param(), "large", false);
    // The captured context is shared, which keeps it alive until the background read has answered.
    base::BackgroundQueue::global().async([context, path, large] {
        std::string text;
        ReadFailure failure = readText(path, text);
        if (failure == ReadFailure::None) {
            // "large" changes the shape of the answer: the bare text in place of an object with
            // "status" and "data". On failure it gets the error alone, with no result object.
            if (large)
                context->callbackWithRet(base::Value(std::move(text)), std::nullopt, true);
            else
                context->callbackWithRet(
                    base::Value { { "status", true }, { "data", std::move(text) } }, std::nullopt, true);
            return;
        }
        base::Value err = failure == ReadFailure::Missing ? error(1, "file does not exist")
            : failure == ReadFailure::NotReadable         ? error(2, "file not readable")
                                                          : error(3, "encodeing error");
        std::optional<base::Value> ret;
        if (!large)
            ret = base::Value { { "status", false } };
        context->callbackWithRet(std::move(ret), std::move(err), true);
    });
    // A placeholder; the real content arrives through the context.
    return "";
}

base::Value XQKIV::jsmethod_sync_writeFile(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return false;
    const base::Value& param = context->param();
    auto data = stringValueForKey(param, "data");
    auto pathText = stringValueForKey(param, "path");
    bool sync = isSync(*context);
    // Empty data is accepted, while an empty path is not. When both are missing, "data" is the one
    // named.
    if (!data || !pathText || pathText->empty()) {
        showParamMissError(!data ? "data" : "path", "writeFile");
        if (!sync)
            context->callbackWithRet(
                base::Value { { "status", false } }, base::Value { { "msg", "param error" } }, true);
        return false;
    }
    // Shared ending for the failures below. It captures by reference, so it must not outlive this
    // call.
    auto failed = [&] {
        if (!sync)
            context->callbackWithRet(
                base::Value { { "status", false } }, error(4, "file is not writeable"), true);
        return false;
    };
    auto path = pathForWriting(*pathText);
    if (!path || base::FileUtils::isDirectory(*path))
        return failed();
    bool written = false;
    if (boolValueForKey(param, "append", false)) {
        auto slash = path->rfind('/');
        // Creates the parent folder first, as O_CREAT makes just the file itself. A slash at
        // position 0 means the parent is the root, which needs no creating.
        if (slash != std::string::npos && slash > 0)
            base::FileUtils::createDirectory(path->substr(0, slash));
        // The confined path is a real one: a link planted there afterwards is not followed.
        int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return failed();
        // Success is reported after fsync, so the appended bytes have been handed to the storage
        // device and not merely to the system's buffers.
        written = base::FileUtils::writeAll(fd, data->data(), data->size()) && ::fsync(fd) == 0;
        // close stands on the left of && so that it runs even after a failed write; the other way
        // round would leak the descriptor. An error from close also makes the write count as
        // failed.
        written = ::close(fd) == 0 && written;
    } else {
        written = XQPathConfinement::writeFile(*path, *data);
    }
    if (!written)
        return failed();
    if (!sync)
        context->callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
    return true;
}

// The cache folder and the volume --------------------------------------------------------------------

void XQKIV::clearCache(const std::string& path, double threshold)
{
    // Removes the files last changed at or before threshold, in seconds since the epoch, through
    // all subfolders. The folders themselves stay, even when emptied. A folder that cannot be
    // listed is skipped.
    auto entries = base::FileUtils::listDirectory(path);
    if (!entries)
        return;
    for (const auto& name : *entries) {
        std::string entry = base::FileUtils::joinPath(path, name);
        struct stat info { };
        // lstat looks at a link itself and not at its target, so a link to a folder is not
        // entered, and unlink removes the link while its target stays.
        if (::lstat(entry.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            clearCache(entry, threshold);
            continue;
        }
        auto changed = changeTime(info);
        // A file with no usable time is kept, because its age is unknown.
        if (changed && threshold >= *changed)
            ::unlink(entry.c_str());
    }
}

int64_t XQKIV::folderSizeAtPath(const std::string& path)
{
    auto entries = base::FileUtils::listDirectory(path);
    if (!entries)
        return 0;
    int64_t total = 0;
    for (const auto& name : *entries) {
        std::string entry = base::FileUtils::joinPath(path, name);
        struct stat info { };
        if (::lstat(entry.c_str(), &info) != 0)
            continue;
        // Adds up file lengths and not the disk blocks taken; a link adds its own small size.
        // Entries that vanish during the walk are left out.
        total += S_ISDIR(info.st_mode) ? folderSizeAtPath(entry) : static_cast<int64_t>(info.st_size);
    }
    return total;
}

void XQKIV::jsmethod_clearCache(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    // The web content's disk and memory caches go too (cookies and storage stay); nothing waits.
    if (web::WebView::isAvailable()) {
        if (auto* manager = web::WebContext::shared().webkitDataManager())
            webkit_website_data_manager_clear(manager,
                static_cast<WebKitWebsiteDataTypes>(
                    WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE),
                0, nullptr, nullptr, nullptr);
    }
    double days = numberValueForKey(context->param(), "timeThreshold", base::NumberKind::Count, 0);
    // A number of days becomes a moment in the past: 7 days give 7 * -86400 = -604800 seconds from
    // now. The default 0 gives the present, so all files changed up to this call are removed,
    // while those written later during the background run stay.
    double threshold = secondsSinceEpoch() + static_cast<float>(days * -3600 * 24);
    std::string folder = XQPathResolver::appLibraryCachesPath();
    base::BackgroundQueue::global().async([context, folder, threshold] {
        // The download cache is emptied completely, whatever the threshold; age matters just for
        // the files in the folder. The answer follows when both are done.
        XQDownloadURLCache::sharedDownloadURLCache()->removeAllCachedResponses();
        clearCache(folder, threshold);
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    });
}

base::Value XQKIV::jsmethod_sync_getCacheSize(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return 0;
    // Totals below reportedCacheMinimum are shown as 0; from that size on the exact total is
    // given. Both modes use it, so they agree.
    auto reported = [](int64_t total) { return total < reportedCacheMinimum ? 0 : total; };
    std::string folder = XQPathResolver::appLibraryCachesPath();
    // The synchronous form walks the folder on the calling thread, so a large cache holds up the
    // caller. The other form returns 0 at once and answers later.
    if (isSync(*context))
        return reported(folderSizeAtPath(folder));
    base::BackgroundQueue::global().async([context, folder, reported] {
        context->callbackWithRet(
            base::Value { { "size", reported(folderSizeAtPath(folder)) } }, std::nullopt, true);
    });
    return 0;
}

base::Value XQKIV::jsmethod_sync_getTotalSpace(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Without a context the result is -3, the same value as for a volume that cannot be read.
    return context ? answerSize(context, volumeBytes(false)) : base::Value(-3);
}

base::Value XQKIV::jsmethod_sync_getFreeDiskSpace(const std::shared_ptr<XQModuleMethodContext>& context)
{
    return context ? answerSize(context, volumeBytes(true)) : base::Value(-3);
}
