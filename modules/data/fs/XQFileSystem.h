#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/SerialLane.h"
#include "platform/base/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The file-system module: descriptors opened on sandbox files and read or written by byte
// position, paging reads through the current descriptor, entries and attributes by path, MD5
// digests, file cutting and text ranges by path. Every operation has a synchronous twin named
// with "Sync" that returns one dictionary instead of answering.
//
// Every path a page gives goes through the engine's confinement (XQPathConfinement): operations
// that open, list, stat or read ask for reading, those that create, replace, append, rename or
// remove ask for writing (a move's source too), and they then act on the real path granted. A path
// refused for reading counts as one where nothing exists; one that may be read but not written is
// answered with the operation's permission failure. Descriptors open the real path without
// following a link at its last place, and never a folder.
//
// The open-file table and the paging state belong to the instance (one page). Every call, of
// either form, runs off the main thread on the page's own lane, one at a time in the order the
// page made them (its paths decided against the page as it was when it called); answers come back
// on the main thread, once each, and a twin waits there for its turn. A read holds at most
// base::limits::maxFileReadBytes (more answers code 2, "file too large to read at once"), and a
// page holds at most maxOpenFilesPerPage descriptors (more are answered as a handle that cannot be
// opened: code 2 for reading, 4 otherwise).
class XQFileSystem : public XQModule {
public:
    // What one operation found: the result dictionary ("status" and the operation's keys), the
    // error code (0 on success) and the message when one was set.
    struct Answer {
        base::Value result = base::Value { { "status", false } };
        int code = 0;
        std::optional<std::string> msg;

        static Answer failure(int code, std::string msg);
        // Code 2 with this message: a read that would hold more than base::limits::maxFileReadBytes.
        static Answer tooLargeToRead();
        static Answer success(base::Value keys = base::Value::object());
        bool succeeded() const;
        // {"code": code} plus "msg" when set: the asynchronous error dictionary.
        base::Value errorDictionary() const;
        // The twin's dictionary: the result, "code" when it failed, "msg" when set.
        base::Value syncDictionary() const;
    };

    XQFileSystem() = default;
    ~XQFileSystem() override;
    void dispose() override;

    // Descriptors, open, read, write and close ---------------------------------------------------
    Answer open(const base::Value& param);
    Answer read(const base::Value& param);
    Answer readPage(const base::Value& param, bool up);
    Answer write(const base::Value& param, bool sync);
    Answer close(const base::Value& param);

    // Entries and attributes -----------------------------------------------------------------------
    // exist and getAttribute answer in forms of their own (see the .cpp).
    base::Value exist(const base::Value& param, bool sync);
    Answer createDir(const base::Value& param);
    Answer createFile(const base::Value& param);
    Answer remove(const base::Value& param);
    Answer copyTo(const base::Value& param, bool move, bool sync);
    Answer rename(const base::Value& param);
    Answer readDir(const base::Value& param);
    void getAttribute(const base::Value& param);
    base::Value getAttributeSync(const base::Value& param);
    static int64_t folderSizeAtPath(const std::string& path);
    static int64_t fileSizeAtPath(const std::string& path);

    // Digest and file cutting -------------------------------------------------------------------------
    void getMD5(const base::Value& param);
    base::Value getMD5Sync(const base::Value& param);
    static std::optional<std::string> getFileMD5WithPath(const std::string& path);
    void cutFile(const base::Value& param);
    base::Value cutFileSync(const base::Value& param);

    // Text ranges by path -------------------------------------------------------------------------------
    Answer readByLength(const base::Value& param);
    Answer writeByLength(const base::Value& param);

    // Test and diagnostic access to the paging state.
    int64_t currentOffset() const { return m_currentOffset; }
    int64_t currentLength() const { return m_currentLength; }
    std::optional<std::string> currentFs() const { return m_currentFs; }
    size_t openCount() const;

    // The descriptor source: the process's random() unless replaced (tests force collisions).
    using DescriptorSource = long (*)();
    static void setDescriptorSourceForTesting(DescriptorSource source);

    // The call's work on the page's lane, its paths taken against the page as it is now; `later`
    // returns at once, `inTurn` waits for the work's turn and returns its value.
    void later(std::function<void(XQFileSystem&)> work);
    base::Value inTurn(const std::function<base::Value(XQFileSystem&)>& work);
    // Hands the answer to the page on the main thread.
    void answer(int64_t cbId, std::optional<base::Value> result, std::optional<base::Value> error);

private:
    struct OpenFile {
        std::string fd;
        int handle = -1;
        int type = 0; // 0 read, 1 write, 2 update
    };
    enum class Use { Read, Write, Any };

    // The real path granted for the page's text (or the text under `key`); nothing for an empty
    // text, a refused one or an address that names no file.
    std::optional<std::string> readablePath(const std::string& text) const;
    std::optional<std::string> readablePath(const base::Value& param, const char* key) const;
    std::optional<std::string> writablePath(const base::Value& param, const char* key) const;
    // True when the text under `key` may be read and something is there: a write refused on it is
    // a permission failure rather than a missing file.
    bool readableEntryAt(const base::Value& param, const char* key) const;
    // The real path of the entry `name` in `folder` (a real path already granted for reading), when
    // the page may create or replace it; nothing otherwise.
    std::optional<std::string> entryForWriting(const std::string& folder, const std::string& name) const;
    OpenFile* find(const std::string& fd, Use use);
    std::string drawDescriptor();

    // The cut shared by cutFile and cutFileSync: the piece paths, or nothing on failure.
    std::optional<std::vector<std::string>> cut(const std::string& source, const std::string& directory);
    std::optional<std::string> createSingleCutFile(const std::string& source, int64_t index,
        int64_t pieceSize, int64_t fileSize, int64_t count, const std::string& directory);
    void cutCallBack(
        const std::optional<std::vector<std::string>>& pieces, const char* success, const char* msg);

    // The page's address and widget when the running call was made: paths are decided against
    // them. And how many times the module had been disposed then: a digest stops when the page
    // goes.
    struct PathBase {
        std::optional<std::string> url;
        std::shared_ptr<XQWidget> widget;
        uint64_t disposals = 0;
    };
    PathBase pathBaseNow() const;
    std::shared_ptr<XQWidget> pathWidget() const;
    // Whether dispose() came after the running call was made.
    bool disposedSinceCall() const;

    base::SerialLane m_lane;
    std::optional<PathBase> m_pathBase; // set while a call runs on the lane
    std::atomic<uint64_t> m_disposals { 0 };
    mutable std::recursive_mutex m_mutex;
    int64_t m_currentOffset = 0;
    int64_t m_currentLength = 0;
    int64_t m_cbId = 0;
    int32_t m_cutSize = 1;
    std::optional<std::string> m_currentFs;
    std::optional<std::vector<OpenFile>> m_fdArray;
};
