/*
 * Stacks the views of the launch screen and runs an advert's life on it. Loading the view builds
 * the whole stack: a storyboard view at the bottom if the bundle has one, then an image view
 * holding the advert or a launch image. An advert adds a tap recogniser, a skip button and a
 * one-second timer, which work on the shared m_skipInterval, m_skipTimer and m_canRemove.
 * Countdown, button and tap meet in removeLaunchView, which asks XQLaunchWindowManager to take the
 * window down; a tap first waits 0.8 s and acts on the advert's extra text.
 */
#include "XQEngine/app/XQLaunchViewController.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/app/XQLaunchAdStore.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewControllerRootView.h"

#include <cmath>

namespace {

// Posted by handleAdTapped when the advert's extra text is not a link it opens; the payload is
// {"value": extra}, with an empty string when the advert has none.
constexpr const char* launchviewClickedNotification = "kEventsLaunchviewClickedNotification";
constexpr const char* adTappedDelayKey = "handleAdTapped";

// The root view: tells the controller when its safe area changes.
class LaunchRootView : public ui::ViewControllerRootView {
public:
    using ui::ViewControllerRootView::ViewControllerRootView;

    void safeAreaInsetsDidChange() override
    {
        // The cast gives null when the controller is gone or of another type, and the change is
        // then ignored.
        if (auto controller = std::dynamic_pointer_cast<XQLaunchViewController>(this->controller()))
            controller->viewSafeAreaInsetsDidChange();
    }
};

// The stand-in of a compiled launch storyboard: a controller whose view the JSON describes.
class StoryboardController : public ui::ViewController {
public:
    explicit StoryboardController(base::Value description)
        : m_description(std::move(description))
    {
    }

    void viewDidLoad() override
    {
        auto& root = *view();
        std::string colour = stringValueForKey(m_description, "backgroundColor", "");
        // A missing or unparsable colour leaves the root's background as it was.
        if (auto parsed = XQAppUtils::colorFromNSString(colour))
            root.setBackgroundColor(*parsed);
        std::string imagePath = stringValueForKey(m_description, "image", "");
        if (imagePath.empty())
            return;
        auto path = base::Bundle::main().pathForResource(imagePath);
        auto image = path ? ui::Image::fromFile(*path) : nullptr;
        if (!image)
            return;
        auto imageView = ui::ImageView::create(image);
        imageView->setFrame(root.bounds());
        // The root gets its final frame from addStoryboardView only after this has run, so the
        // picture has to stretch along with it.
        imageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        imageView->setContentMode(contentMode(stringValueForKey(m_description, "contentMode", "center")));
        root.addSubview(imageView);
    }

private:
    // Names are matched exactly, including case; an unknown one falls back to Center like a
    // missing one.
    static ui::ContentMode contentMode(const std::string& name)
    {
        if (name == "scaleAspectFit")
            return ui::ContentMode::ScaleAspectFit;
        if (name == "scaleAspectFill")
            return ui::ContentMode::ScaleAspectFill;
        if (name == "scaleToFill")
            return ui::ContentMode::ScaleToFill;
        return ui::ContentMode::Center;
    }

    // An object by the time it gets here: addStoryboardView turns away anything else before it
    // makes the controller.
    base::Value m_description;
};

std::string skipTitle(int32_t seconds)
{
    return std::to_string(seconds) + " " + engineLocalizedString("跳过");
}

} // namespace

XQLaunchViewController::XQLaunchViewController() = default;

XQLaunchViewController::~XQLaunchViewController()
{
    // A repeating timer keeps itself alive while valid; the delayed tap handling names this
    // controller as its owner.
    if (m_skipTimer)
        m_skipTimer->invalidate();
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQLaunchViewController::loadView()
{
    // The root view is handed a shared reference to this controller, so the controller must
    // already be owned by a shared_ptr, as create() arranges.
    setView(std::make_shared<LaunchRootView>(ui::Screen::main().bounds(), shared()));
}

void XQLaunchViewController::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::clear());
    initLaunchView();
}

std::shared_ptr<ui::Image> XQLaunchViewController::imageNamed(const std::string& name)
{
    auto path = base::Bundle::main().pathForResource(name, "png");
    return path ? ui::Image::fromFile(*path) : nullptr;
}

std::vector<std::string> XQLaunchViewController::launchImageNames(
    int w, int h, bool portrait, bool pad, double scale)
{
    // Portrait sizes must match in this order, width first; the landscape table uses either()
    // because the caller passes portrait pixels even for a landscape launch. So 1242 x 2688
    // matches the 2688 x 1242 entry there.
    auto is = [&](int width, int height) { return w == width && h == height; };
    auto either = [&](int width, int height) { return is(width, height) || is(height, width); };
    if (portrait) {
        // On a pad only the scale decides, and the pixel size is not looked at.
        if (pad)
            return { scale > 1 ? "LaunchImage-700-Portrait@2x~ipad" : "LaunchImage-700-Portrait" };
        if (is(1242, 2688))
            return { "LaunchImage-1200-Portrait-2688h@3x" };
        if (is(828, 1792))
            return { "LaunchImage-1200-Portrait-1792h@2x" };
        // Two candidates for one size: the caller tries them in order and stops at the first that
        // loads.
        if (is(1125, 2436))
            return { "LaunchImage-1100-Portrait-2436h@3x", "LaunchImage-1100-2436h@3x" };
        if (is(1242, 2208))
            return { "LaunchImage-800-Portrait-736h@3x" };
        if (is(1125, 2001) || is(750, 1334))
            return { "LaunchImage-800-667h@2x" };
        if (is(640, 1136))
            return { "LaunchImage-700-568h@2x" };
        if (is(640, 960) || is(320, 480))
            return { "LaunchImage-700@2x" };
        // Any size not in the table gets the 736h picture, which the aspect-fill image view then
        // scales and crops to the screen.
        return { "LaunchImage-800-Portrait-736h@3x" };
    }
    if (pad)
        return { scale > 1 ? "LaunchImage-700-Landscape@2x~ipad" : "LaunchImage-700-Landscape~ipad" };
    if (either(2688, 1242))
        return { "LaunchImage-1200-Landscape-2688h@3x" };
    if (either(828, 1792))
        return { "LaunchImage-1200-Landscape-1792h@2x" };
    if (either(2436, 1125))
        return { "LaunchImage-1100-Landscape-2436h@3x", "LaunchImage-1100-2436h@3x" };
    // Also the answer for 1242 x 2208 in landscape, which has no entry of its own.
    return { "LaunchImage-800-Landscape-736h@3x" };
}

void XQLaunchViewController::initLaunchView()
{
    auto& root = *view();
    // Added before the image view so that it lies underneath; the result also decides below
    // whether a launch image is needed.
    m_loadedStoryboard = addStoryboardView();

    std::shared_ptr<ui::Image> picture;
    bool portrait = XQOrientation::initialInterfaceOrientationIsPortrait();
    // Adverts are used only for a portrait launch; in landscape m_currentAd is not filled here and
    // no skip button is made.
    if (portrait)
        picture = advertImage();
    // A launch image is the last resort: an advert replaces it, and a storyboard already shows a
    // picture that it would cover.
    if (!picture && !m_loadedStoryboard) {
        const auto& screen = ui::Screen::main();
        // The screen mode: the device's pixels in its natural (portrait) position.
        int w = static_cast<int>(std::lround(screen.profile().screenSize.width * screen.scale()));
        // Points times scale, rounded to whole pixels: 414 x 896 points at scale 3 give 1242 x
        // 2688, at scale 2 they give 828 x 1792.
        int h = static_cast<int>(std::lround(screen.profile().screenSize.height * screen.scale()));
        for (const auto& name :
            launchImageNames(w, h, portrait, XQAppUtils::popoverSupported(), screen.scale())) {
            if ((picture = imageNamed(name)))
                break;
        }
    }

    // Created even when no picture was found. Its clear background then lets the storyboard view
    // show through.
    m_ivLaunch = std::make_shared<ui::ImageView>(root.bounds());
    m_ivLaunch->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_ivLaunch->setBackgroundColor(ui::Color::clear());
    // The tap recogniser and the skip button sit on this view, and an image view that ignores
    // touches would keep both from working.
    m_ivLaunch->setUserInteractionEnabled(true);
    m_ivLaunch->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_ivLaunch->setImage(picture);
    root.addSubview(m_ivLaunch);
    // An advert holds the window until removeLaunchView sets this to true; without one the window
    // may go at any time.
    m_canRemove = !m_currentAd;
    if (m_currentAd)
        addSkipButton();
}

bool XQLaunchViewController::addStoryboardView()
{
    base::Value name = base::Bundle::main().infoValue("UILaunchStoryboardName");
    // Each failed step from here to the parsed object returns before a view is added, so the
    // caller can fall back to a launch image.
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
        return false;
    auto path = base::Bundle::main().pathForResource(name.get<std::string>(), "storyboardc");
    if (!path)
        return false;
    auto text = base::FileUtils::readText(*path);
    base::Value description = text ? base::parseJSON(*text) : base::Value();
    if (!description.is_object())
        return false;
    // Kept in a member because the controller has to outlive this call along with the view it
    // supplies.
    m_storyboardController = std::make_shared<StoryboardController>(std::move(description));
    auto storyboardView = m_storyboardController->view();
    storyboardView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    storyboardView->setFrame(view()->bounds());
    view()->addSubview(storyboardView);
    return true;
}

// Only the first stored advert is considered. On success this also sets m_currentAd and
// m_skipInterval, which initLaunchView and the countdown rely on; on failure both stay untouched.
std::shared_ptr<ui::Image> XQLaunchViewController::advertImage()
{
    auto store = XQLaunchAdStore::sharedStore();
    if (!store)
        return nullptr;
    auto ads = store->getAds();
    if (!ads || ads->empty())
        return nullptr;
    const XQAD& ad = ads->front();
    auto image = ui::Image::fromFile(ad.filePath(), 1);
    if (!image) {
        // An image that no longer decodes is never shown again.
        store->clearAd();
        return nullptr;
    }
    m_currentAd = ad;
    m_skipInterval = base::boundedInteger<int32_t>(ad.interval());
    return image;
}

void XQLaunchViewController::addSkipButton()
{
    // The recogniser, button and timer are members of this controller, so a strong reference in
    // their callbacks would form a cycle and keep the destructor from running.
    std::weak_ptr<XQLaunchViewController> weakSelf = sharedAs<XQLaunchViewController>();
    m_tapGesture = ui::TapGestureRecognizer::create([weakSelf](ui::TapGestureRecognizer&) {
        if (auto self = weakSelf.lock())
            self->handleTapGesture();
    });
    m_ivLaunch->addGestureRecognizer(m_tapGesture);

    double width = m_ivLaunch->bounds().size.width;
    // 60 x 24 points, 10 from the right edge: in a view 390 wide x is 320 and the button ends at
    // 380. The flexible left margin keeps that distance when the width changes.
    m_skipButton = ui::Button::create(ui::ButtonType::Custom, ui::Rect { width - 60 - 10, 30, 60, 24 });
    m_skipButton->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleBottomMargin);
    // Half the height of 24, which rounds the ends completely.
    m_skipButton->layer()->setCornerRadius(12);
    m_skipButton->setBackgroundColor(ui::Color(0, 0, 0, 0.8));
    // The title ends 12 points from the right edge. Given as content insets: the toolkit shrinks
    // the fitted title by title insets, which would cut the label short.
    m_skipButton->setContentEdgeInsets(ui::EdgeInsets { 0, 0, 0, 12 });
    m_skipButton->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    m_skipButton->setTitleColor(ui::Color::white());
    m_skipButton->titleLabel()->setFont(ui::Font::systemFont(12));
    updateSkipTitle();
    m_skipButton->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->skipBtnClicked();
        },
        ui::ControlEventTouchUpInside);
    m_ivLaunch->addSubview(m_skipButton);

    // Common mode keeps the countdown ticking while the run loop is tracking touches.
    m_skipTimer = base::Timer::schedule(
        1, true,
        [weakSelf](base::Timer&) {
            if (auto self = weakSelf.lock())
                self->handleSkipTimer();
        },
        base::RunLoopMode::Common);
}

void XQLaunchViewController::updateSkipTitle()
{
    if (m_skipButton)
        m_skipButton->setTitle(skipTitle(m_skipInterval));
}

// May be called repeatedly: a tap stops the timer, and the removal that follows calls this again
// with nothing left to stop.
void XQLaunchViewController::stopSkipTimer()
{
    if (m_skipTimer)
        m_skipTimer->invalidate();
    m_skipTimer.reset();
}

void XQLaunchViewController::removeLaunchView()
{
    // Stopped first so that no later tick can ask for the removal a second time.
    stopSkipTimer();
    // XQLaunchWindow::canRemove answers with this flag, so it has to be true before the manager is
    // asked.
    m_canRemove = true;
    XQLaunchWindowManager::sharedManager().removeLaunchView();
}

// Runs once a second. With an interval of 3 the title goes 3, 2, 1, 0, and the fourth tick ends
// the advert; an interval of zero or less ends it on the first tick.
void XQLaunchViewController::handleSkipTimer()
{
    if (m_skipInterval <= 0) {
        // Sends the button's own event, so the end of the countdown takes the same path as a press
        // and reaches skipBtnClicked.
        if (m_skipButton)
            m_skipButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        return;
    }
    --m_skipInterval;
    updateSkipTitle();
}

void XQLaunchViewController::skipBtnClicked()
{
    removeLaunchView();
}

void XQLaunchViewController::handleTapGesture()
{
    // Without the recogniser a second tap during the delay cannot schedule the handling again.
    if (m_tapGesture && m_ivLaunch)
        m_ivLaunch->removeGestureRecognizer(m_tapGesture.get());
    // Otherwise the countdown could remove the window before the tapped advert has been handled.
    // m_canRemove stays false during the wait.
    stopSkipTimer();
    std::weak_ptr<XQLaunchViewController> weakSelf = sharedAs<XQLaunchViewController>();
    // Passing this as owner lets the destructor cancel the call; the weak reference covers the
    // callback itself.
    base::RunLoop::main().performAfter(
        0.8,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->handleAdTapped();
        },
        this, base::RunLoopMode::Common, adTappedDelayKey);
}

void XQLaunchViewController::handleAdTapped()
{
    std::string extra = m_currentAd && m_currentAd->extra() ? *m_currentAd->extra() : std::string();
    // The prefixes are compared case-sensitively. Any other text, including an empty one, goes out
    // as a notification for observers to interpret.
    if (extra.starts_with("http://") || extra.starts_with("https://") || extra.starts_with("widget://"))
        XQLaunchWindowManager::sharedManager().showAdView(extra);
    else
        base::NotificationCenter::defaultCenter().post(
            launchviewClickedNotification, nullptr, base::Value { { "value", extra } });
    // Comes after the link or notification has been passed on, whichever branch was taken.
    removeLaunchView();
}

void XQLaunchViewController::viewSafeAreaInsetsDidChange()
{
    if (!m_skipButton || !m_ivLaunch)
        return;
    // Uses the same right-hand position as addSkipButton. A top inset of 20 gives y = 30, the
    // button's initial position; an inset of 47 moves it to 57.
    double top = view()->safeAreaInsets().top;
    m_skipButton->setFrame(ui::Rect { m_ivLaunch->bounds().size.width - 70, top + 10, 60, 24 });
}

unsigned XQLaunchViewController::supportedInterfaceOrientations() const
{
    // Pads may turn to all four orientations, other devices to all but upside down.
    if (XQOrientation::initialSupportAutorotate())
        return XQAppUtils::popoverSupported() ? ui::InterfaceOrientationMaskAll
                                              : ui::InterfaceOrientationMaskAllButUpsideDown;
    auto initial = XQOrientation::initialInterfaceOrientation();
    if (!initial)
        return ui::InterfaceOrientationMaskPortrait;
    // Without autorotation the launch screen keeps to the initial orientation, except that either
    // landscape side permits both.
    switch (*initial) {
    case ui::InterfaceOrientation::LandscapeRight:
    case ui::InterfaceOrientation::LandscapeLeft:
        return ui::InterfaceOrientationMaskLandscape;
    case ui::InterfaceOrientation::PortraitUpsideDown:
        return ui::InterfaceOrientationMaskPortraitUpsideDown;
    case ui::InterfaceOrientation::Portrait:
        break;
    }
    return ui::InterfaceOrientationMaskPortrait;
}
