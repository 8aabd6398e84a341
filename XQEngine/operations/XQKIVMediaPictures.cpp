// The picture half of the media operation: getPicture through the image picker (XQCameraPicker)
// and its preview, saveMediaToAlbum, screenCapture and openVideo.

#include "XQEngine/operations/XQKIVMediaOperation.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQImageUtils.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/operations/XQCameraPicker.h"
#include "XQEngine/operations/XQImagePickerPreviewController.h"
#include "XQEngine/operations/XQVideoPlayerController.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "platform/base/ASCII.h"
#include "platform/base/FileUtils.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/MediaAddress.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <glib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    // Lowers the case of the text but not of the part, so the part must be passed in lower case:
    // "gif" finds "A.GIF", while "GIF" would find nothing.
    return base::asciiLowercase(text).find(part) != std::string::npos;
}

// A globally unique name, as the platform writes it (upper-case hexadecimal).
std::string uniqueName() { return base::ProcessInfo::globallyUniqueString(); }

base::Value message(const std::string& text)
{
    return base::Value { { "msg", text } };
}

// The picture's EXIF data with its orientation set upright, as the APP1 segment of a JPEG; empty
// when the file carries none.
std::vector<uint8_t> exifSegmentUpright(const std::string& path)
{
    ExifData* exif = exif_data_new_from_file(path.c_str());
    if (!exif)
        return {};
    // Decoding has already turned the pixels upright. An orientation kept from the capture, such
    // as 6, would make a viewer turn the picture again, so the tag is set to 1, which means no
    // turn. The value is written in the byte order of the EXIF data, which may be either one. A
    // picture without the tag does not gain one.
    if (ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
        exif_set_short(entry->data, exif_data_get_byte_order(exif), 1);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    exif_data_unref(exif);
    std::vector<uint8_t> segment;
    // The length field of a JPEG segment has two bytes and counts itself but not the marker, so at
    // most 65533 bytes of EXIF fit (65533 + 2 = 0xFFFF). Larger data is left out and the picture
    // is saved without metadata.
    if (data && size > 0 && size + 2 <= 0xFFFF) {
        // The length is written high byte first: 1000 bytes of EXIF give 1002, stored as 0x03
        // 0xEA.
        segment = { 0xFF, 0xE1, uint8_t((size + 2) >> 8), uint8_t(size + 2) };
        segment.insert(segment.end(), data, data + size);
    }
    // libexif allocates this buffer for the caller, who releases it here; it does not go with the
    // ExifData released above.
    free(data);
    return segment;
}

// The JPEG with the metadata segment placed right after its start marker.
std::vector<uint8_t> withMetadata(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segment)
{
    // Bytes that do not begin with the JPEG start marker FF D8 come back unchanged, as they do
    // with an empty segment, so the caller need not check whether the source had metadata.
    // Otherwise the segment goes in at offset 2.
    if (segment.empty() || jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return jpeg;
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Saves the picture or movie into the photo library, and into the album `groupName` (made when
// missing); the completion tells the outcome.
void addToPhotoLibrary(const std::string& file, bool isMovie, const std::string& groupName,
    const std::function<void(bool, std::string, int)>& completion)
{
    auto& library = device::SimulatedDevice::shared().photoLibrary();
    std::string item = file;
    std::string temporary;
    if (std::filesystem::path(file).extension().empty()) {
        // The library tells the kind by the name: a copy with the extension of the content.
        std::string extension = ".mp4";
        if (!isMovie) {
            auto type = XQImageUtils::imageTypeWithContentsOfFile(file);
            // Content that is neither GIF nor PNG is named .jpg, so a still picture always gets
            // some extension.
            extension = type == XQImageUtils::GIF ? ".gif" : type == XQImageUtils::PNG ? ".png" : ".jpg";
        }
        temporary = XQPathResolver::filePathInTmp(uniqueName() + extension);
        // When the copy fails, item still names the caller's file and the save is tried with that.
        if (base::FileUtils::copy(file, temporary))
            item = temporary;
    }
    std::string error;
    bool saved = library.saveAsset(item, isMovie, &error);
    // The copy is removed whether or not the save worked. After a failed copy the name is set but
    // the file may not exist, which std::filesystem::remove accepts without an error.
    if (!temporary.empty())
        std::filesystem::remove(temporary);
    if (!saved) {
        completion(false, error.empty() ? "can not save to saved photos album" : error, 0);
        return;
    }
    // The item is in the library by now. A failure in the album step is reported as an error, yet
    // the saved item stays where it is.
    if (!groupName.empty()) {
        library.createAlbum(groupName);
        // The album receives the library's last asset, not a named one, so no other save may come
        // between saveAsset and this call.
        if (!library.addLastAssetToAlbum(groupName)) {
            completion(false, "can not save to saved photos album", 0);
            return;
        }
    }
    completion(true, std::string(), 0);
}

} // namespace

// The picker's delegate: the operation is reached through it, and the picker holds it weakly, so
// that a picker outliving the operation tells nobody.
class XQKIVMediaOperation::PickerDelegate : public XQCameraPickerDelegate {
public:
    explicit PickerDelegate(XQKIVMediaOperation* owner)
        : m_owner(owner)
    {
    }
    void imagePickerController(XQCameraPicker& picker, const device::PickedMedia& info) override
    {
        m_owner->imagePickerController(picker, info);
    }
    void imagePickerControllerDidCancel(XQCameraPicker& picker) override
    {
        m_owner->imagePickerControllerDidCancel(picker);
    }

private:
    // Not owning: the operation holds this object. Both messages go straight to the owner without
    // a check, so nobody else may keep the delegate alive past it.
    XQKIVMediaOperation* m_owner;
};

void XQKIVMediaOperation::getPicture(const Context& context)
{
    if (!context)
        return;
    const auto& param = context->param();
    // Lower-cased once for both uses below: "Camera" selects the camera and appears as "no camera
    // available" in the error. A missing or unknown value selects the photo library.
    std::string sourceType = base::asciiLowercase(stringValueForKey(param, "sourceType", std::string("library")));
    device::PickerSource source = sourceType == "camera" ? device::PickerSource::Camera
        : sourceType == "album"                          ? device::PickerSource::SavedPhotosAlbum
                                                         : device::PickerSource::PhotoLibrary;

    // The member names the newest call. Later steps answer whatever context is stored here, and
    // that is how a second call takes over from the first.
    m_getPictureContext = context;
    m_presentingController = context->module()
        ? std::dynamic_pointer_cast<ui::ViewController>(context->module()->viewController())
        : nullptr;

    auto& device = device::SimulatedDevice::shared();
    bool available = source == device::PickerSource::Camera ? device.camera().isAvailable()
                                                            : device.photoLibrary().isAlbumAvailable();
    if (!available) {
        // The pending call is cleared first; the answer goes through the local context, which is
        // still held.
        m_getPictureContext.reset();
        context->callbackWithRet(std::nullopt, message("no " + sourceType + " available"), true);
        return;
    }

    auto present = [this, alive = std::weak_ptr<int>(m_alive), context, source](bool granted) {
        // The order matters: the member may be read only while the object exists. The comparison
        // then drops a permission answer that belongs to a call which a newer getPicture has
        // replaced in the meantime.
        if (alive.expired() || m_getPictureContext != context)
            return;
        if (!granted) {
            m_getPictureContext.reset();
            context->callbackWithRet(std::nullopt,
                base::Value { { "code", 4 },
                    { "msg",
                        source == device::PickerSource::Camera ? "camera permission denied"
                                                               : "photo library permission denied" } },
                true);
            return;
        }
        presentPicker(*context, source);
    };
    // The photo request reports two flags and the camera request one. The small lambda passes on
    // the first, so that both sources share the same continuation.
    if (source == device::PickerSource::Camera)
        XQPermissionManager::requestCameraPermission(present);
    else
        XQPermissionManager::requestPhotosPermission([present](bool granted, bool) { present(granted); });
}

void XQKIVMediaOperation::presentPicker(const XQModuleMethodContext& context, device::PickerSource source)
{
    const auto& param = context.param();
    std::string mediaValue = base::asciiLowercase(stringValueForKey(param, "mediaValue", std::string("pic")));
    std::string videoQuality = base::asciiLowercase(stringValueForKey(param, "videoQuality", std::string("medium")));

    // One delegate serves the pickers of this object in turn. The picker does not keep it alive,
    // so the member has to.
    if (!m_pickerDelegate)
        m_pickerDelegate = std::make_shared<PickerDelegate>(this);
    auto picker = XQCameraPicker::create();
    picker->setDelegate(m_pickerDelegate);
    picker->setSourceType(source);
    picker->setAllowsEditing(boolValueForKey(param, "allowEdit", false));
    // The picture is drawn at this size: no larger than a surface the engine makes.
    auto targetSide = [&param](std::string_view key) {
        // Capped first, then cut to a whole number: 120.9 becomes 120. A missing key gives 0, and
        // 0 for both sides means that the picture is not scaled.
        return std::trunc(std::min(
            numberValueForKey(param, key, base::NumberKind::Length, 0), base::limits::maxSurfaceSide));
    };
    picker->setTargetSize(ui::Size { targetSide("targetWidth"), targetSide("targetHeight") });
    picker->setSaveToPhotoAlbum(boolValueForKey(param, "saveToPhotoAlbum", false));
    picker->setGroupName(stringValueForKey(param, "groupName", std::string()));
    picker->setSaveMetadata(boolValueForKey(param, "saveMetadata", true));
    // 1 stands for PNG and 0 for JPEG; xq_imagePickerController compares with 1.
    picker->setEncodingType(
        base::asciiLowercase(stringValueForKey(param, "encodingType", std::string("jpg"))) == "png" ? 1 : 0);
    // Values above 100 are brought down to 100, because the encoder later gets the number divided
    // by 100: 250 ends as 1.0, and the default of 50 as 0.5.
    picker->setQuality(static_cast<int>(
        std::min<int64_t>(integerValueForKey(param, "quality", base::NumberKind::Count, 50), 100)));
    // 0 asks for base64 data beside the path, 1 for the path alone.
    picker->setReturnType(
        base::asciiLowercase(stringValueForKey(param, "destinationType", std::string("url"))) == "base64" ? 0 : 1);
    picker->setPreview(boolValueForKey(param, "preview", false));
    picker->setVideoQuality(videoQuality == "low" ? XQCameraPicker::VideoQuality::Low
            : videoQuality == "high"              ? XQCameraPicker::VideoQuality::High
                                                  : XQCameraPicker::VideoQuality::Medium);
    // "all": every type the source offers, still images and movies alike.
    picker->setMediaTypes(mediaValue != "video", mediaValue == "video" || mediaValue == "all");
    // These settings concern the camera alone. Video mode needs exactly "video": with "all" the
    // camera starts in still mode, although movies are among the allowed types.
    if (source == device::PickerSource::Camera) {
        picker->setCameraDeviceFront(
            base::asciiLowercase(stringValueForKey(param, "direction", std::string("rear"))) == "front");
        picker->setCameraCaptureModeVideo(mediaValue == "video");
    }

    auto& application = ui::Application::shared();
    // Read before the picker is presented, because the completion below changes the status bar.
    // restoreStatusBar puts back what is recorded here.
    picker->setIsStatusBarHidden(application.isStatusBarHidden());
    picker->setStatusBarStyle(application.statusBarStyle());
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    m_picker = picker;

    auto presenting = m_presentingController;
    auto presented = presenting ? presenting->presentedViewController() : nullptr;
    // This works because the delegate messages answer m_getPictureContext, which getPicture has
    // already set to the new call, and not a context bound to the picker. The picker on screen
    // keeps the options it was built with.
    if (std::dynamic_pointer_cast<XQCameraPicker>(presented)) {
        // The picker of an earlier call is still up: its answer goes to this call.
        return;
    }
    // Covers a missing controller, one that already shows something other than a picker, and one
    // whose view is in no window.
    if (!presenting || presented || !presenting->view()->window()) {
        // Nothing to present from: the user answers the picker all the same.
        picker->startPicking();
        return;
    }
    bool camera = source == device::PickerSource::Camera;
    // The completion captures just the flag and no pointer to the operation, so it does not matter
    // whether the object still exists when the presentation ends.
    presenting->presentViewController(picker, true, [camera] {
        if (camera)
            ui::Application::shared().setStatusBarHidden(true);
        else
            ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    });
}

void XQKIVMediaOperation::restoreStatusBar(const XQCameraPicker& picker)
{
    // A bar that was hidden before the picker came needs no change, as hidden is also how the
    // camera leaves it.
    if (picker.isStatusBarHidden())
        return;
    auto& application = ui::Application::shared();
    application.setStatusBarHidden(false);
    application.setStatusBarStyle(picker.statusBarStyle());
}

// Moves the picker into an empty posted task whose one purpose is to own it. The picker is let go
// with that task, after the present call stack has unwound, and the member is empty at once.
void XQKIVMediaOperation::releasePicker()
{
    // The picker may be the caller: it goes on a later turn.
    if (m_picker)
        base::post([picker = std::move(m_picker)] {});
    m_picker.reset();
}

void XQKIVMediaOperation::imagePickerController(XQCameraPicker& picker, const device::PickedMedia& info)
{
    // A choice that arrives after the call was answered or cancelled has nobody to go to.
    if (!m_getPictureContext)
        return;
    // The picture's own file when there is one, else its library address.
    std::string address = info.referenceURL;
    if (!info.file.empty()) {
        if (gchar* uri = g_filename_to_uri(info.file.c_str(), nullptr, nullptr)) {
            address = uri;
            g_free(uri);
        }
    }
    // The preview is shown for a still picture from the library when the page asked for it, and
    // not for a GIF or when editing is allowed. Otherwise the choice is processed straight away.
    bool usePreview = picker.sourceType() != device::PickerSource::Camera && !info.isMovie && picker.preview()
        && !containsIgnoringCase(address, "gif") && !picker.allowsEditing();
    if (!usePreview) {
        xq_imagePickerController(picker, info);
        return;
    }
    auto preview = std::make_shared<XQImagePickerPreviewController>();
    preview->setAssetURL(address);
    // Held weakly, because the preview is pushed onto this picker: an owning capture in its
    // completion would let picker and preview keep each other alive.
    std::weak_ptr<XQCameraPicker> weakPicker = picker.sharedAs<XQCameraPicker>();
    // The picked item is captured by value, since the reference passed in need not outlast this
    // call. Confirming goes on with the same step that a choice without preview takes directly.
    preview->setCompletion([this, alive = std::weak_ptr<int>(m_alive), weakPicker, info] {
        auto shown = weakPicker.lock();
        if (!alive.expired() && shown)
            xq_imagePickerController(*shown, info);
    });
    picker.pushViewController(preview, true);
}

void XQKIVMediaOperation::imagePickerControllerDidCancel(XQCameraPicker& picker)
{
    restoreStatusBar(picker);
    picker.dismissViewController(true);
    // The context leaves the member before the callback runs. A page that calls getPicture again
    // in response then stores a fresh context that this method no longer touches.
    auto context = std::move(m_getPictureContext);
    m_getPictureContext.reset();
    releasePicker();
    if (context)
        context->callbackWithRet(std::nullopt, message("user canceled"), true);
}

void XQKIVMediaOperation::xq_imagePickerController(XQCameraPicker& picker, const device::PickedMedia& item)
{
    auto context = m_getPictureContext;
    if (!context)
        return;
    restoreStatusBar(picker);
    picker.dismissViewController(false);
    // Cleared before any processing, so that a second choice from the same picker finds no pending
    // call and cannot answer twice. From here on the local context carries the answer.
    m_getPictureContext.reset();
    releasePicker();

    // The picker is still read from here on, after its release. That relies on releasePicker
    // putting the release off to a later turn; an immediate one could leave this reference
    // dangling.
    bool fromCamera = picker.sourceType() == device::PickerSource::Camera;
    bool gif = !item.isMovie && containsIgnoringCase(item.referenceURL, "gif");
    // A capture may be saved to the album; an item picked from the library is not saved there
    // again, whatever the page asked.
    bool saveCapture = picker.saveToPhotoAlbum() && fromCamera;
    std::string groupName = picker.groupName();
    if (item.isMovie) {
        if (item.file.empty() || !base::FileUtils::isFile(item.file)) {
            context->callbackWithRet(std::nullopt, message("unknown error"), true);
            return;
        }
        // The picked movie belongs to the library: the page gets a copy of its own. Copying a
        // movie and reading its duration take a while: both on the probe queue, the answer on
        // the main thread (none once this object has gone with its page).
        std::string extension = std::filesystem::path(item.file).extension().string();
        std::string copy = XQPathResolver::filePathInTmp(uniqueName() + extension);
        // Brings both results back from the probe queue in one value. seconds stays empty when the
        // copy failed or its duration could not be read.
        struct Movie {
            bool copied = false;
            std::optional<double> seconds;
        };
        // The first function works on copied strings alone, as it runs off the main thread. The
        // second uses members and therefore depends on the weak token passed here.
        media::MediaProbe::run<Movie>(
            std::weak_ptr<int>(m_alive),
            [from = item.file, copy] {
                Movie movie;
                movie.copied = bool(base::FileUtils::copy(from, copy));
                if (movie.copied)
                    movie.seconds = media::MediaInfo::duration(copy);
                return movie;
            },
            [this, context, copy, saveCapture, groupName](Movie movie) {
                if (!movie.copied) {
                    context->callbackWithRet(std::nullopt, message("unknown error"), true);
                    return;
                }
                // The duration is cut, not rounded: 12.9 seconds is told as 12, and an unknown
                // duration as 0.
                context->callbackWithRet(
                    base::Value { { "data", copy },
                        { "duration", movie.seconds ? int64_t(*movie.seconds) : int64_t(0) } },
                    std::nullopt, true);
                // Comes after the answer: the save asks for a permission of its own, and its
                // outcome is not told to the page.
                if (saveCapture)
                    saveToAlbum(copy, groupName, [](bool, std::string, int) {});
            });
        return;
    }

    std::vector<uint8_t> bytes;
    std::string extension;
    // A GIF is passed on byte for byte, because decoding and encoding it as a still picture would
    // lose its animation. Size, quality and encoding options have no effect on it. A failed read
    // leaves the bytes empty, which is answered further down.
    if (gif) {
        auto read = base::FileUtils::readBytes(item.file);
        if (read)
            bytes = std::move(*read);
        extension = "gif";
    } else {
        // The edited file is used when editing was allowed and produced one; otherwise the picked
        // file is taken.
        std::string source = picker.allowsEditing() && !item.editedFile.empty() ? item.editedFile : item.file;
        // Decoding applies the capture orientation: the image is upright here.
        auto image = ui::Image::fromFile(source, 1);
        if (!image) {
            context->callbackWithRet(std::nullopt, message("unknown error"), true);
            return;
        }
        ui::Size target = picker.targetSize();
        // One side above 0 is enough to scale: a target of 300 by 0 does, 0 by 0 keeps the
        // picture's own size.
        bool scaled = target.width > 0 || target.height > 0;
        if (scaled)
            image = XQImageUtils::imageByScalingNotCroppingForSize(image, target);
        // PNG needs two things: an item whose library address mentions png, and a page that asked
        // for png. Any other combination is written as JPEG, with the quality taken from 0 to 100
        // down to a fraction, so 80 becomes 0.8.
        if (containsIgnoringCase(item.referenceURL, "png") && picker.encodingType() == 1) {
            bytes = image->pngData();
            extension = "png";
        } else {
            bytes = image->jpegData(picker.quality() / 100.0);
            extension = "jpg";
            // The metadata describes the picture as it was taken, so it is carried over only when
            // the picture was neither open to editing nor scaled. It is read from the source file,
            // since the newly encoded JPEG does not have it.
            if (picker.saveMetadata() && !picker.allowsEditing() && !scaled)
                bytes = withMetadata(std::move(bytes), exifSegmentUpright(source));
        }
    }
    std::string folder = *XQPathResolver::getPathWithXQSchemeURL("cache://getPicture");
    base::FileUtils::createDirectory(folder);
    std::string path = base::FileUtils::joinPath(folder, uniqueName() + "." + extension);
    // One test for a GIF that could not be read and for an encoder that produced nothing, so that
    // no empty file is written.
    if (bytes.empty()) {
        context->callbackWithRet(std::nullopt, message("save file failed"), true);
        return;
    }
    auto written = base::FileUtils::writeAtomically(path, bytes);
    if (!written) {
        std::string text = written.error().empty() ? "save file failed" : written.error();
        context->callbackWithRet(std::nullopt, message(text), true);
        return;
    }
    base::Value ret { { "data", path } };
    // Added beside the path, not in place of it, and made from the same bytes that were just
    // written.
    if (picker.returnType() == 0)
        ret["base64Data"] = "data:image/" + extension + ";base64," + base64EncodedString(bytes);
    context->callbackWithRet(std::move(ret), std::nullopt, true);
    if (saveCapture)
        saveToAlbum(path, groupName, [](bool, std::string, int) {});
}

void XQKIVMediaOperation::saveToAlbum(const std::string& file, const std::string& groupName,
    std::function<void(bool, std::string, int)> completion)
{
    // Asks for the permission to add. The lambda uses no member, so it does not test the token
    // itself but hands it to the probe, whose answer depends on it.
    XQPermissionManager::requestPhotosAddPermission(
        [alive = std::weak_ptr<int>(m_alive), file, groupName, completion](bool granted, bool) {
            // The completion is called here on refusal with code 4, which saveMediaToAlbum passes
            // on to the page; the other failures in this path carry code 0.
            if (!granted) {
                completion(false, "photo library permission denied", 4);
                return;
            }
            // A file that decodes as a picture is saved as one right away. The rest is probed for
            // a duration and counts as a movie if it has one. A text file, for instance, passes
            // neither test and is reported as not savable.
            if (ui::Image::fromFile(file, 1)) {
                addToPhotoLibrary(file, false, groupName, completion);
                return;
            }
            // Whether the file is a movie takes a read of it: on the probe queue, the save back on
            // the main thread (none once this object has gone with its page).
            media::MediaProbe::run<bool>(
                alive, [file] { return media::MediaInfo::duration(file).has_value(); },
                [file, groupName, completion](bool isMovie) {
                    if (!isMovie) {
                        completion(false, "can not save to saved photos album", 0);
                        return;
                    }
                    addToPhotoLibrary(file, true, groupName, completion);
                });
        });
}

void XQKIVMediaOperation::saveMediaToAlbum(const Context& context)
{
    if (!context)
        return;
    const auto& param = context->param();
    std::string path = stringValueForKey(param, "path", std::string());
    std::string groupName = stringValueForKey(param, "groupName", std::string());
    // Owns the context, so it can be called long after this method has returned. A failure sends
    // both a result with status false and an error; an empty text is replaced by a general one.
    auto answer = [context](bool success, std::string text, int code) {
        if (success)
            context->callbackWithRet(base::Value { { "status", true } }, std::nullopt, true);
        else
            context->callbackWithRet(base::Value { { "status", false } },
                base::Value {
                    { "code", code }, { "msg", text.empty() ? "can not save to saved photos album" : text } },
                true);
    };
    // Parameter errors are sent directly and not through answer, because their error has no code.
    if (path.empty()) {
        context->callbackWithRet(base::Value { { "status", false } }, message("param error"), true);
        return;
    }
    if (media::MediaAddress::isWebAddress(path)) {
        auto request = XQURLRequest::requestWithURL(path);
        request->setUseCache(true);
        request->setCachePolicy(XQURLRequest::CacheFirst);
        auto task = XQURLDownloadTask::taskWithRequest(request);
        task->setAllowResume(true);
        // saveToAlbum is a member, so the token is tested first. If the object has gone while the
        // download ran, the file is neither added to the album nor answered.
        task->setCompletionBlock([this, alive = std::weak_ptr<int>(m_alive), groupName, answer](
                                     const std::shared_ptr<XQURLResponse>& response) {
            if (!alive.expired())
                saveToAlbum(response->savePath(), groupName, answer);
        });
        // Needs no token: it uses just the captured answer and no member of the operation.
        task->setFailedBlock([answer](const net::URLError& error) {
            answer(false,
                error.description.empty() ? "can not save to saved photos album" : error.description, 0);
        });
        task->start();
        return;
    }
    // A refused path ends here as a parameter error. Whether an allowed path leads to a usable
    // picture or movie is found out by saveToAlbum.
    auto file = pathForReading(*context, path);
    if (!file) {
        context->callbackWithRet(base::Value { { "status", false } }, message("param error"), true);
        return;
    }
    saveToAlbum(*file, groupName, answer);
}

void XQKIVMediaOperation::screenCapture(const Context& context)
{
    if (!context)
        return;
    const auto& param = context->param();
    std::string region = stringValueForKey(param, "region", std::string());
    auto page = context->module() ? context->module()->xqWebView() : nullptr;
    // The web view may itself be a view; if not, its scroll view stands in for the page. This is
    // what gets drawn when the region is empty or not one of the known forms.
    std::shared_ptr<ui::View> pageView = std::dynamic_pointer_cast<ui::View>(page);
    if (!pageView && page)
        pageView = page->scrollView();
    ui::View* view = pageView.get();
    // Declared outside the branches because view is a plain pointer: a named view has to stay
    // owned until it has been drawn.
    std::shared_ptr<ui::View> named;
    if (region == "screen") {
        view = pageView ? pageView->window() : nullptr;
    } else if (region == "window") {
        auto controller = std::dynamic_pointer_cast<ui::ViewController>(context->module()->viewController());
        view = controller ? controller->view().get() : nullptr;
    } else if (!region.empty() && region.front() == '#') {
        // The name is looked up with its leading "#" still on it. The whole region string is
        // passed, so "#header" is searched as "#header".
        named = context->module()->getViewByName(base::Value(region));
        view = named.get();
    }
    // Each step gives an empty result when the one before it did, so the single test on bytes
    // covers a missing view, a failed drawing and a failed encoding.
    auto image = view ? ui::Renderer::render(*view, ui::Screen::main().scale()) : nullptr;
    auto bytes = image ? image->jpegData(0.8) : std::vector<uint8_t>();
    if (bytes.empty()) {
        context->callbackWithRet(std::nullopt, message("unknown error"), true);
        return;
    }
    // Returns before any file is made, so this form leaves nothing in the temporary folder. The
    // data goes out bare, without the "data:image/" prefix that getPicture adds.
    if (stringValueForKey(param, "destinationType", std::string()) == "base64") {
        context->callbackWithRet(
            base::Value { { "base64Data", base64EncodedString(bytes) } }, std::nullopt, true);
        return;
    }
    std::string path = XQPathResolver::filePathInTmp(uniqueName() + ".jpg");
    if (!base::FileUtils::writeAtomically(path, bytes)) {
        context->callbackWithRet(std::nullopt, message("unknown error"), true);
        return;
    }
    context->callbackWithRet(base::Value { { "savePath", path } }, std::nullopt, true);
}

void XQKIVMediaOperation::openVideo(const Context& context)
{
    if (!context)
        return;
    std::string url = stringValueForKey(context->param(), "url", std::string());
    if (url.empty()) {
        context->callbackWithRet(std::nullopt, message("param error"), true);
        return;
    }
    // Remote movies play from their address; a page's own files only from its folders.
    std::optional<std::string> address;
    if (media::MediaAddress::isWebAddress(url)) {
        address = toRequestUrl(url);
    } else if (auto file = pathForReading(*context, url)) {
        address = toRequestUrl(*file);
    }
    auto presenting = std::dynamic_pointer_cast<ui::ViewController>(context->module()->viewController());
    // A file that pathForReading refuses leaves the address unset, so the page gets the same
    // message as for an address that cannot be formed.
    if (!address || address->empty()) {
        context->callbackWithRet(std::nullopt, message("url was malformed"), true);
        return;
    }
    // One player at a time: a page window that already shows something cannot show it.
    if (!presenting || presenting->presentedViewController()) {
        context->callbackWithRet(std::nullopt, message("an error occurred"), true);
        return;
    }
    // The call is answered once the player goes: {} when the user closes it, an error as soon as
    // the movie cannot be loaded or played (the player then shows its failed state until closed).
    auto player = std::make_shared<XQVideoPlayerController>(*address);
    // Captures the context alone, so the outcome can be answered without the operation. The player
    // is not stored in any member either: once this method returns, the presentation is what holds
    // it.
    player->setOutcomeHandler([context](XQVideoPlayerController::Outcome outcome) {
        if (outcome == XQVideoPlayerController::Outcome::Closed)
            context->callbackWithRet(base::Value::object(), std::nullopt, true);
        else
            context->callbackWithRet(std::nullopt, message("an error occurred"), true);
    });
    std::weak_ptr<XQVideoPlayerController> weak = player;
    // Playback starts when the presentation is complete. The weak pointer keeps this completion
    // from prolonging the player's life, and a player that has gone by then is not started.
    presenting->presentViewController(player, true, [weak] {
        if (auto shown = weak.lock())
            shown->play();
    });
}
