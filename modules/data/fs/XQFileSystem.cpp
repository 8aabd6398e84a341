/*
 * Exposes file operations to a page by name and carries out the descriptor ones: opening, reading
 * a range, paging, writing and closing. Registration gives each operation an asynchronous method
 * and a "Sync" twin; both run on the instance's lane with the page's address and widget saved at
 * the time of the call. The common operations return an Answer, which becomes either a callback or
 * a returned dictionary. The descriptor operations share the open-file table, the current
 * descriptor and the paging range under one mutex. A file must be opened before its descriptor is
 * used, and paging moves on from the range of the last read.
 */
#include "modules/data/fs/XQFileSystem.h"

#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "modules/data/fs/XQFileTextCoding.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What an operation does when the call carries no callback.
enum class WithoutCallback {
    Skip, // "cbId" missing or negative: nothing is done
    SkipDefault, // "cbId" missing or -1: nothing is done
    Work, // the work is done and the answer dropped
};

using Run = XQFileSystem::Answer (*)(XQFileSystem&, const base::Value&, bool sync);

// One row of the table below. `name` is the method's stem, without the colon or "Sync". Only the
// write, copy and move rows pass `sync` on; the others ignore it.
struct Operation {
    const char* name;
    Run run;
    WithoutCallback withoutCallback;
};

// The operations that answer in the module's common form.
const Operation operations[] = {
    { "open", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.open(p); },
        WithoutCallback::Skip },
    { "read", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.read(p); },
        WithoutCallback::Skip },
    { "readUp", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.readPage(p, true); },
        WithoutCallback::SkipDefault },
    { "readDown", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.readPage(p, false); },
        WithoutCallback::SkipDefault },
    { "write", [](XQFileSystem& fs, const base::Value& p, bool sync) { return fs.write(p, sync); },
        WithoutCallback::Work },
    { "close", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.close(p); },
        WithoutCallback::Work },
    { "createDir", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.createDir(p); },
        WithoutCallback::Work },
    { "createFile", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.createFile(p); },
        WithoutCallback::Work },
    { "rmdir", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.remove(p); },
        WithoutCallback::Work },
    { "remove", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.remove(p); },
        WithoutCallback::Work },
    { "copyTo", [](XQFileSystem& fs, const base::Value& p, bool sync) { return fs.copyTo(p, false, sync); },
        WithoutCallback::Work },
    { "moveTo", [](XQFileSystem& fs, const base::Value& p, bool sync) { return fs.copyTo(p, true, sync); },
        WithoutCallback::Work },
    { "rename", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.rename(p); },
        WithoutCallback::Work },
    { "readDir", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.readDir(p); },
        WithoutCallback::Skip },
    { "readByLength", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.readByLength(p); },
        WithoutCallback::Skip },
    { "writeByLength", [](XQFileSystem& fs, const base::Value& p, bool) { return fs.writeByLength(p); },
        WithoutCallback::Work },
};

// A missing "cbId" gives -1, so it cannot be told from a page that sent -1 itself.
int64_t callbackId(const base::Value& param)
{
    return integerValueForKey(param, "cbId", -1);
}

// Runs on the lane. The skip test comes before the operation, so a skipped open leaves no
// descriptor behind. The two skip rules differ for other negative numbers: with "cbId" -5, read
// does nothing, but readUp still runs and moves the paging offset.
void runAsynchronously(XQFileSystem& fs, const Operation& operation, const base::Value& param)
{
    int64_t cbId = callbackId(param);
    if ((operation.withoutCallback == WithoutCallback::Skip && cbId < 0)
        || (operation.withoutCallback == WithoutCallback::SkipDefault && cbId == -1))
        return;
    XQFileSystem::Answer answer = operation.run(fs, param, false);
    // The error dictionary goes along on success too, as {"code": 0}.
    fs.answer(cbId, std::move(answer.result), answer.errorDictionary());
}

// Atomic because it can be replaced on one thread while a page's lane is drawing a descriptor.
std::atomic<XQFileSystem::DescriptorSource> descriptorSource { &::random };

// What a read gave: its bytes, nothing on a failed read, or `tooLarge` when the range would hold
// more than a read may.
struct ReadBytes {
    // Empty bytes are a successful read of an empty range; only nothing means failure.
    std::optional<std::string> bytes;
    bool tooLarge = false;
};

// Reads `length` bytes at `offset` (everything to the end when length is 0 or less); a range past
// the end gives fewer bytes or none.
ReadBytes readRange(int handle, int64_t offset, int64_t length)
{
    struct stat info;
    if (fstat(handle, &info) != 0)
        return {};
    // A negative offset, which paging up can produce, reads from the start. In a 100-byte file,
    // offset 90 with length 50 leaves 10 bytes available and reads 10; offset 120 leaves 0 and
    // gives empty bytes, not a failure.
    int64_t start = std::max<int64_t>(offset, 0);
    int64_t available = std::max<int64_t>(static_cast<int64_t>(info.st_size) - start, 0);
    // The buffer is bounded by what the file holds, whatever length the page asked for, and by
    // what one read may hold.
    int64_t wanted = length > 0 ? std::min(length, available) : available;
    // Compared after the length has been cut to what the file holds, so a huge length asked of a
    // small file still succeeds.
    if (wanted > static_cast<int64_t>(base::limits::maxFileReadBytes))
        return { std::nullopt, true };
    std::string bytes(static_cast<size_t>(wanted), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        // pread may give fewer bytes than asked, hence the loop, and it leaves the handle's own
        // position alone.
        ssize_t n = ::pread(handle, bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        // The file became shorter after fstat; the resize below drops the part of the buffer that
        // was never filled.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return { std::move(bytes) };
}

} // namespace

XQ_REGISTER_CLASS(XQFileSystem, XQModule)
{
    // Each row gives two methods: "open" becomes "open:" and "openSync:". The closures keep a
    // pointer to the row, which stays valid because the table has static storage.
    for (const Operation& operation : operations) {
        const Operation* entry = &operation;
        cls.instanceMethod(
            std::string(operation.name) + ":", [entry](XQFileSystem& fs, const base::Value& param) {
                // `param` is copied, since the work may run after this method has returned. The
                // twin below can refer to it because it waits for the work.
                fs.later([entry, param](XQFileSystem& self) { runAsynchronously(self, *entry, param); });
            });
        cls.instanceMethod(
            std::string(operation.name) + "Sync:", [entry](XQFileSystem& fs, const base::Value& param) {
                return fs.inTurn(
                    [&](XQFileSystem& self) { return entry->run(self, param, true).syncDictionary(); });
            });
    }
    // The operations that answer in forms of their own.
    using Asynchronous = void (*)(XQFileSystem&, const base::Value&);
    using Synchronous = base::Value (*)(XQFileSystem&, const base::Value&);
    // The two forms of an operation that builds its own answers. `asynchronous` returns nothing,
    // so the value exist() returns is discarded there; `synchronous` hands its dictionary to the
    // caller with no Answer in between.
    struct OwnForm {
        const char* name;
        Asynchronous asynchronous;
        Synchronous synchronous;
    };
    // Static because the registered methods keep pointers to the rows after this function has
    // returned.
    static const OwnForm ownForms[] = {
        { "exist", [](XQFileSystem& fs, const base::Value& p) { fs.exist(p, false); },
            [](XQFileSystem& fs, const base::Value& p) { return fs.exist(p, true); } },
        { "getAttribute", [](XQFileSystem& fs, const base::Value& p) { fs.getAttribute(p); },
            [](XQFileSystem& fs, const base::Value& p) { return fs.getAttributeSync(p); } },
        { "getMD5", [](XQFileSystem& fs, const base::Value& p) { fs.getMD5(p); },
            [](XQFileSystem& fs, const base::Value& p) { return fs.getMD5Sync(p); } },
        { "cutFile", [](XQFileSystem& fs, const base::Value& p) { fs.cutFile(p); },
            [](XQFileSystem& fs, const base::Value& p) { return fs.cutFileSync(p); } },
    };
    for (const OwnForm& form : ownForms) {
        const OwnForm* entry = &form;
        cls.instanceMethod(std::string(form.name) + ":", [entry](XQFileSystem& fs, const base::Value& param) {
            fs.later([entry, param](XQFileSystem& self) { entry->asynchronous(self, param); });
        });
        cls.instanceMethod(
            std::string(form.name) + "Sync:", [entry](XQFileSystem& fs, const base::Value& param) {
                return fs.inTurn([&](XQFileSystem& self) { return entry->synchronous(self, param); });
            });
    }
}

// Answers ---------------------------------------------------------------------------------------------

XQFileSystem::Answer XQFileSystem::Answer::failure(int code, std::string msg)
{
    // `result` keeps its default {"status": false}, which is what succeeded() reads.
    Answer answer;
    answer.code = code;
    answer.msg = std::move(msg);
    return answer;
}

XQFileSystem::Answer XQFileSystem::Answer::success(base::Value keys)
{
    Answer answer;
    answer.result = std::move(keys);
    // Set after the keys are moved in, because that assignment replaces the default dictionary
    // along with its "status".
    answer.result["status"] = true;
    return answer;
}

XQFileSystem::Answer XQFileSystem::Answer::tooLargeToRead()
{
    return failure(2, "file too large to read at once");
}

// Goes by "status" and not by `code`; a result without "status" counts as failed.
bool XQFileSystem::Answer::succeeded() const
{
    return result.value("status", false);
}

base::Value XQFileSystem::Answer::errorDictionary() const
{
    base::Value error = { { "code", code } };
    if (msg)
        error["msg"] = *msg;
    return error;
}

// Flattens both halves of the answer into one dictionary: a failed open gives {"status": false,
// "code": 1, "msg": "file does not exist"}, a successful one {"status": true, "fd": ...} without
// "code".
base::Value XQFileSystem::Answer::syncDictionary() const
{
    base::Value dictionary = result;
    if (!succeeded())
        dictionary["code"] = code;
    if (msg)
        dictionary["msg"] = *msg;
    return dictionary;
}

// Life --------------------------------------------------------------------------------------------------

XQFileSystem::~XQFileSystem()
{
    // Closes what dispose() could not: a call queued behind it may still open a file, into a table
    // made anew. Queued work holds a share of the instance, so none can be waiting or running by
    // now and no lock is needed.
    if (m_fdArray) {
        for (const OpenFile& file : *m_fdArray)
            ::close(file.handle);
    }
}

void XQFileSystem::dispose()
{
    // Counted before waiting for the mutex, so that a running call can notice the disposal even
    // while the lock is held.
    ++m_disposals;
    std::lock_guard lock(m_mutex);
    if (m_fdArray) {
        for (const OpenFile& file : *m_fdArray)
            ::close(file.handle);
    }
    // Without the table the destructor cannot close these handles a second time, when the system
    // may have given their numbers to other files.
    m_fdArray.reset();
    m_currentFs.reset();
}

size_t XQFileSystem::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_fdArray ? m_fdArray->size() : 0;
}

void XQFileSystem::setDescriptorSourceForTesting(DescriptorSource source)
{
    // Null puts the process's own random() back.
    descriptorSource = source ? source : &::random;
}

// The page's lane ------------------------------------------------------------------------------------

XQFileSystem::PathBase XQFileSystem::pathBaseNow() const
{
    // A page that is already gone leaves the address empty; the call is still queued.
    auto page = xqWebView();
    return { page ? page->url() : std::nullopt, widget(), m_disposals.load() };
}

// Compares the count saved with the call to the present one. A call made at count 0 sees true once
// dispose() raises it to 1, while a call made after that saved 1 and sees false. Outside a lane
// call the answer is false.
bool XQFileSystem::disposedSinceCall() const
{
    return m_pathBase && m_pathBase->disposals != m_disposals.load();
}

std::shared_ptr<XQWidget> XQFileSystem::pathWidget() const
{
    return m_pathBase ? m_pathBase->widget : widget();
}

void XQFileSystem::later(std::function<void(XQFileSystem&)> work)
{
    // The queued work shares ownership, so the instance lives at least until the work has run.
    auto self = std::static_pointer_cast<XQFileSystem>(shared_from_this());
    // pathBaseNow() is evaluated here, on the caller's thread, and not when the work's turn comes.
    m_lane.async([self, work = std::move(work), pathBase = pathBaseNow()]() mutable {
        self->m_pathBase = std::move(pathBase);
        work(*self);
        // Cleared so that a use outside a lane call falls back to the live page instead of this
        // call's saved one.
        self->m_pathBase.reset();
    });
}

base::Value XQFileSystem::inTurn(const std::function<base::Value(XQFileSystem&)>& work)
{
    // Already on the lane: waiting for a turn would wait for itself. The work runs at once and
    // keeps the saved page of the call it is nested in.
    if (m_lane.isCurrent())
        return work(*this);
    // The twin takes its turn behind the page's calls before it, as they would run.
    base::Value value;
    // Capturing by reference is sound because sync returns only after the work is done.
    m_lane.sync([&, pathBase = pathBaseNow()]() mutable {
        m_pathBase = std::move(pathBase);
        value = work(*this);
        m_pathBase.reset();
    });
    return value;
}

void XQFileSystem::answer(int64_t cbId, std::optional<base::Value> result, std::optional<base::Value> error)
{
    // Shares ownership until the main thread has sent the answer, which may be after the lane has
    // moved on.
    auto self = std::static_pointer_cast<XQFileSystem>(shared_from_this());
    base::runOnMain([self, cbId, result = std::move(result), error = std::move(error)]() mutable {
        self->sendResultEventWithCallbackId(cbId, std::move(result), std::move(error), true);
    });
}

// Paths ---------------------------------------------------------------------------------------------------

std::optional<std::string> XQFileSystem::readablePath(const std::string& text) const
{
    if (text.empty())
        return std::nullopt;
    // During a lane call the text is resolved against the saved address and widget; otherwise
    // against the page as it is now.
    if (m_pathBase)
        return XQPathConfinement::resolve(text, XQPathAccess::Read, m_pathBase->url, m_pathBase->widget);
    return pathForReading(text);
}

namespace {

// The path text of a parameter. Only a text names a path: a number or anything else is refused
// like a path outside the widget's areas, never turned into a name in the working folder.
std::string pathText(const base::Value& param, const char* key)
{
    const base::Value* entry = objectForKey(param, key);
    return entry && entry->is_string() ? entry->get<std::string>() : std::string();
}

} // namespace

std::optional<std::string> XQFileSystem::readablePath(const base::Value& param, const char* key) const
{
    return readablePath(pathText(param, key));
}

std::optional<std::string> XQFileSystem::writablePath(const base::Value& param, const char* key) const
{
    std::string text = pathText(param, key);
    if (text.empty())
        return std::nullopt;
    if (m_pathBase)
        return XQPathConfinement::resolve(text, XQPathAccess::Write, m_pathBase->url, m_pathBase->widget);
    return pathForWriting(text);
}

// lstat looks at the entry itself, so a link whose target is missing still counts as something
// being there.
bool XQFileSystem::readableEntryAt(const base::Value& param, const char* key) const
{
    auto path = readablePath(param, key);
    struct stat info;
    return path && ::lstat(path->c_str(), &info) == 0;
}

std::optional<std::string> XQFileSystem::entryForWriting(
    const std::string& folder, const std::string& name) const
{
    // The name must be a single component: "a.txt" passes, while "..", "a/b" and the empty name
    // would lead out of `folder` or name no entry in it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    // `folder` is already a real path, so the joined path is only checked for writing, not
    // resolved against the page's address.
    return XQPathConfinement::confine(
        base::FileUtils::joinPath(folder, name), XQPathAccess::Write, pathWidget());
}

// Descriptors ---------------------------------------------------------------------------------------------

XQFileSystem::OpenFile* XQFileSystem::find(const std::string& fd, Use use)
{
    // The table is created by the first successful open and is absent after dispose().
    if (!m_fdArray)
        return nullptr;
    for (OpenFile& file : *m_fdArray) {
        if (file.fd != fd)
            continue;
        // A read-only file is hidden from writers and a write-only one from readers; type 2 passes
        // both. A descriptor of the wrong type therefore looks the same as an unknown one.
        if ((use == Use::Read && file.type == 1) || (use == Use::Write && file.type == 0))
            continue;
        // Points into the vector, so it is good only until the table next grows or shrinks, and
        // only while the caller holds the mutex.
        return &file;
    }
    return nullptr;
}

std::string XQFileSystem::drawDescriptor()
{
    // Drawn again while it names an open file, so that every descriptor reaches its own file.
    while (true) {
        // The mask keeps the low 31 bits, so the text is a plain non-negative number whatever the
        // source returns: -1 gives "2147483647".
        std::string fd = std::to_string(descriptorSource.load()() & 0x7FFFFFFF);
        if (!find(fd, Use::Any))
            return fd;
    }
}

XQFileSystem::Answer XQFileSystem::open(const base::Value& param)
{
    std::lock_guard lock(m_mutex);
    // Clears the paging range on every way out of open, failures included. Declared after the
    // lock, it is destroyed first, while the mutex is still held.
    struct Reset {
        XQFileSystem& fs;
        ~Reset()
        {
            fs.m_currentOffset = 0;
            fs.m_currentLength = 0;
        }
    } reset { *this };

    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(1, "parameter error");
    const base::Value* flags = objectForKey(param, "flags");
    // Missing or unknown flags mean update, so they need a path granted for writing.
    int type = 2;
    if (flags && flags->is_string() && flags->get<std::string>() == "read")
        type = 0;
    else if (flags && flags->is_string() && flags->get<std::string>() == "write")
        type = 1;
    // Reading asks the confinement for reading; writing and updating for writing. A file that may
    // be read but not written cannot be opened for writing.
    auto path = type == 0 ? readablePath(param, "path") : writablePath(param, "path");
    struct stat info;
    bool found = path && ::stat(path->c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    if (!found) {
        // Tells a file the page may read but not write (code 4) from one that does not exist for
        // it (code 1).
        auto readable = type == 0 ? std::nullopt : readablePath(param, "path");
        if (readable && ::stat(readable->c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return Answer::failure(4, "permission denied");
        return Answer::failure(1, "file does not exist");
    }

    // A page holds a bounded number of descriptors: past it, the file is answered as one whose
    // handle cannot be opened.
    if (m_fdArray && m_fdArray->size() >= base::limits::maxOpenFilesPerPage)
        return type == 0 ? Answer::failure(2, "file not readable") : Answer::failure(4, "permission denied");

    // The real path is opened without following a link at its last place (one planted since the
    // decision), and only a regular file is kept, never a folder.
    static const int modes[] = { O_RDONLY, O_WRONLY, O_RDWR };
    // There is no O_CREAT here: opening never makes a file, and createFile is a separate
    // operation.
    int handle = ::open(path->c_str(), modes[type] | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    // Asked of the handle itself, because the path may name something else since the stat above.
    // This also turns away devices and pipes, which that check lets through.
    if (handle >= 0 && (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(handle);
        return Answer::failure(1, "file does not exist");
    }
    if (handle < 0)
        return type == 0 ? Answer::failure(2, "file not readable") : Answer::failure(4, "permission denied");

    if (!m_fdArray)
        m_fdArray.emplace();
    // Drawn only once the file is open, so a failed open leaves the table and the current
    // descriptor as they were.
    std::string fd = drawDescriptor();
    m_fdArray->push_back({ fd, handle, type });
    m_currentFs = fd;
    return Answer::success({ { "fd", fd } });
}

XQFileSystem::Answer XQFileSystem::read(const base::Value& param)
{
    std::lock_guard lock(m_mutex);
    std::string fd = stringValueForKey(param, "fd", "");
    // Set before the lookup: after a read with an unknown descriptor, paging finds no file either,
    // until another open or read names a good one.
    m_currentFs = fd;
    OpenFile* file = find(fd, Use::Read);
    if (!file)
        return Answer::failure(1, "file does not exist");
    // Kept even if the read below fails, since readPage steps from this range.
    m_currentOffset = integerValueForKey(param, "offset", base::NumberKind::ByteOffset, 0);
    m_currentLength = integerValueForKey(param, "length", base::NumberKind::ByteOffset, 0);
    auto read = readRange(file->handle, m_currentOffset, m_currentLength);
    if (read.tooLarge)
        return Answer::tooLargeToRead();
    if (!read.bytes)
        return Answer::failure(2, "file is empty");
    // The range is counted in bytes, so one that cuts a multi-byte character in two is answered
    // with code 3.
    if (!isValidUTF8(*read.bytes))
        return Answer::failure(3, "encodeing error");
    return Answer::success({ { "data", std::move(*read.bytes) } });
}

// Steps by the length last asked for, not by the bytes received, and takes its file from the last
// open or read. Just after an open both offset and length are 0, so either direction reads the
// whole file.
XQFileSystem::Answer XQFileSystem::readPage(const base::Value& param, bool up)
{
    std::lock_guard lock(m_mutex);
    const base::Value* coding = objectForKey(param, "codingType");
    // A missing, non-text or empty "codingType" means UTF-8; any other text selects GB18030.
    bool utf8 = !coding || !coding->is_string() || coding->get<std::string>().empty()
        || coding->get<std::string>() == "utf8";
    OpenFile* file = m_currentFs ? find(*m_currentFs, Use::Read) : nullptr;
    if (!file)
        return Answer::failure(1, "file does not exist");
    // Not clamped at the start: paging up before it keeps falling, as many pages down come back
    // (within the byte offsets' range either way, so that no sum overflows).
    constexpr auto farthest = static_cast<int64_t>(base::limits::maxByteOffset);
    // After a read at offset 100 with length 50, down goes to 150 and up to 50. From 0, up goes to
    // -50, where readRange gives the first bytes again, and one down returns to 0.
    m_currentOffset = std::clamp<int64_t>(
        up ? m_currentOffset - m_currentLength : m_currentOffset + m_currentLength, -farthest, farthest);
    auto read = readRange(file->handle, m_currentOffset, m_currentLength);
    if (read.tooLarge)
        return Answer::tooLargeToRead();
    if (!read.bytes)
        return Answer::failure(2, "file not readable");
    std::optional<std::string> text;
    if (utf8)
        text = isValidUTF8(*read.bytes) ? std::optional<std::string>(std::move(*read.bytes)) : std::nullopt;
    else
        text = XQFileTextCoding::decodeGB18030(*read.bytes);
    if (!text)
        return Answer::failure(3, "encodeing error");
    return Answer::success({ { "data", std::move(*text) } });
}

XQFileSystem::Answer XQFileSystem::write(const base::Value& param, bool sync)
{
    std::lock_guard lock(m_mutex);
    OpenFile* file = find(stringValueForKey(param, "fd", ""), Use::Write);
    if (!file)
        return Answer::failure(1, "file does not exist");
    std::string bytes = stringValueForKey(param, "data", "");
    bool overwrite = boolValueForKey(param, "overwrite", false);
    int64_t end = 0;
    // Without an "offset", the asynchronous form appends at the file's end, while the twin writes
    // from 0.
    if (!sync) {
        struct stat info;
        if (fstat(file->handle, &info) != 0)
            return Answer::failure(5, "Write failed");
        end = info.st_size;
    }
    int64_t offset = integerValueForKey(param, "offset", base::NumberKind::ByteOffset, end);
    // A write may not make the file larger than any device holds (a sparse file costs only its
    // written bytes, so such a size would be granted at no cost and then read as real), nor take
    // more than the storage has free: both are refused before anything is written.
    auto available = base::FileUtils::availableBytes(file->handle);
    // The sign is tested first because the sum is made in unsigned numbers, where a negative
    // offset would turn into a huge one. When the free space is unknown, that test is passed over.
    if (offset < 0 || static_cast<uint64_t>(offset) + bytes.size() > base::limits::maxWrittenFileEnd
        || (available && bytes.size() > *available))
        return Answer::failure(5, "Write failed");
    // Every step's failure (storage full, permission withdrawn) is answered, never a success.
    if (overwrite && ::ftruncate(file->handle, static_cast<off_t>(offset)) != 0)
        return Answer::failure(5, "Write failed");
    // Writing starts at the handle's position, so it is moved first. With 3 bytes at offset 4 of a
    // 10-byte file, "overwrite" has cut the file to 4 and it ends at 7; without it the length
    // stays 10. Success waits for fsync.
    if (::lseek(file->handle, static_cast<off_t>(offset), SEEK_SET) < 0
        || !base::FileUtils::writeAll(file->handle, bytes.data(), bytes.size()) || ::fsync(file->handle) != 0)
        return Answer::failure(5, "Write failed");
    return Answer::success();
}

XQFileSystem::Answer XQFileSystem::close(const base::Value& param)
{
    std::lock_guard lock(m_mutex);
    OpenFile* file = find(stringValueForKey(param, "fd", ""), Use::Any);
    if (!file)
        return Answer::failure(1, "file does not exist");
    ::close(file->handle);
    // Subtracting the start of the vector turns the pointer into an index. The current descriptor
    // is not cleared, so paging after closing it finds no file and answers code 1.
    m_fdArray->erase(m_fdArray->begin() + (file - m_fdArray->data()));
    return Answer::success();
}
