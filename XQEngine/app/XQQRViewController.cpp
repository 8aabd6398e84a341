/*
 * Asks for the camera, reads codes from its frames and hands the addresses and port in a code to
 * the IDE link. The permission answer builds the overlay in initView, then the session in
 * scanSetup, which needs the laid-out square. Frames go from the session to the preview layer and
 * the code reader, whose findings reach didScanCode through captureOutput. Appearance, foreground
 * changes and the handling of a code switch startScan and stopScan, with m_sessionRunning turning
 * repeated calls into no-ops. Callbacks that need the controller hold it weakly, so a late one
 * does nothing.
 */
#include "XQEngine/app/XQQRViewController.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"

#include <cairo.h>

namespace {

// The application's page in the system settings.
constexpr const char* scannerSettingsURL = "app-settings:";

// The dimming's mask: opaque everywhere but the scan square (corner radius 1), which stays clear.
std::shared_ptr<ui::Image> dimmingMaskImage(const ui::Rect& bounds, const ui::Rect& square)
{
    // The image is sized in pixels, rounded to the nearest: 393 points at scale 1.5 are 589.5, so
    // 590 pixels. Drawing below stays in points because the context is scaled by the same factor.
    double scale = ui::Screen::main().scale();
    auto image
        = ui::Image::create(int(bounds.width() * scale + 0.5), int(bounds.height() * scale + 0.5), scale);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = image->cairoSurface();
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // With the even-odd rule an area enclosed by two outlines is left unfilled. The square lies
    // inside the bounds' rectangle, so it is counted twice and stays clear; the default winding
    // rule could fill it too.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, bounds.width(), bounds.height());
    ui::Renderer::addRoundedRect(cr, square, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Only the context is released here. The surface belongs to the image, and the flush completes
    // pending drawing before the image's pixels are read.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return image;
}

} // namespace

XQQRViewController::XQQRViewController() = default;

XQQRViewController::~XQQRViewController()
{
    // The observers are registered under this object's address, so they have to go before the
    // address becomes invalid.
    if (m_observing)
        base::NotificationCenter::defaultCenter().removeObservers(this);
    // The reader and the session are shared through accessors and may outlive the controller.
    // Clearing their handlers first keeps them from calling back for a screen that is gone.
    if (m_metadataOutput)
        m_metadataOutput->setCodesHandler(nullptr);
    if (m_session) {
        m_session->setFrameHandler(nullptr);
        m_session->stop();
    }
}

ui::InterfaceOrientation XQQRViewController::preferredInterfaceOrientationForPresentation() const
{
    return ui::InterfaceOrientation::Portrait;
}

// Life cycle ----------------------------------------------------------------------------------------

void XQQRViewController::viewDidLoad()
{
    initNavi();
    // The permission answer can come long after this call, or after the screen was closed. The
    // weak reference lets the closed screen go in the meantime and drops the answer.
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    XQPermissionManager::requestCameraPermission([weak](bool granted) {
        if (auto self = weak.lock())
            self->didAnswerCameraPermission(granted);
    });
}

// Runs once the permission is known. A refusal returns before observers, overlay or session exist,
// so m_session stays null and each later startScan from viewWillAppear does nothing.
void XQQRViewController::didAnswerCameraPermission(bool granted)
{
    if (!granted) {
        // The screen stays without camera until the user cancels it.
        XQAppDelegateServices::showAlert()(std::string(),
            engineLocalizedString("请在'设置-隐私-相机'选项中，允许应用访问你的相机"),
            { engineLocalizedString("取消"), engineLocalizedString("前往") }, [](size_t index) {
                // The index follows the order of the button titles: 0 cancels and 1 opens the
                // settings page.
                if (index == 1)
                    ui::Application::shared().openURL(scannerSettingsURL);
            });
        return;
    }
    // Registers the observers at most once, however often a granted answer arrives; a second
    // registration would run each handler twice.
    if (!m_observing) {
        m_observing = true;
        std::weak_ptr<XQQRViewController> weak = weakSelf();
        auto& centre = base::NotificationCenter::defaultCenter();
        centre.addObserver(
            this, ui::ApplicationWillEnterForegroundNotification, [weak](const base::Notification&) {
                if (auto self = weak.lock())
                    self->startScan();
            });
        centre.addObserver(
            this, ui::ApplicationDidEnterBackgroundNotification, [weak](const base::Notification&) {
                if (auto self = weak.lock())
                    self->stopScan();
            });
    }
    // The order matters: scanSetup takes its area of interest from the frame of the square that
    // initView creates, and puts the preview beneath the dimming already in place.
    initView();
    scanSetup();
}

void XQQRViewController::viewWillAppear(bool)
{
    // A see-through bar over the camera's picture.
    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        bar->setDrawsNoBackground(true);
    }
    // On the first appearance the session may not exist yet, and then this does nothing; scanSetup
    // starts the scan itself. On later appearances it resumes what viewDidDisappear stopped.
    startScan();
}

void XQQRViewController::viewDidDisappear(bool)
{
    stopScan();
}

// Building -----------------------------------------------------------------------------------------

void XQQRViewController::initNavi()
{
    const ui::Color white(1, 1, 1, 1);
    if (auto navigation = navigationController()) {
        const auto& bar = navigation->navigationBar();
        bar->setTitleTextColor(white);
        bar->setTintColor(white);
    }
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    navigationItem()->setLeftBarButtonItem(ui::Toolbar::systemCancelItem([weak](ui::BarButtonItem&) {
        if (auto self = weak.lock())
            self->onCancleBtn();
    }));
    // Read once, while the view loads, so setOnlyFromCamera has to be called before that to have
    // an effect on the bar.
    if (!m_onlyFromCamera) {
        navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create("相册", [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->onAlbumBtn();
        }));
    }
}

// Builds the dimming, square, line and hint once; m_imageView marks that this is done. Everything
// is laid out from the view's bounds at this moment and is not recomputed here if they change
// later.
void XQQRViewController::initView()
{
    if (m_imageView)
        return;
    auto& root = *view();
    ui::Rect bounds = root.bounds();
    double width = bounds.width();
    ui::Point centre = bounds.center();

    m_dimming = ui::Layer::create();
    m_dimming->setFrame(bounds);
    m_dimming->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    root.layer()->addSublayer(m_dimming);

    // The side is 80 percent of the width, cut to whole points, and the square sits 30 points
    // above the middle. In a view of 393 by 852 the side is 314 and half is 157, so the square
    // starts at x = 196.5 - 157 = 39.5 and y = 426 - 157 - 30 = 239.
    int side = int(width * 0.8);
    int half = side / 2;
    ui::Rect square { centre.x - half, centre.y - half - 30, double(side), double(side) };

    auto mask = ui::Layer::create();
    // The mask's frame is in the dimming layer's own coordinates, hence the origin at zero.
    mask->setFrame({ 0, 0, bounds.width(), bounds.height() });
    mask->setContents(dimmingMaskImage(bounds, square));
    m_dimming->setMask(mask);

    m_imageView = std::make_shared<ui::ImageView>(square);
    m_imageView->setBackgroundColor(ui::Color(0, 0, 0, 0));
    m_imageView->layer()->setBorderColor(ui::Color(1, 1, 1, 1));
    m_imageView->layer()->setBorderWidth(1);
    root.addSubview(m_imageView);

    m_line = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, double(side), 3 });
    // As a template the picture gives only its shape; the tint set next gives the line its colour.
    m_line->setImage(ui::Image::withRenderingMode(
        ui::Image::fromFile(XQEngineResource::qrLineImagePath()), ui::ImageRenderingMode::AlwaysTemplate));
    m_line->setTintColor(XQAppUtils::colorFromNSString("#00d04e"));
    m_imageView->addSubview(m_line);

    // Moves the line down the middle of the square, keeping 15 points from both edges. For a side
    // of 314 it runs from (157, 15) to (157, 299) in two seconds and starts again until stopScan
    // removes it.
    m_animation = ui::BasicAnimation::create("position");
    m_animation->setFromValue(ui::AnimationValue(ui::Point { double(half), 15 }));
    m_animation->setToValue(ui::AnimationValue(ui::Point { double(half), double(side) - 15 }));
    m_animation->setDuration(2);
    m_animation->setRepeatCount(ui::Animation::forever);

    m_hintLabel = ui::Label::create({ square.x(), square.maxY() + 20, double(side), 20 });
    m_hintLabel->setNumberOfLines(0);
    m_hintLabel->setText(engineLocalizedString("将二维码放入框内，即可自动扫描"));
    m_hintLabel->setTextAlignment(ui::TextAlignment::center);
    m_hintLabel->setTextColor(ui::Color(1, 1, 1, 1));
    m_hintLabel->setFont(ui::Font::systemFont(14));
    root.addSubview(m_hintLabel);
    // Measured only after text and font are set, since both decide the height the hint needs at
    // the square's width.
    ui::Size fitting = m_hintLabel->sizeThatFits({ double(side), 100 });
    m_hintLabel->setBounds({ 0, 0, double(side), fitting.height });
}

// Creates reader, session and preview once, with m_session as the mark. The reader is made before
// the session, so wherever m_session is set m_metadataOutput is too, which stopScan relies on.
void XQQRViewController::scanSetup()
{
    if (m_session)
        return;
    // The default camera is the device input; without one the session runs seeing nothing.
    m_hasInput = device::SimulatedDevice::shared().camera().isAvailable();
    m_metadataOutput = std::make_shared<media::CodeReader>();
    // The simulator accepts every type the reader offers; elsewhere the reader is limited to these
    // four.
    m_metadataOutput->setTypes(XQAppUtils::isSimulator()
            ? media::CodeReader::availableTypes()
            : std::vector<media::CodeType> { media::CodeType::EAN13, media::CodeType::EAN8,
                media::CodeType::Code128, media::CodeType::QR });
    if (m_imageView)
        m_metadataOutput->setRectOfInterest(rectOfInterestByScanViewRect(m_imageView->frame()));
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    m_metadataOutput->setCodesHandler([weak](const std::vector<media::MachineReadableCode>& codes) {
        if (auto self = weak.lock())
            self->captureOutput(codes);
    });

    m_session = std::make_shared<media::CameraSource>();
    m_preview = ui::Layer::create();
    m_preview->setFrame(view()->bounds());
    m_preview->setContentsGravity(ui::ContentsGravity::Resize);
    // Index 0 puts the camera's picture under the dimming, the square and the hint, which were
    // added earlier.
    view()->layer()->insertSublayer(m_preview, 0);
    // The controller owns the session and the session owns this handler, so a strong reference
    // here would keep both alive for good. Frames that still arrive after stopScan are dropped by
    // the running check, and so cannot report another code.
    m_session->setFrameHandler([weak](const std::shared_ptr<ui::Image>& frame) {
        auto self = weak.lock();
        if (!self || !self->m_sessionRunning)
            return;
        self->m_preview->setContents(frame);
        self->m_metadataOutput->scan(frame);
    });
    // viewWillAppear may have passed before the permission was answered, when there was no session
    // to start.
    startScan();
}

// Only the size of rect is used, not its origin. Axes are swapped: the first and third values are
// fractions of the height, the second and fourth of the width. A 320 point square in a view of 400
// by 800 gives { 0.3, 0.1, 0.4, 0.8 }.
ui::Rect XQQRViewController::rectOfInterestByScanViewRect(const ui::Rect& rect)
{
    ui::Rect frame = view()->frame();
    double width = frame.width();
    double height = frame.height();
    // A view without an area would mean a division by zero, so the whole picture is scanned
    // instead.
    if (width <= 0 || height <= 0)
        return { 0, 0, 1, 1 };
    return { (height - rect.height()) * 0.5 / height, (width - rect.width()) * 0.5 / width,
        rect.height() / height, rect.width() / width };
}

// Scanning -----------------------------------------------------------------------------------------

void XQQRViewController::startScan()
{
    if (!m_session || m_sessionRunning)
        return;
    m_sessionRunning = true;
    // Without a camera the session still counts as running and the line still moves; only the
    // source is not started.
    if (m_hasInput)
        m_session->start();
    if (m_line && m_animation)
        m_line->layer()->addAnimation(m_animation, "scan");
}

void XQQRViewController::stopScan()
{
    if (!m_session || !m_sessionRunning)
        return;
    // Cleared before the source stops, so a frame delivered during the stop is already ignored.
    m_sessionRunning = false;
    m_session->stop();
    m_metadataOutput->reset();
    if (m_line)
        m_line->layer()->removeAllAnimations();
}

void XQQRViewController::captureOutput(const std::vector<media::MachineReadableCode>& codes)
{
    // Codes reported once scanning has stopped are dropped, so a code already being handled is not
    // handled again. Of several codes in one frame only the first counts.
    if (codes.empty() || !m_sessionRunning)
        return;
    didScanCode(codes.front().text);
}

void XQQRViewController::didScanCode(const std::optional<std::string>& text)
{
    // Scanning rests from here on, while the connection is tried or an alert is up. It resumes
    // through restartAfterAlert; after a successful connection the screen closes instead.
    stopScan();
    // A JSON object only (a bare number, as an EAN-13 code holds, is no connection code).
    std::optional<base::Value> code = text ? parseJSONContainer(*text) : std::nullopt;
    // Points into code, which therefore has to live until the port has been passed on below.
    const base::Value* port = code && code->is_object() ? objectForKey(*code, "port") : nullptr;
    std::vector<std::string> ips;
    if (port && (port->is_string() || port->is_number())) {
        // Entries that are not strings are skipped rather than failing the code: {"ips": ["a", 5],
        // "port": 8080} leaves the one address "a".
        for (const auto& ip : arrayValueForKey(*code, "ips", base::Value::array())) {
            if (ip.is_string())
                ips.push_back(ip.get<std::string>());
        }
    }
    // Catches every unusable code at once: no text, no JSON object, no port of a usable type, or
    // no address in string form.
    if (ips.empty()) {
        restartAfterAlert(engineLocalizedString("解析失败"));
        return;
    }
    showProgressView();
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    XQIDESyncManager::sharedManager()->connectWithIps(
        std::move(ips), base::Value(stringValueOf(*port, "")), [weak](bool success) {
            // The user may have cancelled while the connection was being tried; then there is no
            // overlay or alert left to handle.
            auto self = weak.lock();
            if (!self)
                return;
            self->hideProgressView();
            if (success)
                self->onCancleBtn();
            else
                self->restartAfterAlert(engineLocalizedString("连接失败"));
        });
}

// Shows the message with a single button, so the index is of no interest, and resumes scanning
// only when it is answered. Resuming earlier would let the same code raise alert after alert.
void XQQRViewController::restartAfterAlert(const std::string& message)
{
    std::weak_ptr<XQQRViewController> weak = weakSelf();
    XQAppDelegateServices::showAlert()(
        std::string(), message, { engineLocalizedString("好") }, [weak](size_t) {
            if (auto self = weak.lock())
                self->startScan();
        });
}

void XQQRViewController::showProgressView()
{
    m_progressShowing = true;
    // The overlay is made at the first use and kept for later attempts; it is added to the view
    // again if it has been taken out since.
    if (!m_progress) {
        m_progress = XQProgress::initWithView(*view());
        m_progress->setAnimationType(0);
        m_progress->setTitle(engineLocalizedString("连接中..."));
    }
    if (!m_progress->superview())
        view()->addSubview(m_progress);
    m_progress->show();
}

void XQQRViewController::hideProgressView()
{
    m_progressShowing = false;
    if (m_progress)
        m_progress->hide();
}

// Serves both the cancel button and a successful connection. A scanner without a navigation
// controller dismisses itself.
void XQQRViewController::onCancleBtn()
{
    if (auto navigation = navigationController())
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}

void XQQRViewController::presentFromIDEAlert()
{
    // Without a delegate, window or root controller there is nothing to present from, and the call
    // ends quietly.
    auto delegate = XQAppDelegate::appDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    // Has to be held by a shared pointer, because weakSelf builds the callbacks' weak references
    // from it.
    auto scanner = std::make_shared<XQQRViewController>();
    scanner->setOnlyFromCamera(true);
    XQViewControllerExtension::setSupportRotate(*scanner, true);
    auto container = std::make_shared<KIVWidgetContainer>();
    container->setViewControllers({ scanner });
    container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    root->presentViewController(container, true);
}

base::HookPoint<void()>& XQIDESyncManager::presentScanner()
{
    // Created at the first call and the same object from then on; its default action opens the
    // scanner.
    static base::HookPoint<void()> hook(
        "XQIDESyncManager.presentScanner", [] { XQQRViewController::presentFromIDEAlert(); });
    return hook;
}
