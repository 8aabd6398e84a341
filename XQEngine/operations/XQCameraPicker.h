#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"

#include <memory>
#include <string>

class XQCameraPicker;

// Told what the user took or picked, or that he cancelled. Held weakly.
class XQCameraPickerDelegate {
public:
    virtual ~XQCameraPickerDelegate() = default;
    virtual void imagePickerController(XQCameraPicker& picker, const device::PickedMedia& info) = 0;
    virtual void imagePickerControllerDidCancel(XQCameraPicker& picker) = 0;
};

// The image picker of "getPicture": the camera or the photo library on the simulated device, with
// the page's options carried from the moment it opens to the moment its result is processed, and
// the application's status bar as it was when it opened (to be restored afterwards).
//
// It is a navigation controller: its first screen is the camera or the library's list, and a
// preview of the picked image may be pushed above it. Once shown (or started unshown, for a page
// without a window to present it from) it asks the simulated user for a pick; a preview pushed
// onto it is answered by the user too (Done, or back to the list and a new answer). Main thread.
class XQCameraPicker : public ui::NavigationController {
public:
    enum class VideoQuality { High, Medium, Low };

    XQCameraPicker();
    ~XQCameraPicker() override;
    // A picker with its first screen (made so, not by the constructor alone).
    static std::shared_ptr<XQCameraPicker> create();

    std::shared_ptr<XQCameraPickerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<XQCameraPickerDelegate>& delegate) { m_delegate = delegate; }

    // The platform picker's settings.
    device::PickerSource sourceType() const { return m_request.source; }
    void setSourceType(device::PickerSource source);
    bool allowsEditing() const { return m_request.allowsEditing; }
    void setAllowsEditing(bool allows) { m_request.allowsEditing = allows; }
    // Still images and movies.
    void setMediaTypes(bool images, bool movies);
    bool cameraDeviceFront() const { return m_request.frontCamera; }
    void setCameraDeviceFront(bool front) { m_request.frontCamera = front; }
    bool cameraCaptureModeVideo() const { return m_request.videoCapture; }
    void setCameraCaptureModeVideo(bool video) { m_request.videoCapture = video; }
    VideoQuality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(VideoQuality quality) { m_videoQuality = quality; }
    const device::PickerRequest& request() const { return m_request; }

    // The page's options.
    // JPEG quality in percent, 0 to 100.
    int quality() const { return m_quality; }
    void setQuality(int quality) { m_quality = quality; }
    // 0: the file path and a Base64 data URL; 1: the file path only.
    int32_t returnType() const { return m_returnType; }
    void setReturnType(int32_t type) { m_returnType = type; }
    // 0 JPEG, 1 PNG.
    int32_t encodingType() const { return m_encodingType; }
    void setEncodingType(int32_t type) { m_encodingType = type; }
    // Points; 0 x 0 keeps the picked size.
    ui::Size targetSize() const { return m_targetSize; }
    void setTargetSize(const ui::Size& size) { m_targetSize = size; }
    // Confirm a picked library image in the preview first.
    bool preview() const { return m_preview; }
    void setPreview(bool preview) { m_preview = preview; }
    bool saveMetadata() const { return m_saveMetadata; }
    void setSaveMetadata(bool save) { m_saveMetadata = save; }
    // Camera media is saved into the photo library too, into the album `groupName`.
    bool saveToPhotoAlbum() const { return m_saveToPhotoAlbum; }
    void setSaveToPhotoAlbum(bool save) { m_saveToPhotoAlbum = save; }
    const std::string& groupName() const { return m_groupName; }
    void setGroupName(std::string name) { m_groupName = std::move(name); }
    // The application's status bar when the picker opened.
    bool isStatusBarHidden() const { return m_isStatusBarHidden; }
    void setIsStatusBarHidden(bool hidden) { m_isStatusBarHidden = hidden; }
    ui::StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(ui::StatusBarStyle style) { m_statusBarStyle = style; }

    // Asks the simulated user for the first answer (once; showing the picker does it itself).
    void startPicking();
    // The user's Cancel on the first screen.
    void cancel();

    // Light content over the camera, else the default; hidden over the camera.
    ui::StatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;
    bool shouldAutorotate() const override { return true; }
    // On a phone over the camera portrait only; else the orientation the application has now.
    unsigned supportedInterfaceOrientations() const override;
    // The picker decides its status bar itself, not its top screen.
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarStyle() const override
    {
        return nullptr;
    }
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarHidden() const override
    {
        return nullptr;
    }

    // A preview pushed here is put before the simulated user once it shows.
    void pushViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
        Completion completion = {}) override;
    // Back from a preview to the first screen: the user answers anew.
    std::shared_ptr<ui::ViewController> popViewController(bool animated, Completion completion = {}) override;
    void viewDidAppear(bool animated) override;

private:
    class SourceScreen;

    void askForPick();
    void answered(const std::optional<device::PickedMedia>& pick);
    void previewAnswered(const std::weak_ptr<ui::ViewController>& preview, device::PreviewAnswer answer);

    std::weak_ptr<XQCameraPickerDelegate> m_delegate;
    device::PickerRequest m_request;
    VideoQuality m_videoQuality = VideoQuality::Medium;
    std::shared_ptr<SourceScreen> m_sourceScreen;

    int m_quality = 50;
    int32_t m_returnType = 1;
    int32_t m_encodingType = 0;
    ui::Size m_targetSize;
    bool m_preview = false;
    bool m_saveMetadata = true;
    bool m_saveToPhotoAlbum = false;
    std::string m_groupName;
    bool m_isStatusBarHidden = false;
    ui::StatusBarStyle m_statusBarStyle = ui::StatusBarStyle::Default;

    bool m_started = false;
    // One more with every question to the user and every end: an answer to an older one is stale.
    uint64_t m_question = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
