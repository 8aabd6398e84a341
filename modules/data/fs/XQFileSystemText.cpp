// XQFileSystem: a file read as one text, ranges of it read and spliced by UTF-16 position.

#include "modules/data/fs/XQFileSystem.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "modules/data/fs/XQFileTextCoding.h"
#include "platform/base/FileUtils.h"

#include <algorithm>
#include <sys/stat.h>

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
// there or it is not text.
std::optional<FileText> readExistingFileText(
    const std::optional<std::string>& path, XQFileSystem::Answer& failure)
{
    struct stat info;
    if (!path || ::stat(path->c_str(), &info) != 0) {
        failure = XQFileSystem::Answer::failure(1, "file does not exist");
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

} // namespace

XQFileSystem::Answer XQFileSystem::readByLength(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(7, "path exist err");
    auto path = readablePath(param, "path");
    XQFileSystem::Answer failure;
    auto file = readExistingFileText(path, failure);
    if (!file)
        return failure;
    if (file->text.empty())
        return Answer::failure(2, "file is empty");
    auto total = static_cast<int64_t>(file->text.size());
    base::Value substring = dictValueForKey(param, "substring", base::Value::object());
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
