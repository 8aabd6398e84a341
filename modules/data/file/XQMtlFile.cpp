/*
 * Lets the page pick one local file through the device's document picker and answers with its
 * path, name and size. The chosen path comes back later through a callback, which reaches
 * didPickDocument only while its call is still the current one in m_command. A newer call or
 * dispose closes the screen that is showing and changes m_command, so an outdated pick is ignored.
 */
#include "modules/data/file/XQMtlFile.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/PickerScreen.h"
#include "platform/device/SimulatedDevice.h"

#include <sys/stat.h>

#include <cstdio>

XQ_REGISTER_CLASS(XQMtlFile, XQModule)
{
    cls.instanceMethod("jsmethod_chooseLocalFiles:", &XQMtlFile::jsmethod_chooseLocalFiles);
}

const std::vector<std::string>& XQMtlFile::documentTypes()
{
    static const std::vector<std::string> types {
        "com.apple.iwork.pages.pages",
        "com.apple.iwork.numbers.numbers",
        "com.apple.iwork.keynote.key",
        "public.image",
        "com.apple.application",
        "public.item",
        "public.data",
        "public.content",
        "public.audiovisual-content",
        "public.movie",
        "public.audiovisual-content",
        "public.video",
        "public.audio",
        "public.text",
        "public.data",
        "public.zip-archive",
        "com.pkware.zip-archive",
        "public.composite-content",
        "public.text",
    };
    return types;
}

std::string XQMtlFile::getFileName(const std::string& path)
{
    std::string trimmed = path;
    // "/a/b/" gives "b". The loop stops at one character, so "/" stays whole here and ends as an
    // empty name.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string XQMtlFile::fileSizeText(const std::string& path)
{
    struct stat info { };
    float kilobytes = 0;
    // Units of 1024 bytes: a file of 1536 bytes gives "1.50". If stat fails, the text is "0.00".
    if (::stat(path.c_str(), &info) == 0)
        kilobytes = static_cast<float>(info.st_size) / 1024.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(kilobytes));
    return text;
}

void XQMtlFile::jsmethod_chooseLocalFiles(const std::shared_ptr<XQModuleMethodContext>& context)
{
    m_command = context;
    auto& picker = device::SimulatedDevice::shared().documentPicker();
    if (!picker.isAvailable()) {
        context->callbackWithRet(
            base::Value { { "status", false } }, base::Value { { "message", "不支持" } }, true);
        return;
    }
    // The call before, if its picker still shows, is replaced: its screen goes unanswered, as the
    // stored context is replaced.
    if (auto shown = m_pickerScreen.lock())
        shown->close();
    // Held weakly so that an open picker does not keep the module alive.
    std::weak_ptr<XQMtlFile> weakSelf = std::static_pointer_cast<XQMtlFile>(shared_from_this());
    m_pickerScreen = picker.present(documentTypes(), [weakSelf, context](std::optional<std::string> path) {
        auto self = weakSelf.lock();
        // An empty path is a cancel and gets no answer. Comparing contexts filters out a pick that
        // belongs to a replaced call.
        if (self && path && self->m_command == context)
            self->didPickDocument(*path);
    });
}

void XQMtlFile::didPickDocument(const std::string& path)
{
    if (!m_command)
        return;
    base::Value entry { { "filePath", path }, { "fileName", getFileName(path) },
        { "fileSize", fileSizeText(path) } };
    m_command->callbackWithRet(
        base::Value { { "status", true }, { "localfiles", base::Value::array({ std::move(entry) }) } },
        std::nullopt, true);
}

void XQMtlFile::dispose()
{
    // The page went: its picker goes with it, answering nothing, as a cancel does.
    if (auto shown = m_pickerScreen.lock())
        shown->close();
    // With no current context, a late pick fails the comparison in the callback.
    m_command.reset();
}
