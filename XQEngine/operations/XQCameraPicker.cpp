/*
 * Leads the simulated user through picking: a question goes to the device's photo library, and its
 * answer comes back through a callback to the delegate. Showing the picker asks the first
 * question; pushing a preview replaces it with a Done-or-back question, and going back to the
 * first screen asks for a new pick. The callbacks share two guards, the token m_alive and the
 * counter m_question, and must pass both before they act on the picker. The source type in
 * m_request also steers the title, colours, status bar and orientation.
 */
#include "XQEngine/operations/XQCameraPicker.h"

#include "XQEngine/operations/XQImagePickerPreviewController.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

// The picker's first screen: the camera's finder (black, no bar) or the list of the library or
// the saved-photos album, with the platform's Cancel item.
class XQCameraPicker::SourceScreen : public ui::ViewController {
public:
    explicit SourceScreen(XQCameraPicker& picker)
        : m_picker(picker)
    {
    }

    // Also runs before the view is loaded, as in the picker's constructor; viewDidLoad then paints
    // from the m_source stored here.
    void update(device::PickerSource source)
    {
        m_source = source;
        setTitle(source == device::PickerSource::Camera            ? std::string()
                : source == device::PickerSource::SavedPhotosAlbum ? "Camera Roll"
                                                                   : "Photos");
        if (source == device::PickerSource::Camera) {
            navigationItem()->setRightBarButtonItem(nullptr);
        } else {
            XQCameraPicker* picker = &m_picker;
            // The handler holds a plain pointer and tests this token first. A shared pointer would
            // close an ownership ring of picker, screen and button.
            std::weak_ptr<int> alive = picker->m_alive;
            navigationItem()->setRightBarButtonItem(
                ui::Toolbar::systemCancelItem([picker, alive](ui::BarButtonItem&) {
                    if (!alive.expired())
                        picker->cancel();
                }));
        }
        if (auto view = viewIfLoaded())
            view->setBackgroundColor(background());
    }

    void viewDidLoad() override { view()->setBackgroundColor(background()); }

private:
    ui::Color background() const
    {
        return m_source == device::PickerSource::Camera ? ui::Color::black() : ui::Color::white();
    }

    // The picker owns this screen (its first controller), so it outlives it.
    XQCameraPicker& m_picker;
    device::PickerSource m_source = device::PickerSource::PhotoLibrary;
};

XQCameraPicker::XQCameraPicker()
{
    m_sourceScreen = std::make_shared<SourceScreen>(*this);
    // Brings the screen into line with the request's initial source, before any call of
    // setSourceType.
    m_sourceScreen->update(m_request.source);
}

XQCameraPicker::~XQCameraPicker() = default;

std::shared_ptr<XQCameraPicker> XQCameraPicker::create()
{
    auto picker = std::make_shared<XQCameraPicker>();
    // Done after make_shared has returned, because no shared owner of the picker exists while its
    // constructor runs.
    picker->setViewControllers({ picker->m_sourceScreen });
    return picker;
}

// Request, first screen and navigation bar change together here; writing m_request.source alone
// would leave the other two on the old source.
void XQCameraPicker::setSourceType(device::PickerSource source)
{
    m_request.source = source;
    m_sourceScreen->update(source);
    setNavigationBarHidden(source == device::PickerSource::Camera);
}

void XQCameraPicker::setMediaTypes(bool images, bool movies)
{
    m_request.images = images;
    m_request.movies = movies;
}

void XQCameraPicker::startPicking()
{
    // The flag is never reset: a picker started unshown and shown later, or one that appears
    // again, does not repeat the first question. Later ones go through askForPick.
    if (m_started)
        return;
    m_started = true;
    ++m_question;
    // The callback keeps its own copy of the number. The first question is 1; if cancel raises
    // m_question to 2, a late answer to 1 no longer matches and is dropped.
    uint64_t question = m_question;
    device::SimulatedDevice::shared().photoLibrary().presentPicker(m_request,
        [this, alive = std::weak_ptr<int>(m_alive), question](std::optional<device::PickedMedia> pick) {
            // The token is tested first, since reading m_question already needs a living picker.
            if (!alive.expired() && question == m_question)
                answered(pick);
        });
}

// Waits for another pick in the picker already presented. Raising the number also retires a
// preview question that is still open.
void XQCameraPicker::askForPick()
{
    ++m_question;
    uint64_t question = m_question;
    device::SimulatedDevice::shared().photoLibrary().awaitPick(
        [this, alive = std::weak_ptr<int>(m_alive), question](std::optional<device::PickedMedia> pick) {
            if (!alive.expired() && question == m_question)
                answered(pick);
        });
}

void XQCameraPicker::answered(const std::optional<device::PickedMedia>& pick)
{
    // The delegate dismisses and lets go of the picker: it lives to the end of this call.
    auto keep = sharedAs<XQCameraPicker>();
    // Retires the question before the delegate runs, so a second answer to it is ignored.
    ++m_question;
    auto delegate = m_delegate.lock();
    // No media means the user cancelled.
    if (!pick) {
        if (delegate)
            delegate->imagePickerControllerDidCancel(*this);
        return;
    }
    device::PickedMedia item = *pick;
    // A camera pick that already names a file is passed on unchanged.
    if (m_request.source == device::PickerSource::Camera && item.file.empty()) {
        // The shutter: what the camera takes in the capture mode asked for.
        item.isMovie = m_request.videoCapture;
        item.file = device::SimulatedDevice::shared().camera().captureFile(item.isMovie);
    }
    if (delegate)
        delegate->imagePickerController(*this, item);
}

void XQCameraPicker::cancel()
{
    auto keep = sharedAs<XQCameraPicker>();
    // Raised before the delegate is told, so a pick still under way cannot arrive after the
    // cancellation.
    ++m_question;
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

void XQCameraPicker::pushViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated, Completion completion)
{
    auto preview = std::dynamic_pointer_cast<XQImagePickerPreviewController>(controller);
    if (!preview) {
        NavigationController::pushViewController(controller, animated, std::move(completion));
        return;
    }
    // From here on an answer to the earlier pick question is stale. The same number guards both
    // the push's completion and the preview's answer.
    ++m_question;
    uint64_t question = m_question;
    // Held weakly so that a pending question does not keep a preview alive that has left the
    // stack.
    std::weak_ptr<ui::ViewController> weakPreview = preview;
    std::string address = preview->assetURL();
    NavigationController::pushViewController(controller, animated,
        [this, alive = std::weak_ptr<int>(m_alive), question, weakPreview, address,
            completion = std::move(completion)] {
            // The caller's completion runs first and may release the picker or move on to another
            // question, so the guards are tested after it.
            if (completion)
                completion();
            if (alive.expired() || question != m_question)
                return;
            device::SimulatedDevice::shared().photoLibrary().presentPreview(
                address, [this, alive, question, weakPreview](device::PreviewAnswer answer) {
                    if (!alive.expired() && question == m_question)
                        previewAnswered(weakPreview, answer);
                });
        });
}

void XQCameraPicker::previewAnswered(
    const std::weak_ptr<ui::ViewController>& weakPreview, device::PreviewAnswer answer)
{
    auto preview = std::dynamic_pointer_cast<XQImagePickerPreviewController>(weakPreview.lock());
    // An answer counts only while its preview is still the top screen; one that was popped or
    // covered is ignored.
    if (!preview || topViewController() != preview)
        return;
    if (answer == device::PreviewAnswer::Done) {
        // Handling Done can make the last owner let go of the picker; this reference keeps it
        // until the call returns.
        auto keep = sharedAs<XQCameraPicker>();
        ++m_question;
        preview->doneBtnClicked();
        return;
    }
    // Goes through the override below, which then asks for a new pick.
    popViewController(true);
}

std::shared_ptr<ui::ViewController> XQCameraPicker::popViewController(bool animated, Completion completion)
{
    // The pop comes first because the test below looks at the stack it leaves behind. When nothing
    // was popped the cast gives null and no question is asked.
    auto popped = NavigationController::popViewController(animated, std::move(completion));
    // Back on the first screen from a preview: the user chooses again.
    if (std::dynamic_pointer_cast<XQImagePickerPreviewController>(popped)
        && topViewController() == m_sourceScreen)
        askForPick();
    return popped;
}

void XQCameraPicker::viewDidAppear(bool animated)
{
    NavigationController::viewDidAppear(animated);
    // Runs on every appearance; m_started limits it to one first question.
    startPicking();
}

ui::StatusBarStyle XQCameraPicker::preferredStatusBarStyle() const
{
    return m_request.source == device::PickerSource::Camera ? ui::StatusBarStyle::LightContent
                                                            : ui::StatusBarStyle::Default;
}

bool XQCameraPicker::prefersStatusBarHidden() const
{
    return m_request.source == device::PickerSource::Camera;
}

unsigned XQCameraPicker::supportedInterfaceOrientations() const
{
    // Over the camera, any idiom other than Phone takes the second return, as the library does.
    if (ui::Screen::main().idiom() == ui::InterfaceIdiom::Phone
        && m_request.source == device::PickerSource::Camera)
        return ui::InterfaceOrientationMaskPortrait;
    // The orientation is always known here; the platform's undetermined one would allow all but
    // upside down.
    return ui::interfaceOrientationMask(ui::Application::shared().statusBarOrientation());
}
