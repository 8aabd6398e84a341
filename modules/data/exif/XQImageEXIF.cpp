/*
 * Answers two page calls, one reading an image's properties and one saving a copy with new EXIF
 * fields. Both take a path, load the whole file through fileBytes, let ImageSource identify the
 * image, and pass its type on to XQExifData, which does the metadata work. Reading treats an
 * unusable file as a success with an empty value, while writing reports it as a failure. The
 * source file is never written to: the copy goes into the app's documents folder, and its path is
 * in the answer.
 */
#include "modules/data/exif/XQImageEXIF.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/exif/XQExifData.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/ImageSource.h"

#include <chrono>
#include <cstdio>

XQ_REGISTER_CLASS(XQImageEXIF, XQModule)
{
    cls.instanceMethod("jsmethod_getValue:", &XQImageEXIF::jsmethod_getValue);
    cls.instanceMethod("jsmethod_setValue:", &XQImageEXIF::jsmethod_setValue);
}

namespace {

void answerFailure(XQModuleMethodContext& context, const char* msg)
{
    context.callbackWithRet(base::Value { { "status", false }, { "msg", msg } }, std::nullopt, true);
}

// The bytes of the page-given file where the page may read it; none for a refused or missing one.
std::vector<uint8_t> fileBytes(const XQModule& module, const std::string& pageText)
{
    // A refused path and a missing file give the same empty bytes, so the page cannot tell one
    // from the other.
    auto path = module.pathForReading(pageText);
    if (!path || !base::FileUtils::isFile(*path))
        return {};
    auto bytes = base::FileUtils::readBytes(*path);
    return bytes ? std::move(*bytes) : std::vector<uint8_t>();
}

// A value of a request group as text: a number becomes its decimal text; others are left out.
std::optional<std::string> textField(const base::Value& group, const char* key)
{
    const base::Value* value = objectForKey(group, key);
    if (!value || (!value->is_string() && !value->is_number()))
        return std::nullopt;
    return stringValueForKey(group, key, "");
}

// The time text output files are named with: milliseconds since 1970, rounded.
std::string timeText()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[32];
    // Current times have 13 digits, which a double holds exactly and the buffer has ample room
    // for.
    std::snprintf(text, sizeof text, "%.0f", std::chrono::duration<double, std::milli>(now).count());
    return text;
}

} // namespace

void XQImageEXIF::jsmethod_getValue(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string pageText = stringValueForKey(context->param(), "path", "");
    if (pageText.empty()) {
        answerFailure(*context, "路径不能为空");
        return;
    }
    std::vector<uint8_t> bytes = fileBytes(*this, pageText);
    base::Value value = base::Value::object();
    if (auto source = ui::ImageSource::create(bytes)) {
        // This replaces the whole dictionary, so the size and colour keys have to be added after
        // it.
        value = XQExifData::properties(bytes, source->type());
        value["PixelWidth"] = source->pixelWidth();
        value["PixelHeight"] = source->pixelHeight();
        // Colour model and depth are fixed answers, not measured from the image.
        value["ColorModel"] = "RGB";
        value["Depth"] = 8;
    }
    context->callbackWithRet(
        base::Value { { "status", true }, { "value", std::move(value) } }, std::nullopt, true);
}

void XQImageEXIF::jsmethod_setValue(const std::shared_ptr<XQModuleMethodContext>& context)
{
    const base::Value& param = context->param();
    std::string pageText = stringValueForKey(param, "path", "");
    if (pageText.empty()) {
        answerFailure(*context, "路径不能为空");
        return;
    }
    base::Value exif = dictValueForKey(param, "exif", base::Value::object());
    base::Value gps = dictValueForKey(param, "gps", base::Value::object());
    // Filled by position, so the order must follow the declaration of Fields. All six have the
    // same type, and a swapped pair would still compile.
    XQExifData::Fields fields { textField(exif, "dateTimeOriginal"), textField(exif, "userComment"),
        textField(gps, "latitude"), textField(gps, "latitudeRef"), textField(gps, "longitude"),
        textField(gps, "longitudeRef") };

    std::vector<uint8_t> bytes = fileBytes(*this, pageText);
    auto source = ui::ImageSource::create(bytes);
    std::optional<std::vector<uint8_t>> copy;
    if (source)
        copy = XQExifData::withFields(bytes, source->type(), fields);
    // One failure covers an unreadable file, bytes that are no image, and a type or block that
    // cannot be written.
    if (!copy) {
        answerFailure(*context, "添加exif信息失败");
        return;
    }
    std::string documents = XQPathResolver::appDocumentPath();
    std::string target = XQPathResolver::joinPathComponent(documents, timeText() + ".jpeg");
    // The copy is complete in memory by now, so the failures above leave no file behind.
    if (!XQPathConfinement::writeFile(target, *copy)) {
        answerFailure(*context, "添加exif信息失败");
        return;
    }
    context->callbackWithRet(
        base::Value { { "status", true }, { "msg", "添加exif信息成功" }, { "imagePath", target } },
        std::nullopt, true);
}
