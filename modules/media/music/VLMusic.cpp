/*
 * Answers a page's calls on the device's music library, each call replying through its own
 * context. Scanning and picking both feed their songs to one record builder, which encodes artwork
 * at once, writes the files on a background queue and replies after that. Copying a song runs an
 * asynchronous export, and the module holds one current export session that copy, cancel and the
 * export's completion all change. Thumbnails and exported songs share a cache tree in which the
 * hash of a song's address serves as file name, so later calls can find earlier results. Cleaning
 * removes that tree or one of its folders.
 */
#include "modules/media/music/VLMusic.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/device/MusicLibrary.h"
#include "platform/device/PickerScreen.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

XQ_REGISTER_CLASS(VLMusic, XQModule)
{
    // These strings are the names the methods are registered under, so changing one changes what
    // callers must use, while the C++ method behind it can be renamed freely.
    cls.instanceMethod("jsmethod_authorizationForMusic:", &VLMusic::jsmethod_authorizationForMusic);
    cls.instanceMethod("jsmethod_requestAuthorization:", &VLMusic::jsmethod_requestAuthorization);
    cls.instanceMethod("jsmethod_scanMusic:", &VLMusic::jsmethod_scanMusic);
    cls.instanceMethod("jsmethod_presentMusic:", &VLMusic::jsmethod_presentMusic);
    cls.instanceMethod("jsmethod_copyToSandbox:", &VLMusic::jsmethod_copyToSandbox);
    cls.instanceMethod("jsmethod_cancelCopyToSandbox:", &VLMusic::jsmethod_cancelCopyToSandbox);
    cls.instanceMethod("jsmethod_cleanCach:", &VLMusic::jsmethod_cleanCach);
}

namespace {

device::MusicLibrary& library()
{
    return device::SimulatedDevice::shared().musicLibrary();
}

base::Value failure(int code)
{
    return base::Value { { "code", code } };
}

} // namespace

// Names and places ------------------------------------------------------------------------------------

const char* VLMusic::authorizationName(int status)
{
    // The number comes from casting device::MusicAuthorization, so that enum's values must stay in
    // step with these cases. Zero and any number not listed read as "notDetermined".
    switch (status) {
    case 1:
        return "denied";
    case 2:
        return "restricted";
    case 3:
        return "authorized";
    default:
        return "notDetermined";
    }
}

std::string VLMusic::cachePath(CachePlace place, const std::string& name, const std::string& extension)
{
    std::string root = XQPathResolver::appLibraryCachesPath() + "/VLMusic";
    // The folder places return without touching the disk, which lets the cleaning call see whether
    // a folder really exists. The two file places go on to create their folder, so a caller can
    // write to the result straight away: AudioFile with "ab" and "mp3" gives
    // ".../VLMusic/audioFile/ab.mp3".
    switch (place) {
    case CachePlace::ThumbnailFolder:
        return root + "/thumbFile";
    case CachePlace::AudioFolder:
        return root + "/audioFile";
    case CachePlace::Root:
        return root;
    case CachePlace::ThumbnailFile:
    case CachePlace::AudioFile:
        break;
    }
    std::string folder = root + (place == CachePlace::ThumbnailFile ? "/thumbFile" : "/audioFile");
    base::FileUtils::createDirectory(folder);
    return folder + "/" + name + "." + extension;
}

std::string VLMusic::fileNameForURL(const std::string& url)
{
    // A hash gives a name of fixed length without slashes or other characters an address may hold,
    // and the same address leads back to the same file.
    return XQSecurityUtils::sha256Value(url);
}

// Song records --------------------------------------------------------------------------------------

void VLMusic::buildRecords(const std::vector<device::MusicTrack>& songs, bool cloudItemsCount,
    const std::optional<base::Value>& thumbnail, RecordsCompletion completion) const
{
    struct Write {
        std::string path;
        std::vector<uint8_t> data;
    };
    // Both lists are shared because they outlive this call: the background job reads the writes,
    // and its completion hands over the records.
    auto records = std::make_shared<base::Value>(base::Value::array());
    auto writes = std::make_shared<std::vector<Write>>();
    for (const device::MusicTrack& song : songs) {
        if (song.isCloudItem && !cloudItemsCount)
            continue;
        base::Value record = base::Value::object();
        if (song.duration)
            record["duration"] = *song.duration;
        if (!song.artist.empty())
            record["artist"] = song.artist;
        if (!song.title.empty())
            record["title"] = song.title;
        if (!song.albumTitle.empty())
            record["albumTitle"] = song.albumTitle;
        if (!song.url.empty())
            record["url"] = song.url;
        // Decided before the artwork is added, so a thumbnail alone does not put a song on the
        // list; it needs a duration or at least one non-empty text.
        bool listed = !record.empty();
        // A side that is not given falls back to 72, so {"width": 100} asks for artwork of 100 by
        // 72.
        if (thumbnail) {
            // The artwork is drawn at this size: no larger than a surface the engine makes.
            double width = std::min(numberValueForKey(*thumbnail, "width", base::NumberKind::Length, 72),
                base::limits::maxSurfaceSide);
            double height = std::min(numberValueForKey(*thumbnail, "height", base::NumberKind::Length, 72),
                base::limits::maxSurfaceSide);
            // Library images are upright already, so no orientation redraw is needed.
            auto image = device::MusicLibrary::artworkImage(song, ui::Size { width, height });
            std::vector<uint8_t> data;
            std::string extension = "jpg";
            if (image) {
                // JPEG is tried first and PNG stands in when no JPEG bytes come back; the
                // extension follows the encoding that worked. With no image or no bytes at all,
                // the record goes out without "thumbnail".
                data = image->jpegData(0.8);
                if (data.empty()) {
                    data = image->pngData();
                    extension = "png";
                }
            }
            if (!data.empty()) {
                std::string path = cachePath(CachePlace::ThumbnailFile, fileNameForURL(song.url), extension);
                // A file already stored under this name is reused, and the record gets its path
                // either way.
                if (!base::FileUtils::exists(path))
                    writes->push_back({ path, std::move(data) });
                record["thumbnail"] = path;
            }
        }
        if (listed)
            records->push_back(std::move(record));
    }
    // Only the disk writes leave the calling thread; the images were encoded above. The completion
    // runs after the loop has ended, so a page that receives a path does not race the write of
    // that file. It also runs when there is nothing to write, so an empty library still gets its
    // answer.
    base::BackgroundQueue::global().async(
        [writes] {
            for (const Write& write : *writes)
                base::FileUtils::writeAtomically(write.path, write.data); // a failed write is skipped
        },
        [records, completion = std::move(completion)] { completion(std::move(*records)); });
}

// Operations ------------------------------------------------------------------------------------------

void VLMusic::jsmethod_authorizationForMusic(const Context& context)
{
    int status = static_cast<int>(library().authorizationStatus());
    context->callbackWithRet(base::Value { { "status", authorizationName(status) } }, std::nullopt, true);
}

void VLMusic::jsmethod_requestAuthorization(const Context& context)
{
    // The handler holds the context and not the module, so the answer does not depend on the
    // module still being there when the user decides.
    library().requestAuthorization([context](device::MusicAuthorization status) {
        context->callbackWithRet(
            base::Value { { "status", authorizationName(static_cast<int>(status)) } }, std::nullopt, true);
    });
}

void VLMusic::jsmethod_scanMusic(const Context& context)
{
    // Scanning does not ask for permission itself; any status but Authorized is answered with code
    // -1, and the page has to request authorization first.
    if (library().authorizationStatus() != device::MusicAuthorization::Authorized) {
        context->callbackWithRet(base::Value { { "status", false } }, failure(-1), true);
        return;
    }
    const base::Value& param = context->param();
    bool iCloud = boolValueForKey(param, "iCloud", false);
    std::optional<base::Value> thumbnail;
    // Anything but an object under "thumbnail" counts as not given, and the records are then built
    // without artwork.
    if (const base::Value* given = objectForKey(param, "thumbnail"); given && given->is_object())
        thumbnail = *given;
    buildRecords(library().songs(), iCloud, thumbnail, [context](base::Value records) {
        context->callbackWithRet(
            base::Value { { "status", true }, { "audios", std::move(records) } }, std::nullopt, true);
    });
}

void VLMusic::jsmethod_presentMusic(const Context& context)
{
    const base::Value& param = context->param();
    m_presentThumbDict.reset();
    if (const base::Value* given = objectForKey(param, "thumbnail"); given && given->is_object())
        m_presentThumbDict = *given;
    // Remembered so that a picker's cancel can tell whether it still belongs to the latest call.
    m_presentContext = context;
    device::MusicLibrary::PickerOptions options;
    options.multiple = boolValueForKey(param, "multiple", true);
    options.showsCloudItems = boolValueForKey(param, "showsCloudItems", true);
    std::weak_ptr<VLMusic> weakSelf = std::static_pointer_cast<VLMusic>(shared_from_this());
    // One call yields several events through the same context: "show" passes false as the last
    // argument because more follows, while "cancel" and "selected" pass true as the final answer.
    m_pickerScreen = library().presentPicker(
        options,
        [context] {
            context->callbackWithRet(base::Value { { "eventType", "show" } }, std::nullopt, false);
        },
        [weakSelf, context, cloud = options.showsCloudItems](
            std::optional<std::vector<device::MusicTrack>> picked) {
            auto self = weakSelf.lock();
            if (!picked) {
                // A later call may have stored its own thumbnail request by now; comparing
                // contexts keeps the cancel of an older picker from wiping it.
                if (self && self->m_presentContext == context)
                    self->m_presentThumbDict.reset();
                context->callbackWithRet(base::Value { { "eventType", "cancel" } }, std::nullopt, true);
                return;
            }
            // Building records needs the module, unlike the cancel answer above, which goes out
            // without it.
            if (!self)
                return;
            self->buildRecords(*picked, cloud, self->m_presentThumbDict, [context](base::Value records) {
                context->callbackWithRet(
                    base::Value { { "eventType", "selected" }, { "audios", std::move(records) } },
                    std::nullopt, true);
            });
        });
}

void VLMusic::dispose()
{
    // The screen is held weakly, so one that has already gone is skipped. Closing comes before the
    // base class's own teardown.
    if (auto shown = m_pickerScreen.lock())
        shown->close();
    XQModule::dispose();
}

void VLMusic::jsmethod_copyToSandbox(const Context& context)
{
    const base::Value& param = context->param();
    std::string url = stringValueForKey(param, "url", std::string());
    // All refusals come before the running export is touched, so a bad request leaves that export
    // going. The codes tell the cases apart: 1 for no address, 2 for no export session, 3 for a
    // track without a file, 5 for an unusable "savePath".
    if (url.empty()) {
        context->callbackWithRet(base::Value { { "status", false } }, failure(1), true);
        return;
    }
    auto session = library().exportSession(url);
    if (!session) {
        context->callbackWithRet(base::Value { { "status", false } }, failure(2), true);
        return;
    }
    if (session->track().filePath.empty()) {
        context->callbackWithRet(base::Value { { "status", false } }, failure(3), true);
        return;
    }
    std::string savePath = stringValueForKey(param, "savePath", std::string());
    std::string destination;
    if (!savePath.empty()) {
        auto confined = pathForWriting(savePath);
        // An existing folder is refused here because the destination is removed recursively
        // further down, which would take the folder's whole content with it.
        if (!confined || base::FileUtils::isDirectory(*confined)) {
            context->callbackWithRet(base::Value { { "status", false } },
                base::Value { { "code", 5 }, { "msg", "savePath is not a file in the sandbox" } }, true);
            return;
        }
        destination = *confined;
    }
    // One export at a time: a new copy request cancels the one in progress, whose own caller then
    // hears code 4 from its completion.
    if (m_exportSession) {
        m_exportSession->cancelExport();
        m_exportSession.reset();
    }
    m_exportSession = session;
    // With a "savePath" the song is exported anew each time, replacing the file there. Without one
    // it goes to the cache under the hash of its address, where an earlier export can answer at
    // once.
    if (!destination.empty()) {
        base::FileUtils::removeRecursively(destination);
        std::filesystem::path parent = std::filesystem::path(destination).parent_path();
        base::FileUtils::createDirectory(parent.string());
    } else {
        destination = cachePath(CachePlace::AudioFile, fileNameForURL(url), "mp3");
        if (base::FileUtils::isFile(destination)) {
            // The song was exported before: the stored copy is whole (exports rename into place).
            m_exportSession.reset();
            context->callbackWithRet(
                base::Value { { "status", true }, { "realPath", destination } }, std::nullopt, true);
            return;
        }
    }
    std::weak_ptr<VLMusic> weakSelf = std::static_pointer_cast<VLMusic>(shared_from_this());
    // The raw session pointer is only compared, never followed; capturing the shared pointer could
    // let the session keep itself alive through its own handler.
    session->exportAsynchronously(destination,
        [weakSelf, context, destination, rawSession = session.get()](
            device::MusicExportSession::Status status) {
            if (status == device::MusicExportSession::Status::Completed) {
                context->callbackWithRet(
                    base::Value { { "status", true }, { "realPath", destination } }, std::nullopt, true);
            } else {
                bool cancelled = status == device::MusicExportSession::Status::Cancelled;
                context->callbackWithRet(base::Value { { "status", false } },
                    base::Value {
                        { "code", 4 }, { "msg", cancelled ? "export cancelled" : "export failed" } },
                    true);
            }
            // Only the current session clears the member. If copy B replaced copy A, A's late
            // "cancelled" completion finds B stored here and leaves it alone.
            if (auto self = weakSelf.lock(); self && self->m_exportSession.get() == rawSession)
                self->m_exportSession.reset();
        });
}

void VLMusic::jsmethod_cancelCopyToSandbox(const Context& context)
{
    // Having nothing to cancel is answered with status false and no error. Otherwise two calls get
    // an answer: this one status true, and the pending copy code 4.
    if (!m_exportSession) {
        context->callbackWithRet(base::Value { { "status", false } }, std::nullopt, true);
        return;
    }
    // The session deletes its partial file as it stops; the destination is only ever a whole song.
    m_exportSession->cancelExport();
    m_exportSession.reset();
    context->callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
}

void VLMusic::jsmethod_cleanCach(const Context& context)
{
    std::string target = stringValueForKey(context->param(), "target", std::string("all"));
    std::string folder;
    if (target == "all")
        folder = cachePath(CachePlace::Root);
    else if (target == "thumbnail")
        folder = cachePath(CachePlace::ThumbnailFolder);
    else if (target == "audio")
        folder = cachePath(CachePlace::AudioFolder);
    std::error_code error;
    // An unknown target such as "video" leaves the folder empty and becomes invalid_argument, so
    // nothing is removed. A folder that was never made is an error too, not a success, and a
    // failed existence check keeps its own error.
    if (folder.empty())
        error = std::make_error_code(std::errc::invalid_argument);
    else if (!std::filesystem::exists(folder, error))
        error = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::remove_all(folder, error);
    if (!error) {
        context->callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
        return;
    }
    // For an unknown target the path in this text is empty, since no folder was chosen.
    std::string userInfo
        = "{\n    NSFilePath = \"" + folder + "\";\n    NSUnderlyingError = \"" + error.message() + "\";\n}";
    context->callbackWithRet(base::Value { { "status", false } },
        base::Value { { "code", error.value() }, { "userInfo", userInfo } }, true);
}
