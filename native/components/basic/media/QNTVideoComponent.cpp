/*
 * Splits a page's video into two components: the outer one takes style, attributes and script
 * calls, while an inner one, made on first use, supplies the player view and takes the children.
 * Loading the outer view inserts the inner view and makes this component the player's delegate, so
 * loaded metadata comes back as an intrinsic size and an event. Full screen lends the inner
 * component to a modal controller; after the dismissal it is laid out again at the calculated
 * size. While m_isFullScreen is set, the page's layout passes leave the inner component alone.
 */
#include "native/components/basic/media/QNTVideoComponent.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/media/QNTVideoInternalViewComponent.h"
#include "native/components/basic/media/QNTVideoView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTStringUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <cstdlib>

XQ_REGISTER_CLASS(QNTVideoComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_play:", [](QNTVideoComponent& self, XQValue argument) {
        self.jsmethod_play(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_pause:", [](QNTVideoComponent& self, XQValue argument) {
        self.jsmethod_pause(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_requestFullScreen:", [](QNTVideoComponent& self, XQValue argument) {
        self.jsmethod_requestFullScreen(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_exitFullScreen:", [](QNTVideoComponent& self, XQValue argument) {
        self.jsmethod_exitFullScreen(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("video", QNTVideoComponent);

namespace {

// An unknown word gives nothing, and both callers then keep the gravity already set.
std::optional<QNTVideoView::Gravity> gravityForObjectFit(std::string_view fit)
{
    if (fit == "fill")
        return QNTVideoView::Gravity::Resize;
    if (fit == "contain")
        return QNTVideoView::Gravity::ResizeAspect;
    if (fit == "cover")
        return QNTVideoView::Gravity::ResizeAspectFill;
    return std::nullopt;
}

// The integer a whole text spells ("90", "-90"), if it is one.
std::optional<long> wholeNumber(const std::string& text)
{
    // strtol would read an empty text as 0, which requestFullScreen takes for portrait.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // The number counts only if parsing reached the terminator: "90" gives 90, while "90deg" stops
    // at the "d" and gives nothing.
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// The flex-container properties of the video's style: they govern its children, which are the
// inner component's.
constexpr const char* kContainerProperties[]
    = { "flexDirection", "flexWrap", "flexFlow", "justifyContent", "alignItems", "alignContent" };

} // namespace

QNTVideoComponent::QNTVideoComponent()
{
    setIntrinsicContentSizeEqualScale(true);
}

const std::shared_ptr<QNTVideoInternalViewComponent>& QNTVideoComponent::internalComponent()
{
    // If the cast fails the pointer stays null, so callers test the result and the next call tries
    // again.
    if (!m_internalComponent) {
        m_internalComponent = std::dynamic_pointer_cast<QNTVideoInternalViewComponent>(
            QNTViewComponent::componentWithPageContext(pageContext(), "QNTVideoInternalViewComponent"));
        if (m_internalComponent)
            m_internalComponent->setOwner(sharedComponent());
    }
    return m_internalComponent;
}

// Loading the view runs viewDidLoad, which fills m_videoPlayerView. The result is still null when
// there is no inner component.
std::shared_ptr<QNTVideoView> QNTVideoComponent::videoPlayerView()
{
    if (!m_videoPlayerView)
        (void)view();
    return m_videoPlayerView;
}

void QNTVideoComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    auto& inner = internalComponent();
    if (!inner)
        return;
    view()->addSubview(inner->view());
    m_videoPlayerView = inner->videoView();
    // The pointer shares the component's ownership count but points at its delegate base. The
    // player keeps it weakly, so the reference lapses with the component.
    if (m_videoPlayerView)
        m_videoPlayerView->setDelegate(std::shared_ptr<QNTMediaPlayerDelegate>(
            sharedComponent(), static_cast<QNTMediaPlayerDelegate*>(this)));
}

void QNTVideoComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // In full screen the controller sizes the inner component; a layout pass of the page would
    // shrink it back to its place there.
    if (m_isFullScreen || !m_internalComponent)
        return;
    ui::Size size = calculatedFrame().size;
    if (size.width > 0 && size.height > 0)
        m_internalComponent->applyLayoutWithSize(size, 0);
}

void QNTVideoComponent::setStyle(const QNTStyleDictionary& style)
{
    QNTComponent::setStyle(style);
    // The style spells the key "objectFit", the attribute "object-fit". The player is asked for
    // only when the key is present, because asking loads the view.
    if (auto fit = style.find("objectFit"); fit != style.end() && videoPlayerView()) {
        if (auto gravity = gravityForObjectFit(fit->second))
            m_videoPlayerView->setVideoGravity(*gravity);
    }
    QNTStyleDictionary container;
    for (const char* name : kContainerProperties) {
        if (auto found = style.find(name); found != style.end())
            container.emplace(found->first, found->second);
    }
    // With none of these properties in the style, the inner component is not created here.
    if (!container.empty() && internalComponent())
        m_internalComponent->_setStyle(std::move(container));
}

void QNTVideoComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    // Asking for the player loads the view, so a change of attributes can be what first builds the
    // inner component.
    auto player = videoPlayerView();
    if (!player)
        return;
    // The attribute gives way to a width that is already determinate; the height below follows the
    // same rule.
    if (auto width = stringValueForKey(changed, "width"); width && !_widthIsDeterminate())
        _updateWidth(*width);
    if (auto height = stringValueForKey(changed, "height"); height && !_heightIsDeterminate())
        _updateHeight(*height);
    if (auto fit = stringValueForKey(changed, "object-fit")) {
        if (auto gravity = gravityForObjectFit(*fit))
            player->setVideoGravity(*gravity);
    }
    // Without a page context the address cannot be resolved, and the player is given no poster.
    if (auto poster = stringValueForKey(changed, "poster"))
        player->setPoster(pageContext() ? pageContext()->getPathWithXQSchemeURL(*poster) : std::nullopt);
    if (auto controls = stringValueForKey(changed, "controls"))
        player->setControls(QNTString::htmlBoolValue(*controls));
    QNTMediaComponentSupport::applyPlayerAttributes(*player, changed, pageContext().get());
}

std::optional<base::Value> QNTVideoComponent::getAttribute(const std::string& name) const
{
    // Uses the member directly, since this const method cannot load the view; before loading, the
    // helper gets a null player.
    if (auto value = QNTMediaComponentSupport::readableAttribute(m_videoPlayerView.get(), name))
        return value;
    return QNTComponent::getAttribute(name);
}

void QNTVideoComponent::addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index)
{
    // The base method is not called: the child belongs to the inner component, at the same index.
    if (internalComponent())
        m_internalComponent->addSubcomponent(child, index);
}

ui::Size QNTVideoComponent::intrinsicContentSize() const
{
    // Both sides must be positive. Before the metadata, or for sound reported as 0 by 0, the size
    // is 300 by 150, the usual default of an HTML video.
    if (m_metadataSize.width > 0 && m_metadataSize.height > 0)
        return m_metadataSize;
    return ui::Size { 300, 150 };
}

std::shared_ptr<ui::View> QNTVideoComponent::_eventTargetView()
{
    // The inner view is the one that moves into the full-screen container, so a target there stays
    // with the picture in both places.
    if (internalComponent())
        return m_internalComponent->view();
    return QNTComponent::_eventTargetView();
}

void QNTVideoComponent::dispose()
{
    // The controller goes first, without animation, while the player and the inner component still
    // exist. The base dispose runs last, after the page context has been used to find the
    // component manager.
    if (m_videoVC) {
        m_videoVC->dismiss(false, {});
        m_videoVC.reset();
    }
    m_isFullScreen = false;
    if (m_videoPlayerView) {
        m_videoPlayerView->setIsFullScreen(false);
        m_videoPlayerView->dispose();
    }
    // The inner component holds the page's children of the video: it leaves the page's table
    // with them.
    if (m_internalComponent) {
        auto page = pageContext() ? pageContext()->page() : nullptr;
        // Without a page or its manager there is no table to leave, so the component is destroyed
        // directly.
        if (auto manager = page ? page->componentManager() : nullptr)
            manager->destroyComponent(m_internalComponent->ref());
        else
            m_internalComponent->_destroy();
    }
    QNTComponent::dispose();
}

void QNTVideoComponent::jsmethod_play(const std::shared_ptr<QNTMethodContext>&)
{
    if (auto player = videoPlayerView())
        player->play();
}

void QNTVideoComponent::jsmethod_pause(const std::shared_ptr<QNTMethodContext>&)
{
    if (auto player = videoPlayerView())
        player->pause();
}

void QNTVideoComponent::jsmethod_requestFullScreen(const std::shared_ptr<QNTMethodContext>& context)
{
    // A missing context or parameter becomes an empty object. Neither key is then found, and the
    // empty direction means the current orientation, free to rotate. "direction" wins over
    // "orientation" when both are given.
    const base::Value params = (context ? context->param() : std::nullopt).value_or(base::Value::object());
    auto direction = stringValueForKey(params, "direction");
    if (!direction)
        direction = stringValueForKey(params, "orientation");
    requestFullScreen(direction.value_or(std::string()));
}

void QNTVideoComponent::jsmethod_exitFullScreen(const std::shared_ptr<QNTMethodContext>&)
{
    exitFullScreenAction();
}

void QNTVideoComponent::requestFullScreen(const std::string& direction)
{
    // Fetching the player first loads the view, which also creates the inner component tested
    // next.
    auto player = videoPlayerView();
    if (m_isFullScreen || !player || !m_internalComponent)
        return;
    auto page = pageContext() ? pageContext()->page() : nullptr;
    auto window = page && page->pageContext() ? page->pageContext()->viewController() : nullptr;
    auto host = std::dynamic_pointer_cast<ui::ViewController>(window);
    // Returning before the flags are set leaves the state untouched when there is no controller to
    // present from.
    if (!host)
        return;
    m_isFullScreen = true;
    player->setIsFullScreen(true);

    using Orientation = ui::InterfaceOrientation;
    Orientation orientation = ui::Application::shared().statusBarOrientation();
    bool portraitNow = orientation == Orientation::Portrait || orientation == Orientation::PortraitUpsideDown;
    auto number = wholeNumber(direction);
    bool locked = true;
    // The orientation changes only if its class does. From portrait, "90" and "landscape" give
    // LandscapeRight and "-90" gives LandscapeLeft; from LandscapeLeft, "90" keeps LandscapeLeft.
    // A recognised direction also locks rotation, while "auto" matches nothing and leaves it free.
    if (direction == "portrait" || (number && *number == 0)) {
        if (!portraitNow)
            orientation = Orientation::Portrait;
    } else if (direction == "landscape" || (number && (*number == 90 || *number == -90))) {
        if (portraitNow)
            orientation = number && *number == -90 ? Orientation::LandscapeLeft : Orientation::LandscapeRight;
    } else {
        locked = false;
    }

    m_videoVC = QNTVideoFullScreenViewController::create();
    m_videoVC->setDelegate(std::shared_ptr<QNTFullScreenViewControllerDelegate>(
        sharedComponent(), static_cast<QNTFullScreenViewControllerDelegate*>(this)));
    // The component, orientation and rotation must be set before presenting, because the
    // transition reads them to place the video and turn the interface.
    m_videoVC->setVideoComponent(m_internalComponent);
    m_videoVC->setPreferredInterfaceOrientation(orientation);
    m_videoVC->setAutoRotate(!locked);
    m_videoVC->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    host->presentViewController(m_videoVC, true, [] {});
}

void QNTVideoComponent::exitFullScreenAction()
{
    if (!m_isFullScreen)
        return;
    // Cleared before the dismissal starts, so a second call during the animation returns above.
    m_isFullScreen = false;
    if (m_videoPlayerView)
        m_videoPlayerView->setIsFullScreen(false);
    auto controller = m_videoVC;
    if (!controller)
        return;
    std::weak_ptr<QNTComponent> weak = sharedComponent();
    // The component is captured weakly, so a running dismissal does not prolong its life. The
    // controller is captured strongly, which keeps it alive until the completion and lets it be
    // compared there.
    controller->dismiss(true, [weak, controller] {
        auto self = std::static_pointer_cast<QNTVideoComponent>(weak.lock());
        if (!self)
            return;
        // A new request during the animation may have stored another controller; only the one just
        // dismissed is dropped. For the same reason the size is applied below only if full screen
        // has not been entered again.
        if (self->m_videoVC == controller)
            self->m_videoVC.reset();
        // Back in its place, the inner component takes the video's size again.
        ui::Size size = self->calculatedFrame().size;
        if (!self->m_isFullScreen && self->m_internalComponent && size.width > 0 && size.height > 0)
            self->m_internalComponent->applyLayoutWithSize(size, 0);
    });
}

// Resets the state on this component and the player, without starting a dismissal.
void QNTVideoComponent::didExitFullScreen()
{
    m_isFullScreen = false;
    if (m_videoPlayerView)
        m_videoPlayerView->setIsFullScreen(false);
}

void QNTVideoComponent::onLoadedMetadata(float duration, float width, float height)
{
    m_metadataSize = ui::Size { width, height };
    // A new intrinsic size matters only to a side that style or attributes leave open; with both
    // determinate the layout stands.
    if (!_widthIsDeterminate() || !_heightIsDeterminate())
        setNeedsLayout();
    fire("loadedmetadata",
        base::Value { { "duration", static_cast<double>(duration) }, { "width", static_cast<double>(width) },
            { "height", static_cast<double>(height) } });
}
