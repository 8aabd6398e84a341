#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"
#include "platform/device/PhotoLibrary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class XQCameraPicker;
class XQModuleMethodContext;
class XQRecorderManager;
namespace ui {
class ViewController;
}

// The media methods of the kiv object: recording ("startRecord", "stopRecord") and playback
// ("startPlay", "pausePlay", "stopPlay"). Made by class name on the kiv object's first media call
// and kept for the page's life. A page-given address is a web stream only when it parses as an
// http(s) address (MediaAddress); any other text names a file of the page's widget, read or
// written as the widget may (XQModule::pathForReading / pathForWriting). Main thread, but where
// noted.
class XQKIVMediaOperation : public XQObject {
public:
    XQKIVMediaOperation();
    ~XQKIVMediaOperation() override;

    // Stops the shared player when this object is its delegate, and a recording (converted, not
    // answered).
    void dispose();

    // {"format": "wav" exactly for WAVE, else AMR; "path": engine path, else a file of its own
    // (the process's unique string) in the engine cache folder}. Nothing is answered when recording starts; refused
    // permission answers {"code": 4, "msg": "microphone permission denied"}, a path the page's
    // widget may not write (for AMR, also the WAVE file beside it) {"msg": "param error"} and a
    // recording that cannot start {"msg": "an error occurred"}.
    void startRecord(const std::shared_ptr<XQModuleMethodContext>& context);
    // Writes the samples and (AMR) converts on a background queue, then answers from there
    // {"path", "duration" in whole seconds} or {"msg": "an error occurred"}; before any
    // startRecord nothing. A second stop converts nothing: AMR answers the error, WAVE the same
    // file again.
    void stopRecord(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"path", "category"}: plays a file of the page's folders or an http(s) address and answers {}
    // at the end; without a path resumes a paused item ({"msg": "param error"} when none is).
    // {"msg": "file does not exist"} for a missing file or a folder, {"msg": "an error occurred"}
    // when the item cannot be played (also a remote one that fails).
    void startPlay(const std::shared_ptr<XQModuleMethodContext>& context);
    void pausePlay(const std::shared_ptr<XQModuleMethodContext>& context);
    void stopPlay(const std::shared_ptr<XQModuleMethodContext>& context);

    // Pictures (XQKIVMediaPictures.cpp) ---------------------------------------------------------
    // A picture or movie from the camera or the photo library, through the image picker
    // (XQCameraPicker) presented full screen from the calling page's window, a library image
    // confirmed on its preview first when asked: {"data": path} (and "base64Data" with
    // destinationType "base64"), a movie {"data", "duration"}; errors
    // {"msg": "no <source> available"}, {"code": 4, "msg": "camera permission denied"} /
    // "photo library permission denied", {"msg": "user canceled"}, {"msg": "save file failed"},
    // {"msg": "unknown error"}. One pending call per page: a second replaces the first. A page
    // without a window to present from gets the picker's answers all the same (it runs unshown).
    // A movie is copied and its duration read on the media probe queue (MediaProbe), as is the
    // movie check of saveMediaToAlbum; the answer comes back on the main thread.
    void getPicture(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"path" (engine path or http(s) address), "groupName"}: {"status": true}, else result
    // {"status": false} with {"msg": "param error"} or {"code", "msg"}.
    void saveMediaToAlbum(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"region": "screen", "window", "#name" or the page; "destinationType": "base64"}: a JPEG of
    // the view, {"savePath"} in the temporary folder or {"base64Data"}; {"msg": "unknown error"}.
    void screenCapture(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"url"}: plays the movie full screen over the calling page's window; {"msg": "param error"},
    // {"msg": "url was malformed"}.
    void openVideo(const std::shared_ptr<XQModuleMethodContext>& context);

    XQRecorderManager* recorderManager() const { return m_recorderManager.get(); }
    const std::shared_ptr<XQModuleMethodContext>& startPlayContext() const { return m_startPlayContext; }
    const std::shared_ptr<XQModuleMethodContext>& getPictureContext() const { return m_getPictureContext; }
    // The calling page's window, which presents the picker.
    const std::shared_ptr<ui::ViewController>& presentingController() const { return m_presentingController; }
    // The picker of the pending getPicture (until it is answered).
    const std::shared_ptr<XQCameraPicker>& picker() const { return m_picker; }

    // The file a page names, as the calling module's widget may read or write it
    // (XQModule::pathForReading / pathForWriting); none when refused.
    static std::optional<std::string> pathForReading(
        const XQModuleMethodContext& context, const std::string& path);
    static std::optional<std::string> pathForWriting(
        const XQModuleMethodContext& context, const std::string& path);

private:
    class PlayDelegate;
    class PickerDelegate;
    // The picker's delegate messages: a choice (shown on the preview first when it asks for
    // one), the processing of the choice, a cancel.
    void imagePickerController(XQCameraPicker& picker, const device::PickedMedia& info);
    void xq_imagePickerController(XQCameraPicker& picker, const device::PickedMedia& info);
    void imagePickerControllerDidCancel(XQCameraPicker& picker);
    // Builds the picker from the call's options and presents it from the page's window.
    void presentPicker(const XQModuleMethodContext& context, device::PickerSource source);
    // Shows the status bar again with its style as the picker found it, unless it was hidden.
    static void restoreStatusBar(const XQCameraPicker& picker);
    void releasePicker();
    void saveToAlbum(const std::string& file, const std::string& groupName,
        std::function<void(bool success, std::string message, int code)> completion);
    void didFinishPlaying();
    void decodeErrorDidOccur();

    std::shared_ptr<XQRecorderManager> m_recorderManager;
    std::shared_ptr<XQModuleMethodContext> m_getPictureContext;
    std::shared_ptr<ui::ViewController> m_presentingController;
    std::shared_ptr<XQCameraPicker> m_picker;
    std::shared_ptr<PickerDelegate> m_pickerDelegate;
    std::shared_ptr<XQModuleMethodContext> m_startPlayContext;
    std::shared_ptr<PlayDelegate> m_playDelegate;
    // Expires with this object (work answered later checks it).
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
