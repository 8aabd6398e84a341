/*
 * Runs the camera preview of a view through a capture session, from the permission question to
 * photos, movies and code reading. The session is built only once access is granted, so until then
 * a camera position or flash mode is merely kept, and customCamera applies it later. The session
 * runs while the view is in a window and is stopped when the application goes to the background.
 * Stop requests pass through two stores: m_recordActions until the recorder reports the movie,
 * then m_finishingActions until its thumbnail is done. Asynchronous work holds the view weakly,
 * and the destructor answers the recording requests still waiting.
 */
#include "native/components/basic/camera/QNTCameraView.h"

#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "native/components/basic/camera/QNTCaptureSessionAssetWriterCoordinator.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/CodeReader.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How long the session stays stopped after a code was read, before didOutputMetadataObjects starts
// it again.
constexpr double scanPauseSeconds = 1.0;
// How long the thumbnail's read of a finished movie may take.
constexpr double thumbnailLimitSeconds = 10;

// The code's text repaired for GB 18030 codes whose bytes came through as one character each.
// Only a text of such characters (all below U+0100) is re-read: the code reader decodes CJK
// texts itself, and re-reading the low bytes of wider characters would garble them.
std::string repairedCodeText(const std::string& text)
{
    // The text's own UTF-8 bytes must also convert as GB 18030, or it is returned as it came. Take
    // a code holding the bytes C4 E3 that arrives as the characters U+00C4 U+00E3: their UTF-8
    // form C3 84 C3 A3 passes this test, and the loop below then gets C4 E3 back, which decodes to
    // one Chinese character. Plain ASCII comes out unchanged.
    gsize written = 0;
    gchar* asGB = g_convert(text.data(), gssize(text.size()), "UTF-8", "GB18030", nullptr, &written, nullptr);
    if (!asGB)
        return text;
    // Only the success of the conversion matters here; its result is not used.
    g_free(asGB);
    glong units = 0;
    gunichar2* utf16 = g_utf8_to_utf16(text.data(), glong(text.size()), nullptr, &units, nullptr);
    if (!utf16)
        return text;
    std::string bytes;
    for (glong i = 0; i < units; ++i) {
        if (utf16[i] > 0xff) {
            g_free(utf16);
            return text;
        }
        char byte = char(utf16[i] & 0xff);
        // A zero character ends the text, and whatever follows it is dropped.
        if (byte == 0)
            break;
        bytes.push_back(byte);
    }
    g_free(utf16);
    // Overwrites the count of the first conversion, so that the result below takes its length from
    // this one. If the bytes are not valid GB 18030, the original text is kept.
    gchar* decoded
        = g_convert(bytes.data(), gssize(bytes.size()), "UTF-8", "GB18030", nullptr, &written, nullptr);
    if (!decoded)
        return text;
    std::string result(decoded, written);
    g_free(decoded);
    return result;
}

std::vector<media::CodeType> scanTypes()
{
    if (XQAppUtils::isSimulator())
        return media::CodeReader::availableTypes();
    // EAN-13, EAN-8, UPC-E, Code 39 (with and without the mod 43 check), Code 93, Code 128,
    // PDF417, QR: PDF417 is not read by the platform's reader.
    return { media::CodeType::EAN13, media::CodeType::EAN8, media::CodeType::UPCE, media::CodeType::Code39,
        media::CodeType::Code93, media::CodeType::Code128, media::CodeType::QR };
}

// The movie's first frame as a JPEG of at most `maxSide` pixels a side, beside the movie; the
// path, also when it could not be written.
std::string writeThumbnail(const std::string& moviePath, double maxSide)
{
    // Searching for a dot or a slash together finds an extension only in the last path component:
    // "/a.b/movie" becomes "/a.b/movie.jpg", while "/a.b/movie.mp4" becomes "/a.b/movie.jpg" by
    // losing its old ending.
    size_t dot = moviePath.find_last_of("./");
    std::string path
        = (dot != std::string::npos && moviePath[dot] == '.' ? moviePath.substr(0, dot) : moviePath) + ".jpg";
    auto frame = media::MediaInfo::frameAt(moviePath, 0, thumbnailLimitSeconds);
    if (!frame)
        return path;
    // The limit of 1 means a small frame is never enlarged. With maxSide 750, a frame of 1280 by
    // 720 gets the factor 0.5859 and becomes 750 by 422.
    double factor = std::min(1.0, maxSide / std::max(frame->pixelWidth(), frame->pixelHeight()));
    auto image = frame;
    if (factor < 1) {
        // At least one pixel a side, since a very narrow frame, or a maxSide of 0 from a view
        // without width, would otherwise round to an empty picture.
        int width = std::max(1, int(std::lround(frame->pixelWidth() * factor)));
        int height = std::max(1, int(std::lround(frame->pixelHeight() * factor)));
        // If the smaller picture cannot be created, the frame is written at its full size.
        if (auto scaled = ui::Image::create(width, height)) {
            cairo_t* cr = cairo_create(scaled->cairoSurface());
            // Each axis is scaled by its rounded size, so the frame fills the target exactly. The
            // scale has to come before the source is set, because cairo fixes the source to the
            // coordinates in force at that moment.
            cairo_scale(cr, double(width) / frame->pixelWidth(), double(height) / frame->pixelHeight());
            cairo_set_source_surface(cr, frame->cairoSurface(), 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            image = scaled;
        }
    }
    auto jpeg = image->jpegData(1.0);
    if (!jpeg.empty())
        (void)base::FileUtils::writeAtomically(path, jpeg);
    return path;
}

} // namespace

// The way to make a working view: the access request needs a weak pointer to the view, which
// cannot be had in the constructor, so it follows once a shared pointer owns the object. A view
// made by the constructor alone never asks for the camera.
std::shared_ptr<QNTCameraView> QNTCameraView::initWithFrame(const ui::Rect& frame, QNTCameraMode mode)
{
    auto view = std::make_shared<QNTCameraView>(frame, mode);
    view->requestAccess();
    return view;
}

QNTCameraView::QNTCameraView(const ui::Rect& frame, QNTCameraMode mode)
    : ui::View(frame)
    , m_mode(mode)
{
}

// Weak pointers to the view have already expired here, so callbacks still on their way find
// nothing. That is why the waiting start and stop requests, including those whose thumbnail is
// still being made, are answered by hand with a failure.
QNTCameraView::~QNTCameraView()
{
    if (m_observing)
        base::NotificationCenter::defaultCenter().removeObservers(this);
    base::RunLoop::main().cancelDelayedCalls(this);
    if (m_captureCoordinator)
        m_captureCoordinator->stopRunning();
    // Answers still waiting go now: the recording's end can no longer reach this view.
    finishStartActions(std::string("the camera has gone"));
    failRecordActions("the camera has gone");
    auto finishing = std::move(m_finishingActions);
    for (auto& [movie, actions] : finishing) {
        for (auto& action : actions)
            action(std::nullopt, std::nullopt, std::string("the camera has gone"));
    }
}

// Asks for the camera and builds the pipeline when it is granted, in full or limited. On refusal
// the delegate gets an error without text and m_captureCoordinator stays null, a state the other
// methods check for. The view may go away while the question is open, so it is looked up again
// after the post.
void QNTCameraView::requestAccess()
{
    std::weak_ptr<QNTCameraView> weak = self();
    device::SimulatedDevice::shared().permissions().request(
        device::Resource::Camera, [weak](device::PermissionState state) {
            base::post([weak, state] {
                auto view = weak.lock();
                if (!view)
                    return;
                if (state != device::PermissionState::Authorized
                    && state != device::PermissionState::Limited) {
                    if (auto delegate = view->m_delegate.lock())
                        delegate->onError(std::nullopt);
                    return;
                }
                auto& center = base::NotificationCenter::defaultCenter();
                center.addObserver(view.get(), ui::ApplicationDidEnterBackgroundNotification,
                    [weak](const base::Notification&) {
                        if (auto observer = weak.lock())
                            observer->onPause();
                    });
                center.addObserver(view.get(), ui::ApplicationWillEnterForegroundNotification,
                    [weak](const base::Notification&) {
                        if (auto observer = weak.lock())
                            observer->onResume();
                    });
                // Tells the destructor that there are observers to remove.
                view->m_observing = true;
                view->customCamera();
            });
        });
}

// Builds the session for the view's mode, once access is granted. The order matters: outputs
// first, then the kept camera position and flash mode, then the preview, and only then the start.
// The delegate hears onInitDone last, when preview and session can both be used.
void QNTCameraView::customCamera()
{
    if (m_mode == QNTCameraModeScanCode) {
        m_captureCoordinator = QNTCaptureSessionCoordinator::create();
        m_metadataOutput = std::make_shared<media::CaptureMetadataOutput>();
        // Code types and handler are set only when the session has accepted the output.
        if (m_captureCoordinator->addOutput(m_metadataOutput)) {
            m_metadataOutput->reader().setTypes(scanTypes());
            std::weak_ptr<QNTCameraView> weak = self();
            m_metadataOutput->setCodesHandler([weak](const std::vector<media::MachineReadableCode>& codes) {
                if (auto view = weak.lock())
                    view->didOutputMetadataObjects(codes);
            });
        }
    } else {
        m_captureCoordinator = QNTCaptureSessionAssetWriterCoordinator::create();
        m_captureImageOutput = std::make_shared<media::CaptureStillImageOutput>();
        m_captureCoordinator->addOutput(m_captureImageOutput);
    }
    m_captureCoordinator->setDelegate(
        std::static_pointer_cast<QNTCaptureSessionCoordinatorDelegate>(self()), nullptr);
    // The kept position opens the session on its camera before it first runs.
    if (m_devicePosition != 1)
        m_captureCoordinator->addCameraAtPosition(m_devicePosition);
    // A setFlashMode call made before the session existed only stored its value, so it is repeated
    // now that there is a session to take it.
    if (m_flashMode)
        setFlashMode(*m_flashMode);

    m_preview = ui::View::create(bounds());
    m_preview->setClipsToBounds(true);
    insertSubview(m_preview, 0);
    m_previewLayer = m_captureCoordinator->previewLayer();
    m_previewLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    m_previewLayer->setFrame(bounds());
    m_preview->layer()->addSublayer(m_previewLayer);
    addGenstureRecognizer();
    // If the view entered its window before access was granted, didMoveToWindow found no session
    // and did nothing, so the start is made up for here. Otherwise didMoveToWindow starts it
    // later.
    if (window())
        m_captureCoordinator->startRunning();
    if (auto delegate = m_delegate.lock())
        delegate->onInitDone();
}

void QNTCameraView::addGenstureRecognizer()
{
    // The view owns the preview, which holds the recognizers, so handlers with a strong pointer to
    // the view would form a cycle and keep it alive for good.
    std::weak_ptr<QNTCameraView> weak = self();
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::PinchGestureRecognizer& recognizer) {
        if (auto view = weak.lock())
            view->handlePinchGesture(recognizer);
    });
    pinch->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self()));
    m_preview->addGestureRecognizer(pinch);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::TapGestureRecognizer& recognizer) {
        if (auto view = weak.lock())
            view->tapScreen(recognizer);
    });
    m_preview->addGestureRecognizer(tap);
}

void QNTCameraView::layoutSubviews()
{
    ui::View::layoutSubviews();
    if (m_preview)
        m_preview->setFrame(bounds());
    if (m_previewLayer) {
        // The frame is set without the zoom and the zoom is put back afterwards, so that a resize
        // during a zoom of 2 fits the layer to the new bounds first and enlarges it once, not on
        // top of an older scale.
        m_previewLayer->setTransform(ui::Transform3D::identity());
        m_previewLayer->setFrame(bounds());
        m_previewLayer->setTransform(ui::Transform3D::scale(m_effectiveScale, m_effectiveScale, 1));
    }
}

// Ties the session to the window: it runs while the view is in one. Before the session exists
// there is nothing to do, as customCamera makes the same check when it has built it.
void QNTCameraView::didMoveToWindow()
{
    ui::View::didMoveToWindow();
    if (!m_captureCoordinator)
        return;
    if (window())
        m_captureCoordinator->startRunning();
    else
        m_captureCoordinator->stopRunning();
}

// Called when the application enters the background. The delegate hears onStop even if the session
// was already stopped.
void QNTCameraView::onPause()
{
    if (m_captureCoordinator)
        m_captureCoordinator->stopRunning();
    if (auto delegate = m_delegate.lock())
        delegate->onStop();
}

// A view that was taken out of its window in the background stays stopped until didMoveToWindow
// starts it.
void QNTCameraView::onResume()
{
    if (m_captureCoordinator && window())
        m_captureCoordinator->startRunning();
}

// The position is stored even without a session, and customCamera uses it later. With one, the
// session is stopped around the change of camera and restarted only if it was running before.
void QNTCameraView::setDevicePosition(int position)
{
    if (position == m_devicePosition)
        return;
    m_devicePosition = position;
    if (!m_captureCoordinator)
        return;
    bool running = m_captureCoordinator->isRunning();
    m_captureCoordinator->stopRunning();
    m_captureCoordinator->addCameraAtPosition(position);
    // A stopped session (the view out of its window, the application in the background) stays
    // stopped; the Part's unconditional start would run a camera nobody sees.
    if (running)
        m_captureCoordinator->startRunning();
}

// The mode is kept even if the current camera does not support it; in that case the device is left
// as it is.
void QNTCameraView::setFlashMode(int mode)
{
    m_flashMode = mode;
    if (!m_captureCoordinator)
        return;
    m_captureCoordinator->changeDeviceProperty([mode](media::CaptureDevice& device) {
        if (device.isFlashModeSupported(mode))
            device.setFlashMode(mode);
    });
}

void QNTCameraView::focusWithMode(int focusMode, int exposureMode, ui::Point point)
{
    if (!m_captureCoordinator)
        return;
    // The points are set before the modes, so that a mode takes effect with the new point already
    // in place. Each setting is checked by itself, so a camera that lacks one of them still gets
    // the others.
    m_captureCoordinator->changeDeviceProperty([=](media::CaptureDevice& device) {
        if (device.isFocusPointOfInterestSupported())
            device.setFocusPointOfInterest(point);
        if (device.isExposurePointOfInterestSupported())
            device.setExposurePointOfInterest(point);
        if (device.isExposureModeSupported(exposureMode))
            device.setExposureMode(exposureMode);
        if (device.isFocusModeSupported(focusMode))
            device.setFocusMode(focusMode);
    });
}

// Only 3 and 4 are passed on; any other value, such as 2, and an unknown orientation both give 1.
int QNTCameraView::getCaptureVideoOrientation()
{
    auto orientation = ui::ViewController::deviceOrientationProvider()();
    int value = orientation ? int(*orientation) : 0;
    return value == 3 || value == 4 ? value : 1;
}

ui::Point QNTCameraView::captureDevicePointOfInterestForPoint(ui::Point point) const
{
    // Aspect fill: the frame covers the view, cut at two sides; the point's place in the
    // portrait frame, then in the camera's landscape space (x down the frame, y from its right).
    ui::Rect rect = bounds();
    // Used as it stands while there is no picture yet: a plain fraction of the view, or the middle
    // for a view without size, which also avoids a division by zero.
    double frameX = rect.width() > 0 ? point.x / rect.width() : 0.5;
    double frameY = rect.height() > 0 ? point.y / rect.height() : 0.5;
    if (m_previewLayer && m_previewLayer->contents() && rect.width() > 0 && rect.height() > 0) {
        auto size = m_previewLayer->contents()->size();
        // The larger ratio is the one that leaves no gap. For a view of 360 by 480 and a picture
        // of 720 by 1280 it is 0.5, so the picture is shown at 360 by 640 with 80 cut off at the
        // top and at the bottom. The point (90, 120) then lies at 0.25 across and (120 + 80) / 640
        // = 0.3125 down, and the result is (0.3125, 0.75).
        double fill = std::max(rect.width() / size.width, rect.height() / size.height);
        double shownWidth = size.width * fill;
        double shownHeight = size.height * fill;
        frameX = (point.x + (shownWidth - rect.width()) / 2) / shownWidth;
        frameY = (point.y + (shownHeight - rect.height()) / 2) / shownHeight;
    }
    return { std::clamp(frameY, 0.0, 1.0), std::clamp(1 - frameX, 0.0, 1.0) };
}

// Keeps the zoom reached so far as the base of the coming pinch, because the recognizer's scale
// counts from the start of its own gesture.
bool QNTCameraView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer)
{
    if (dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer))
        m_beginGestureScale = m_effectiveScale;
    return true;
}

void QNTCameraView::handlePinchGesture(ui::PinchGestureRecognizer& recognizer)
{
    if (recognizer.state() == ui::GestureRecognizerState::Began)
        m_beginGestureScale = m_effectiveScale;
    // Accepts a zoom from 1 up to but not including 4. An update outside is ignored, not clamped,
    // so the last accepted zoom remains: from a base of 2, a pinch of 1.5 gives 3, while a pinch
    // of 2.2 would give 4.4 and changes nothing.
    double candidate = m_beginGestureScale * recognizer.scale();
    if (candidate < 1 || candidate >= 4)
        return;
    m_effectiveScale = candidate;
    if (m_previewLayer)
        m_previewLayer->setTransform(ui::Transform3D::scale(candidate, candidate, 1));
    // Maps the zoom to a value from 0 to just under 0.75; a zoom of 3 gives 0.5.
    if (m_captureCoordinator)
        m_captureCoordinator->setVideoZoomValue((candidate - 1) * 0.25);
}

// Focuses and exposes at the tapped place, but only while the session runs.
void QNTCameraView::tapScreen(ui::TapGestureRecognizer& recognizer)
{
    if (!m_captureCoordinator || !m_captureCoordinator->isRunning())
        return;
    ui::Point point = captureDevicePointOfInterestForPoint(recognizer.locationInView(this));
    focusWithMode(2, 2, point);
}

// Takes a still picture, writes it as a JPEG to the temporary directory and answers with its path.
// Scan-code mode is answered at once with neither path nor failure. The connection is set up anew
// for each photo, because zoom, orientation and camera may have changed since the last.
void QNTCameraView::takePhoto(const std::optional<std::string>& quality, PhotoAction action)
{
    if (m_mode == QNTCameraModeScanCode) {
        action(std::nullopt, std::nullopt);
        return;
    }
    // Used for a missing or unknown quality as well.
    double value = 0.75;
    if (quality == "low")
        value = 0.5;
    else if (quality == "high")
        value = 1.0;
    std::shared_ptr<media::CaptureConnection> connection;
    if (m_captureImageOutput) {
        m_captureImageOutput->setJPEGQuality(float(value));
        connection = m_captureImageOutput->connectionWithMediaType(media::CaptureMediaType::Video);
    }
    if (!connection) {
        base::Log::line("take photo failed!");
        action(std::nullopt, std::string("take photo failed!"));
        return;
    }
    connection->setVideoScaleAndCropFactor(m_effectiveScale);
    if (connection->isVideoOrientationSupported())
        connection->setVideoOrientation(getCaptureVideoOrientation());
    if (connection->isVideoMirroringSupported())
        connection->setVideoMirrored(m_devicePosition == 2);
    // The handler keeps only the action and not the view, so a photo delivered after the view has
    // gone is still written and answered.
    m_captureImageOutput->captureStillImageAsynchronously(connection, [action](std::vector<uint8_t> jpeg) {
        // On the output's queue; the method context takes the answer to the main thread.
        auto image = jpeg.empty() ? nullptr : ui::Image::fromData(jpeg);
        if (!image) {
            action(std::nullopt, std::string("the camera delivered no picture"));
            return;
        }
        (void)base::FileUtils::createDirectory(base::Sandbox::current().tmpPath());
        // A new unique name for each photo, so that a later one does not overwrite a file the page
        // may still be using.
        std::string path = XQPathResolver::filePathInTmp(base::ProcessInfo::globallyUniqueString() + ".jpg");
        auto bytes = image->jpegData(1.0);
        if (bytes.empty() || !base::FileUtils::writeAtomically(path, bytes)) {
            action(std::nullopt, std::string("the photo cannot be written"));
            return;
        }
        action(path, std::nullopt);
    });
}

// When this returns false the action has been dropped uncalled, and the caller has to report the
// failure itself. A microphone that cannot be added refuses the whole recording.
bool QNTCameraView::startRecord(StartAction action)
{
    if (m_mode != QNTCameraModeNormal || !m_captureCoordinator)
        return false;
    if (!m_captureCoordinator->addMicInput())
        return false;
    if (!m_captureCoordinator->startRecording())
        return false;
    // A new recording makes the failure of an earlier one out of date; the next stop must not hear
    // it.
    m_untoldFailure.reset();
    m_startActions.push_back(std::move(action));
    return true;
}

void QNTCameraView::stopRecord(RecordAction action)
{
    // Null for the plain coordinator of scan-code mode, and also when there is no coordinator yet.
    auto* recorder = dynamic_cast<QNTCaptureSessionAssetWriterCoordinator*>(m_captureCoordinator.get());
    // Nothing records (scan-code mode, no pipeline, no recording): answered at once without paths,
    // instead of waiting for a recording that may never come.
    if (m_mode == QNTCameraModeScanCode || !recorder
        || recorder->recordingStatus() == QNTRecordingStatusIdle) {
        // A recording that failed with no stop waiting tells the next stop why there is no movie.
        auto failure = std::exchange(m_untoldFailure, std::nullopt);
        action(std::nullopt, std::nullopt, failure);
        return;
    }
    // The answer is filed under the movie's path before the stop is asked for. A second stop while
    // the first is being carried out is filed under the same path, and both are answered together.
    m_recordActions.emplace_back(recorder->recordingURL(), std::move(action));
    recorder->stopRecording();
}

void QNTCameraView::coordinatorDidBeginRecording(QNTCaptureSessionCoordinator&)
{
    finishStartActions(std::nullopt);
}

// Receives the end of a recording, good or bad. The waiting stops are matched by the movie's path
// and taken out of the list before any answer is called, so an answer may start or stop a
// recording itself.
void QNTCameraView::coordinator(QNTCaptureSessionCoordinator&, const std::string& outputFileURL,
    const std::optional<QNTCaptureError>& error)
{
    auto stopsOfThisMovie = [&] {
        std::vector<RecordAction> actions;
        for (auto it = m_recordActions.begin(); it != m_recordActions.end();) {
            if (it->first == outputFileURL) {
                actions.push_back(std::move(it->second));
                it = m_recordActions.erase(it);
            } else {
                ++it;
            }
        }
        return actions;
    };
    if (error || outputFileURL.empty()) {
        std::string failure = error ? error->localizedDescription : std::string("the movie was not written");
        auto stops = stopsOfThisMovie();
        // A stop asked for later hears it too, once: the movie it would ask for was never made.
        if (stops.empty())
            m_untoldFailure = failure;
        // Reaches only starts that never heard of a beginning; once the recording had begun, this
        // list was already emptied.
        finishStartActions(failure);
        for (auto& action : stops)
            action(std::nullopt, std::nullopt, failure);
        return;
    }
    auto stops = stopsOfThisMovie();
    // With no stop waiting there is nobody to tell, so no thumbnail is made.
    if (stops.empty())
        return;
    // The thumbnail is read from the finished movie on the media probe queue, not on the main
    // thread, and the answers go when it is written.
    uint64_t movie = ++m_movies;
    // Kept in the view and not in the probe's callback, so that the destructor can still answer
    // them while the thumbnail is being read.
    m_finishingActions[movie] = std::move(stops);
    // The view's width in pixels, read here before the work leaves this thread: 375 points at a
    // scale of 2 allow 750 pixels.
    double maxSide = ui::Screen::main().scale() * bounds().width();
    std::weak_ptr<QNTCameraView> weak = self();
    media::MediaProbe::run<std::string>(
        weak, [outputFileURL, maxSide] { return writeThumbnail(outputFileURL, maxSide); },
        [weak, movie, outputFileURL](std::string thumbPath) {
            if (auto view = weak.lock())
                view->finishMovie(movie, outputFileURL, thumbPath, std::nullopt);
        });
}

// Answers each stop that waited for this movie with the same paths. The entry is removed before
// the calls, so that an answer which changes the map does not disturb the loop.
void QNTCameraView::finishMovie(uint64_t movie, std::optional<std::string> moviePath,
    std::optional<std::string> thumbPath, std::optional<std::string> failure)
{
    auto found = m_finishingActions.find(movie);
    if (found == m_finishingActions.end())
        return;
    auto actions = std::move(found->second);
    m_finishingActions.erase(found);
    for (auto& action : actions)
        action(moviePath, thumbPath, failure);
}

void QNTCameraView::finishStartActions(std::optional<std::string> failure)
{
    // The list is emptied before the calls, because an answer may call startRecord, which adds to
    // m_startActions and would invalidate a loop running over it. The clear is needed since a
    // moved-from vector has no guaranteed content.
    auto actions = std::move(m_startActions);
    m_startActions.clear();
    for (auto& action : actions)
        action(failure);
}

// Fails the stops whose movie has not been reported yet, whichever recording they belong to; the
// list is emptied first, as in finishStartActions.
void QNTCameraView::failRecordActions(const std::string& failure)
{
    auto actions = std::move(m_recordActions);
    m_recordActions.clear();
    for (auto& stop : actions)
        stop.second(std::nullopt, std::nullopt, failure);
}

// Reports the first code only, and nothing if that one has no text. The session is stopped before
// the delegate is told, so that a code still in front of the camera is not reported over and over;
// reading goes on after the pause.
void QNTCameraView::didOutputMetadataObjects(const std::vector<media::MachineReadableCode>& codes)
{
    if (codes.empty() || !codes.front().text)
        return;
    m_captureCoordinator->stopRunning();
    m_metadataOutput->reader().reset();
    std::weak_ptr<QNTCameraView> weak = self();
    // Registered under this view, so that the destructor can cancel the restart. Coming back to
    // the window or the foreground may start the session sooner.
    base::RunLoop::main().performAfter(
        scanPauseSeconds,
        [weak] {
            // A view that left its window (or went to the background) meanwhile stays stopped.
            auto view = weak.lock();
            if (view && view->window()
                && ui::Application::shared().applicationState() != ui::ApplicationState::Background)
                view->m_captureCoordinator->startRunning();
        },
        this);
    std::string text = repairedCodeText(*codes.front().text);
    if (auto delegate = m_delegate.lock())
        delegate->onScanCode(text);
}
