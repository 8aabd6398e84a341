/*
 * Covers the application with a window one level above normal and takes it down again, at once or
 * after a transition. Its root controller decides whether it may go. Each way of removal ends in
 * takeDown followed by the caller's completion; animated ones park that completion in
 * m_completionBlock until the animation ends.
 */
#include "XQEngine/app/XQLaunchWindow.h"

#include "XQEngine/app/XQLaunchAdStore.h"
#include "XQEngine/app/XQLaunchViewController.h"
#include "XQEngine/foundation/XQAnimation.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "platform/ui/Image.h"

std::shared_ptr<XQLaunchWindow> XQLaunchWindow::create(const ui::Rect& frame)
{
    auto window = std::make_shared<XQLaunchWindow>(PrivateTag {}, frame);
    window->setRootViewController(XQLaunchViewController::create());
    return window;
}

XQLaunchWindow::XQLaunchWindow(PrivateTag, const ui::Rect& frame)
    : ui::Window(frame)
{
    setWindowLevel(ui::WindowLevelNormal + 1);
}

XQLaunchWindow::~XQLaunchWindow() = default;

bool XQLaunchWindow::shouldShowAD()
{
    auto store = XQLaunchAdStore::sharedStore();
    if (!store)
        return false;
    auto ads = store->getAds();
    // Decodes the image as the controller does, at scale 1, but leaves the store as it is when
    // that fails.
    return ads && !ads->empty() && ui::Image::fromFile(ads->front().filePath(), 1);
}

std::shared_ptr<XQLaunchViewController> XQLaunchWindow::launchViewController() const
{
    return std::dynamic_pointer_cast<XQLaunchViewController>(rootViewController());
}

bool XQLaunchWindow::canRemove() const
{
    auto controller = launchViewController();
    // After takeDown there is no controller left, and nothing holds the window back.
    return controller ? controller->canRemove() : true;
}

void XQLaunchWindow::addCustomLaunchView(const std::shared_ptr<ui::View>& view)
{
    auto controller = rootViewController();
    if (!view || !controller)
        return;
    // Asking for the view loads it if needed, so the launch picture is already in place beneath
    // the added view.
    controller->view()->addSubview(view);
}

void XQLaunchWindow::takeDown()
{
    setWindowLevel(ui::WindowLevelNormal);
    setHidden(true);
    // Gives up the window's reference to the controller; when it was the last one, the
    // controller's destructor ends the countdown and any pending tap handling.
    setRootViewController(nullptr);
}

void XQLaunchWindow::removeLaunchViewWithCompletion(std::function<void()> completion)
{
    // Done first, so the completion already finds the window hidden and without a root controller.
    takeDown();
    if (completion)
        completion();
}

void XQLaunchWindow::removeLaunchViewWithAnimation(
    const base::Value& animation, std::function<void()> completion)
{
    if (!animation.is_object()) {
        removeLaunchViewWithCompletion(std::move(completion));
        return;
    }
    const base::Value* typeName = objectForKey(animation, "type");
    // A missing type is passed on as a null value, with None as the default.
    XQAnimation::Type type
        = XQAnimation::getAnimationType(typeName ? *typeName : base::Value(), XQAnimation::Type::None);
    if (type == XQAnimation::Type::None) {
        removeLaunchViewWithCompletion(std::move(completion));
        return;
    }

    // Stored before the animation starts because its end handlers take the completion from here.
    m_completionBlock = std::move(completion);
    // Milliseconds to seconds: the default 300 becomes 0.3.
    double duration = numberValueForKey(animation, "duration", base::NumberKind::Milliseconds, 300) / 1000.0;
    if (type == XQAnimation::Type::Fade) {
        auto self = sharedAs<XQLaunchWindow>();
        // The strong reference keeps the window alive until the fade has ended, even if its owner
        // drops it earlier.
        ui::View::animate(
            duration, [self] { self->setAlpha(0); },
            [self](
                bool) { self->removeLaunchViewWithCompletion(std::exchange(self->m_completionBlock, {})); });
        return;
    }
    const base::Value* subtypeName = objectForKey(animation, "subType");
    XQAnimation::SubType subtype = XQAnimation::getAnimationSubType(
        subtypeName ? *subtypeName : base::Value(), XQAnimation::SubType::FromRight);
    XQAnimation(type, subtype, duration).addToView(*this, sharedAs<XQLaunchWindow>());
}

void XQLaunchWindow::animationDidStart(ui::Animation&)
{
    // The transition reveals what lies below the launch picture.
    if (auto controller = rootViewController(); controller && controller->isViewLoaded())
        controller->view()->setHidden(true);
}

void XQLaunchWindow::animationDidStop(ui::Animation&, bool)
{
    takeDown();
    // The member is emptied before the call, so the completion runs once and may store a new
    // block. It runs whether or not the animation finished.
    if (auto completion = std::exchange(m_completionBlock, {}))
        completion();
}
