/*
 * Turns XML into dictionaries and moves images and files between Base64 text and the sandbox.
 * Base64 input passes through lenientBase64Data, and a save then goes through targetPath to
 * XQPathConfinement::writeFile; reads go through pathForReading and fileBytes, where an empty
 * result stands for failure. parse, saveImage and decodeImgToBase64 answer by the "cbId" in their
 * parameters, the two jsmethod_ methods through their context. A call that lacks its main input
 * returns without any answer.
 */
#include "modules/data/transformation/XQTrans.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "modules/data/transformation/XQTransXMLReader.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <unistd.h>

XQ_REGISTER_CLASS(XQTrans, XQModule)
{
    cls.instanceMethod("parse:", &XQTrans::parse);
    cls.instanceMethod("saveImage:", &XQTrans::saveImage);
    cls.instanceMethod("decodeImgToBase64:", &XQTrans::decodeImgToBase64);
    cls.instanceMethod("jsmethod_saveFile:", &XQTrans::jsmethod_saveFile);
    cls.instanceMethod("jsmethod_decodeFileToBase64:", &XQTrans::jsmethod_decodeFileToBase64);
}

namespace {

const char* const invalidNameMessage = "文件名不合法";

// Base64 read leniently: characters outside the alphabet (line breaks, spaces, stray padding)
// are skipped, and a last group too short for a byte is dropped.
std::vector<uint8_t> lenientBase64Data(std::string_view text)
{
    // Padding is dropped with the other skipped characters and rebuilt from the count alone, so
    // "QUI=\n" becomes "QUI", then "QUI=", and gives the bytes "AB". Padding in the middle does
    // not end a text: "QQ==QQ==" is read as the single group "QQQQ" and gives three bytes.
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
            kept.push_back(c);
    }
    // A single left-over character carries 6 bits, too few for a byte: "QUJDR" loses its "R" and
    // gives "ABC".
    if (kept.size() % 4 == 1)
        kept.pop_back();
    while (kept.size() % 4 != 0)
        kept.push_back('=');
    return dataFromBase64String(kept).value_or(std::vector<uint8_t>());
}

// A name that stays one entry of its directory.
bool isSafeName(const std::string& name)
{
    // The ".." test covers the whole name, so "a..b.png" is refused as well. A zero byte is
    // refused because it would end the path early wherever it is passed on as a C string.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
        && name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string lowercasedExtension(const std::string& path)
{
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension, while "/a/b.PNG"
    // gives "png".
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A refused path, a missing file, a failed read and an empty file all give empty bytes; callers
// cannot tell them apart.
std::vector<uint8_t> fileBytes(const std::optional<std::string>& path)
{
    if (!path || !base::FileUtils::isFile(*path))
        return {};
    auto bytes = base::FileUtils::readBytes(*path);
    return bytes ? std::move(*bytes) : std::vector<uint8_t>();
}

} // namespace

std::optional<std::string> XQTrans::targetPath(const std::string& directory, const std::string& name) const
{
    // The name is checked before it is joined, so the join adds one component to the folder:
    // "pics" and "pics/" with "a.png" both give "pics/a.png".
    if (!isSafeName(name))
        return std::nullopt;
    // The entry the page names in its folder, granted for writing; the folder is made when the
    // file is written.
    return pathForWriting(directory.ends_with('/') ? directory + name : directory + "/" + name);
}

// XML ---------------------------------------------------------------------------------------------------

void XQTrans::parse(const base::Value& param)
{
    // Without a callback id nobody could receive the dictionary, so no work is done.
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    if (cbId < 0)
        return;
    std::string textKey = stringValueForKey(param, "customKey", "plainText");
    auto failure = [&](const char* msg) {
        sendResultEventWithCallbackId(cbId, std::nullopt, base::Value { { "msg", msg } }, true);
    };
    std::vector<uint8_t> input;
    // Non-empty "data" wins over "path"; an empty "data" counts as missing and lets "path" be
    // used.
    std::string data = stringValueForKey(param, "data", "");
    if (!data.empty()) {
        input.assign(data.begin(), data.end());
    } else if (objectForKey(param, "path")) {
        auto path = pathForReading(stringValueForKey(param, "path", ""));
        if (!path || !base::FileUtils::isFile(*path)) {
            failure("file does not exists");
            return;
        }
        // A file too long to be converted is not read at all.
        std::error_code error;
        // When the size cannot be found the file is read all the same, and dictionaryFromXML
        // applies the limit to the bytes it receives.
        auto size = std::filesystem::file_size(*path, error);
        if (!error && size > XQTransXMLReader::maxDocumentBytes) {
            failure(XQTransXMLReader::tooLargeMessage);
            return;
        }
        input = fileBytes(path);
    } else {
        return;
    }
    std::optional<base::Value> result;
    std::string refusal;
    try {
        // The re-encoding must come first, since it may rewrite the declared encoding that the XML
        // parser goes by. It can also lengthen the text (a two-byte GBK character commonly takes
        // three bytes in UTF-8), so a file that passed the size check above can still be refused
        // as too large.
        if (auto decoded = XQTransXMLReader::redecodedChineseData(std::move(input)))
            result = XQTransXMLReader::dictionaryFromXML(*decoded, textKey, &refusal);
    } catch (const std::exception&) {
        // Nothing the document holds may leave the call unanswered (memory running out included).
        result.reset();
    }
    if (!result) {
        // The reader fills refusal only for a depth or size limit; an empty one means some other
        // failure.
        failure(refusal.empty() ? "xml parse error" : refusal.c_str());
        return;
    }
    sendResultEventWithCallbackId(cbId, std::move(*result), std::nullopt, true);
}

// Images ------------------------------------------------------------------------------------------------

// Hands the image to the device's photo album, as the platform's save call does: the module
// learns nothing of the outcome.
void XQTrans::saveToPhotoAlbum(const std::vector<uint8_t>& bytes)
{
    auto image = ui::Image::fromData(bytes);
    std::string extension = image && !image->format().empty() ? image->format() : "png";
    // The process id keeps names of different processes apart, the counter those within one
    // process. The counter has no lock and relies on calls staying on the main thread.
    static unsigned counter = 0;
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error)
        temporary = "/tmp";
    std::string file = base::FileUtils::joinPath(temporary.string(),
        "xq-album-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "." + extension);
    // The temporary file is removed as soon as saveAsset returns, so the library must be done with
    // it by then. The removal also runs after a failed write, and its own error is ignored.
    if (base::FileUtils::writeAtomically(file, bytes))
        device::SimulatedDevice::shared().photoLibrary().saveAsset(file, false);
    std::filesystem::remove(file, error);
}

void XQTrans::saveImage(const base::Value& param)
{
    auto base64 = stringValueForKey(param, "base64Str");
    if (!base64)
        return;
    // Unlike in parse, a missing "cbId" does not stop the call: the image is still saved.
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    auto failure = [&](const char* msg) {
        sendResultEventWithCallbackId(
            cbId, base::Value { { "status", false } }, base::Value { { "msg", msg } }, true);
    };
    std::vector<uint8_t> bytes = lenientBase64Data(*base64);
    // Decoding only tests that the bytes are an image; the bytes saved are the ones received, not
    // encoded again.
    if (!ui::Image::fromData(bytes)) {
        failure("转换图片失败");
        return;
    }
    // The album step reports nothing, so the status answered below speaks only for the save into
    // the folder.
    if (boolValueForKey(param, "album", false))
        saveToPhotoAlbum(bytes);
    // Without a folder no file is written and the call still answers success, which lets a page
    // use the album alone.
    std::string directory = stringValueForKey(param, "imgPath", "");
    if (!directory.empty()) {
        std::string name = stringValueForKey(param, "imgName", "tessaryn.png");
        // targetPath checks the name too, but returns nothing for a refused place as well;
        // checking here first gives a bad name its own message.
        if (!isSafeName(name)) {
            failure(invalidNameMessage);
            return;
        }
        auto target = targetPath(directory, name);
        if (!target || !XQPathConfinement::writeFile(*target, bytes)) {
            failure("保存图片失败");
            return;
        }
    }
    sendResultEventWithCallbackId(cbId, base::Value { { "status", true } }, std::nullopt, true);
}

void XQTrans::decodeImgToBase64(const base::Value& param)
{
    auto imgPath = stringValueForKey(param, "imgPath");
    if (!imgPath)
        return;
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    auto failure = [&](const char* msg) {
        sendResultEventWithCallbackId(
            cbId, base::Value { { "status", false } }, base::Value { { "msg", msg } }, true);
    };
    auto path = pathForReading(*imgPath);
    auto image = ui::Image::fromData(fileBytes(path));
    if (!image) {
        failure("读取图片失败");
        return;
    }
    // The file's extension, not its content, picks the format: a JPEG named "a.PNG" comes back as
    // PNG, and a GIF named "a.gif" as JPEG at quality 1.0. The path is read only once an image was
    // decoded, since a refused path supplies no bytes.
    std::vector<uint8_t> encoded
        = lowercasedExtension(*path) == "png" ? image->pngData() : image->jpegData(1.0);
    if (encoded.empty()) {
        failure("不支持的图片格式");
        return;
    }
    sendResultEventWithCallbackId(cbId,
        base::Value { { "base64Str", base64EncodedString(encoded) }, { "status", true } }, std::nullopt,
        true);
}

// Files -------------------------------------------------------------------------------------------------

void XQTrans::jsmethod_saveFile(const std::shared_ptr<XQModuleMethodContext>& context)
{
    const base::Value& param = context->param();
    auto base64 = stringValueForKey(param, "base64Str");
    if (!base64)
        return;
    auto failure = [&](const char* msg) {
        context->callbackWithRet(base::Value { { "status", false } }, base::Value { { "msg", msg } }, true);
    };
    std::vector<uint8_t> bytes = lenientBase64Data(*base64);
    std::string directory = stringValueForKey(param, "filePath", "");
    // Text that decodes to nothing is refused, so an empty file cannot be created this way.
    if (bytes.empty() || directory.empty()) {
        failure("转换文件失败");
        return;
    }
    // A missing "fileName" is refused like an unsafe one: there is no name to save under.
    std::string name = stringValueForKey(param, "fileName", "");
    if (!isSafeName(name)) {
        failure(invalidNameMessage);
        return;
    }
    auto target = targetPath(directory, name);
    if (!target || !XQPathConfinement::writeFile(*target, bytes)) {
        failure("保存文件失败");
        return;
    }
    context->callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
}

void XQTrans::jsmethod_decodeFileToBase64(const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto pageText = stringValueForKey(context->param(), "filePath");
    if (!pageText)
        return;
    std::vector<uint8_t> bytes = fileBytes(pathForReading(*pageText));
    // An empty file is answered as a failed read, because fileBytes returns the same empty result
    // for both.
    if (bytes.empty()) {
        context->callbackWithRet(
            base::Value { { "status", false } }, base::Value { { "msg", "读取文件失败" } }, true);
        return;
    }
    context->callbackWithRet(
        base::Value { { "base64Str", base64EncodedString(bytes) }, { "status", true } }, std::nullopt, true);
}
