#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {
class CameraSource;
class CodeReader;
struct MachineReadableCode;
}
namespace ui {
class BasicAnimation;
class ImageView;
class Label;
class Layer;
}
class XQProgress;

// The scanner of the IDE's connection code: a JSON object {"ips": [addresses], "port": port}
// shown by the IDE as a QR code. Once the user allows the camera, the camera's picture fills the
// screen under a dimming with a clear square cut out of it, a moving scan line and a hint; the
// camera's frames are read for codes. A readable code connects the IDE link to each address in
// turn under a connecting overlay and closes the scanner once the link is up; anything else is
// answered with an alert, after which scanning goes on. Without the camera permission an alert
// offers the application's settings page. Main thread.
class XQQRViewController : public ui::ViewController {
public:
    XQQRViewController();
    ~XQQRViewController() override;

    bool onlyFromCamera() const { return m_onlyFromCamera; }
    void setOnlyFromCamera(bool only) { m_onlyFromCamera = only; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    void initNavi();
    void initView();
    void scanSetup();
    void startScan();
    void stopScan();
    // The camera's own (landscape) normalised rectangle of the scan square, centred.
    ui::Rect rectOfInterestByScanViewRect(const ui::Rect& rect);
    void showProgressView();
    void hideProgressView();
    // Dismisses the navigation controller that holds the scanner, with animation.
    void onCancleBtn();
    void onAlbumBtn() { }

    // The metadata output's report: the codes seen in one frame.
    void captureOutput(const std::vector<media::MachineReadableCode>& codes);
    // A code was seen, with its text (none: a code without text).
    void didScanCode(const std::optional<std::string>& text);

    // State: the session runs (it may run without a camera, seeing nothing), its camera and
    // metadata output, the preview layer, the scan square and line, the overlay.
    bool isScanning() const { return m_sessionRunning; }
    const std::shared_ptr<media::CameraSource>& session() const { return m_session; }
    const std::shared_ptr<media::CodeReader>& metadataOutput() const { return m_metadataOutput; }
    const std::shared_ptr<ui::Layer>& preview() const { return m_preview; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<ui::ImageView>& line() const { return m_line; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return m_hintLabel; }
    bool isProgressShowing() const { return m_progressShowing; }

    // The IDE alert's way of opening it: the root of a new widget container, presented full
    // screen over the application window's root controller.
    static void presentFromIDEAlert();

private:
    std::weak_ptr<XQQRViewController> weakSelf() { return sharedAs<XQQRViewController>(); }
    void didAnswerCameraPermission(bool granted);
    void restartAfterAlert(const std::string& message);

    bool m_onlyFromCamera = false;
    bool m_observing = false;
    bool m_hasInput = false;
    bool m_sessionRunning = false;
    bool m_progressShowing = false;
    std::shared_ptr<media::CameraSource> m_session;
    std::shared_ptr<media::CodeReader> m_metadataOutput;
    std::shared_ptr<ui::Layer> m_preview;
    std::shared_ptr<ui::Layer> m_dimming;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::ImageView> m_line;
    std::shared_ptr<ui::Label> m_hintLabel;
    std::shared_ptr<XQProgress> m_progress;
    std::shared_ptr<ui::BasicAnimation> m_animation;
};
