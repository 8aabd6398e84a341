// XQFileSystem: a file read as one text, ranges of it read and spliced by UTF-16 position.

#include "modules/data/fs/XQFileSystem.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "modules/data/fs/XQFileTextCoding.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileText {
    std::u16string text;
    bool utf8 = false;
};

// The whole file as text: UTF-8 when it decodes to a non-empty text, else GB 18030. Nothing when
// it cannot be read or is neither.
std::optional<FileText> readFileText(const std::string& path)
{
    auto bytes = base::FileUtils::readText(path);
    if (!bytes)
        return std::nullopt;
    if (!bytes->empty() && isValidUTF8(*bytes))
        return FileText { toUTF16(*bytes), true };
    auto decoded = XQFileTextCoding::decodeGB18030(*bytes);
    if (!decoded)
        return std::nullopt;
    return FileText { toUTF16(*decoded), false };
}

// The file at the resolved path as text; nothing, with the failure to answer, when nothing is
// there, it is not text or it is larger than a read may hold.
std::optional<FileText> readExistingFileText(
    const std::optional<std::string>& path, XQFileSystem::Answer& failure)
{
    struct stat info;
    if (!path || ::stat(path->c_str(), &info) != 0) {
        failure = XQFileSystem::Answer::failure(1, "file does not exist");
        return std::nullopt;
    }
    if (info.st_size > static_cast<off_t>(base::limits::maxFileReadBytes)) {
        failure = XQFileSystem::Answer::tooLargeToRead();
        return std::nullopt;
    }
    auto file = readFileText(*path);
    if (!file)
        failure = XQFileSystem::Answer::failure(3, "encodeing error");
    return file;
}

// A position brought into the text: one that is negative or not below the length becomes the
// last character's.
int64_t intoText(int64_t start, int64_t length)
{
    return start < 0 || start >= length ? length - 1 : start;
}

// A file read through in chunks of whole UTF-8 characters, so that a range of its text is found
// holding only that range, whatever the file's size.
class ChunkedUTF8 {
public:
    explicit ChunkedUTF8(int handle)
        : m_handle(handle)
    {
    }
    // The next chunk, ending where a character ends (bytes cut off at the end of the file come
    // last, as they are); nothing at the end of the file or on a failed read (`failed()`).
    std::optional<std::string_view> next()
    {
        m_buffer.erase(0, m_taken);
        m_taken = 0;
        size_t carried = m_buffer.size();
        m_buffer.resize(chunkSize);
        ssize_t got = 0;
        do
            got = ::read(m_handle, m_buffer.data() + carried, m_buffer.size() - carried);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            m_failed = true;
        m_buffer.resize(carried + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (m_buffer.empty() || got < 0)
            return std::nullopt;
        m_taken = got == 0 ? m_buffer.size() : wholeCharacters(m_buffer);
        return std::string_view(m_buffer).substr(0, m_taken);
    }
    bool failed() const { return m_failed; }

    // The UTF-16 units of a chunk when it is valid UTF-8 (one per character, two for those outside
    // the basic plane); nothing otherwise. Runs of ASCII are taken eight bytes at a time.
    static std::optional<int64_t> units(std::string_view chunk)
    {
        const size_t size = chunk.size();
        int64_t count = 0;
        size_t i = 0;
        while (i < size) {
            uint64_t word;
            while (i + sizeof word <= size) {
                std::memcpy(&word, chunk.data() + i, sizeof word);
                if (word & 0x8080808080808080ull)
                    break;
                i += sizeof word;
                count += sizeof word;
            }
            if (i >= size)
                break;
            size_t length = characterLength(static_cast<unsigned char>(chunk[i]));
            if (i + length > size || !isValidUTF8(chunk.substr(i, length)))
                return std::nullopt;
            count += length == 4 ? 2 : 1;
            i += length;
        }
        return count;
    }
    static size_t characterLength(unsigned char lead)
    {
        return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }

private:
    static constexpr size_t chunkSize = 1 << 20;
    // The bytes before a character that the end of `bytes` cuts off.
    static size_t wholeCharacters(std::string_view bytes)
    {
        size_t size = bytes.size();
        for (size_t back = 1; back <= 3 && back <= size; ++back) {
            auto c = static_cast<unsigned char>(bytes[size - back]);
            if ((c & 0xC0) != 0x80)
                return characterLength(c) > back ? size - back : size;
        }
        return size;
    }

    int m_handle;
    std::string m_buffer;
    size_t m_taken = 0;
    bool m_failed = false;
};

struct StreamedRange {
    std::optional<std::string> content; // nothing: the file is not (non-empty) UTF-8, or unread
    bool tooLarge = false;
    bool unreadable = false;
};

// readByLength on a UTF-8 file without holding it: one pass checks that the whole file is UTF-8
// (its encoding decides the answer) and counts its units, a second keeps the range.
StreamedRange streamedRange(const std::string& path, const base::Value& substring)
{
    StreamedRange result;
    int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        result.unreadable = true;
        return result;
    }
    std::unique_ptr<int, void (*)(int*)> closer(&handle, [](int* open) { ::close(*open); });
    int64_t total = 0;
    ChunkedUTF8 scan(handle);
    while (auto chunk = scan.next()) {
        auto units = ChunkedUTF8::units(*chunk);
        if (!units)
            return result;
        total += *units;
    }
    if (scan.failed())
        result.unreadable = true;
    if (scan.failed() || total == 0 || ::lseek(handle, 0, SEEK_SET) != 0)
        return result;

    int64_t start = intoText(integerValueForKey(substring, "start", base::NumberKind::Quantity, 0), total);
    int64_t length = integerValueForKey(substring, "length", base::NumberKind::Quantity, total);
    length = std::clamp<int64_t>(length, 0, total - start);
    const int64_t end = start + length;
    std::string picked;
    bool cutFront = false; // the range starts on the second half of a surrogate pair
    bool cutBack = false; // it ends after the first half of one
    int64_t position = 0;
    ChunkedUTF8 range(handle);
    while (length > 0 && position < end) {
        auto chunk = range.next();
        if (!chunk)
            break;
        for (size_t i = 0; i < chunk->size() && position < end;) {
            size_t bytes = ChunkedUTF8::characterLength(static_cast<unsigned char>((*chunk)[i]));
            int64_t units = bytes == 4 ? 2 : 1;
            if (position + units > start) {
                cutFront |= position < start;
                cutBack |= position + units > end;
                picked.append(*chunk, i, bytes);
            }
            position += units;
            i += bytes;
        }
        if (picked.size() > base::limits::maxFileReadBytes) {
            result.tooLarge = true;
            return result;
        }
    }
    // The halves of a cut pair outside the range go; the half inside is a lone surrogate, made
    // U+FFFD.
    std::u16string units = toUTF16(picked);
    if (cutFront && !units.empty())
        units.erase(0, 1);
    if (cutBack && !units.empty())
        units.pop_back();
    result.content = XQFileTextCoding::fromUTF16Lenient(units);
    return result;
}

} // namespace

XQFileSystem::Answer XQFileSystem::readByLength(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(7, "path exist err");
    auto path = readablePath(param, "path");
    base::Value substring = dictValueForKey(param, "substring", base::Value::object());
    struct stat info;
    if (path && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        StreamedRange range = streamedRange(*path, substring);
        if (range.tooLarge)
            return Answer::tooLargeToRead();
        if (range.content)
            return Answer::success({ { "content", std::move(*range.content) }, { "codingType", "utf8" } });
        if (range.unreadable)
            return Answer::failure(3, "encodeing error");
    }
    // Not UTF-8 (or empty): read whole, as GB 18030.
    XQFileSystem::Answer failure;
    auto file = readExistingFileText(path, failure);
    if (!file)
        return failure;
    if (file->text.empty())
        return Answer::failure(2, "file is empty");
    auto total = static_cast<int64_t>(file->text.size());
    // Positions and counts of UTF-16 units, signed (a negative start means the last character),
    // then brought into the text.
    int64_t start = intoText(integerValueForKey(substring, "start", base::NumberKind::Quantity, 0), total);
    int64_t length = integerValueForKey(substring, "length", base::NumberKind::Quantity, total);
    // A range reaching past the end ends at the end; a negative length takes nothing.
    length = std::clamp<int64_t>(length, 0, total - start);
    std::u16string_view range(file->text);
    std::string content = XQFileTextCoding::fromUTF16Lenient(
        range.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
    return Answer::success({ { "content", content }, { "codingType", file->utf8 ? "utf8" : "gbk" } });
}

XQFileSystem::Answer XQFileSystem::writeByLength(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(7, "path exist err");
    const base::Value* given = objectForKey(param, "content");
    if (!given || !given->is_string() || given->get<std::string>().empty())
        return Answer::failure(7, "path exist err");
    std::string content = given->get<std::string>();
    const base::Value* coding = objectForKey(param, "codingType");
    bool gbk = coding && coding->is_string() && coding->get<std::string>() == "gbk";
    auto path = readablePath(param, "path");
    XQFileSystem::Answer failure;
    auto file = readExistingFileText(path, failure);
    if (!file)
        return failure;

    std::optional<std::string> stored;
    if (file->text.empty()) {
        stored = content;
    } else {
        std::u16string text = file->text;
        std::u16string addition = toUTF16(content);
        auto total = static_cast<int64_t>(text.size());
        base::Value place = dictValueForKey(param, "place", base::Value::object());
        int64_t start = integerValueForKey(place, "start", base::NumberKind::Quantity, 0);
        int64_t strategy = integerValueForKey(place, "strategy", base::NumberKind::Quantity, -1);
        if (strategy == -1) {
            if (start >= total || start < 0)
                return Answer::failure(5, "Start position err");
            text.resize(static_cast<size_t>(start));
            text += addition;
        } else if (strategy == 0) {
            text.insert(static_cast<size_t>(intoText(start, total)), addition);
        } else {
            start = intoText(start, total);
            // A count past the end deletes to the end; a negative one deletes nothing.
            int64_t count = std::clamp<int64_t>(strategy, 0, total - start);
            text.erase(static_cast<size_t>(start), static_cast<size_t>(count));
            text += addition;
        }
        stored = XQFileTextCoding::fromUTF16(text);
    }
    if (stored && gbk)
        stored = XQFileTextCoding::encodeGB18030(*stored);
    // Stored only where the page may write, replacing the regular file in one step.
    auto target = writablePath(param, "path");
    if (!stored || !target || !XQPathConfinement::writeFile(*target, *stored, false))
        return Answer::failure(5, "Write failed");
    return Answer::success();
}
