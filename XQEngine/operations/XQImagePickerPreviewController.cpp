/*
 * Shows one picked picture for confirmation. The address has to be set before the view loads,
 * because viewDidLoad() reads it once and builds the scroll view, the image view and the tap
 * recognizers from it. If no picture comes out, both view members stay null, and the tap and zoom
 * handlers check for that or are not attached at all. The navigation bar belongs to the
 * surrounding navigation controller, so viewWillAppear() records whether it was hidden and
 * viewWillDisappear() puts that back.
 */
#include "XQEngine/operations/XQImagePickerPreviewController.h"

#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQAssetsLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Toolbar.h"

#include <glib.h>

namespace {

// The picture at a photo-library address or a file URL; none when it cannot be read.
std::shared_ptr<ui::Image> pictureAt(const std::string& address)
{
    // The prefix alone decides the reader: library addresses go through the asset representation,
    // everything else is treated as a file.
    if (address.starts_with(XQAssetsLibrary::scheme)) {
        auto representation = XQAppUtilsDevice::assetRepresentationForPath(address);
        if (!representation || representation->size() == 0)
            return nullptr;
        // Reads the whole asset into memory in one piece, from offset 0 to its size.
        return ui::Image::fromData(representation->bytes(0, size_t(representation->size())), 1);
    }
    std::string path;
    // GLib returns null for anything but a valid file URI; otherwise it returns a new string with
    // the escapes decoded, which is copied into path and must be released with g_free.
    if (gchar* file = g_filename_from_uri(address.c_str(), nullptr, nullptr)) {
        path = file;
        g_free(file);
    } else if (address.starts_with("/")) {
        // A plain path such as "/tmp/a.png" is not a URI, so it arrives here and is used as it
        // stands.
        path = address;
    }
    return path.empty() ? nullptr : ui::Image::fromFile(path, 1);
}

} // namespace

XQImagePickerPreviewController::XQImagePickerPreviewController() = default;

XQImagePickerPreviewController::~XQImagePickerPreviewController() = default;

void XQImagePickerPreviewController::viewDidLoad()
{
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setBackgroundColor(ui::Color::black());

    // The button and recognizer callbacks are kept by objects this controller holds, so a strong
    // pointer in them would be a cycle that keeps the controller alive.
    std::weak_ptr<XQImagePickerPreviewController> weak = sharedAs<XQImagePickerPreviewController>();
    navigationItem()->setRightBarButtonItem(ui::Toolbar::systemDoneItem([weak](ui::BarButtonItem&) {
        if (auto self = weak.lock())
            self->doneBtnClicked();
    }));
    setInteractivePopEnabled(false);

    // The returns from here on come after the Done button is in place, so the user can still
    // finish without a picture.
    if (m_assetURL.empty())
        return;
    auto image = pictureAt(m_assetURL);
    // Zero sizes are refused here because the height below divides by the picture's width.
    if (!image || image->size().width <= 0 || image->size().height <= 0)
        return;

    ui::Rect bounds = view()->bounds();
    m_scrollView = ui::ScrollView::create(bounds);
    m_scrollView->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(weak.lock()));
    m_scrollView->setMinimumZoomScale(1);
    m_scrollView->setMaximumZoomScale(3);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    view()->addSubview(m_scrollView);

    // The picture fills the width at its own aspect ratio.
    double width = m_scrollView->bounds().width();
    // A 4000 x 3000 picture in a view 400 wide gets 400 * 3000 / 4000 = 300 high.
    double height = width * image->size().height / image->size().width;
    m_imageView = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, width, height });
    m_imageView->setCenter(m_scrollView->center());
    m_imageView->setImage(image);
    // The recognizers are attached to the image view, so it has to accept touches.
    m_imageView->setUserInteractionEnabled(true);
    m_scrollView->addSubview(m_imageView);

    auto doubleTap = ui::TapGestureRecognizer::create([weak](ui::TapGestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (self && recognizer.state() == ui::GestureRecognizerState::Ended)
            self->handleDoubleTap();
    });
    doubleTap->setNumberOfTapsRequired(2);
    auto singleTap = ui::TapGestureRecognizer::create([weak](ui::TapGestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (self && recognizer.state() == ui::GestureRecognizerState::Ended)
            self->handleTap();
    });
    // Without this the first tap of a double tap would already toggle the bars.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    m_imageView->addGestureRecognizer(doubleTap);
    m_imageView->addGestureRecognizer(singleTap);
}

void XQImagePickerPreviewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The view may have loaded before the controller was on the picker's stack.
    setInteractivePopEnabled(false);
    if (auto navigation = navigationController()) {
        // Read before the bar is shown, or the value restored later would be the one set here.
        m_navigationBarHidden = navigation->isNavigationBarHidden();
        navigation->setNavigationBarHidden(false, true);
    }
}

void XQImagePickerPreviewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(m_navigationBarHidden, true);
    // The gesture belongs to the navigation controller and is shared with its other screens, so it
    // must be switched on again on leaving.
    setInteractivePopEnabled(true);
}

void XQImagePickerPreviewController::handleTap()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The status bar is given the navigation bar's new state instead of being toggled itself, so
    // the two agree after a tap even if they differed before.
    bool hidden = !navigation->isNavigationBarHidden();
    navigation->setNavigationBarHidden(hidden, true);
    ui::Application::shared().setStatusBarHidden(hidden);
}

void XQImagePickerPreviewController::handleDoubleTap()
{
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
    ui::Application::shared().setStatusBarHidden(true);
    if (m_scrollView)
        m_scrollView->setZoomScale(m_didScale ? 1 : 2, true);
    // The flag alternates the target: the first double tap zooms to 2, the next back to 1. The
    // bars are hidden in both cases.
    m_didScale = !m_didScale;
}

void XQImagePickerPreviewController::doneBtnClicked()
{
    // The result processing dismisses the whole picker: the preview does not pop itself.
    if (m_completion)
        m_completion();
}

std::shared_ptr<ui::View> XQImagePickerPreviewController::viewForZoomingInScrollView(ui::ScrollView&)
{
    return m_imageView;
}

void XQImagePickerPreviewController::scrollViewDidZoom(ui::ScrollView& scrollView)
{
    // The delegate is set before the image view is made, so a zoom callback may come while it is
    // still null.
    if (!m_imageView)
        return;
    // Centred while the picture is smaller than the screen, at the content's centre beyond.
    ui::Size content = scrollView.contentSize();
    ui::Rect frame = scrollView.frame();
    ui::Point center = scrollView.center();
    // Each axis is decided alone. In a 400 x 800 frame at the origin, a 400 x 300 picture zoomed
    // to 2 has content of 800 x 600: x is 800 / 2 = 400, while y stays at the frame's centre, 400.
    double x = content.width > frame.width() ? content.width / 2 : center.x;
    double y = content.height > frame.height() ? content.height / 2 : center.y;
    m_imageView->setCenter(ui::Point { x, y });
}

void XQImagePickerPreviewController::setInteractivePopEnabled(bool enabled)
{
    if (auto navigation = navigationController())
        navigation->interactivePopGestureRecognizer()->setEnabled(enabled);
}
