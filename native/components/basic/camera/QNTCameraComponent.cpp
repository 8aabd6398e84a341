/*
 * Lets a page's script drive a QNTCameraView. Attributes and the three registered methods go to
 * the view; the results of photos and recordings return through the method context's callback, and
 * the view's delegate calls become events, fired only if the element listens for them. The view is
 * made in loadContentView, so the attribute and method paths check for it first.
 */
#include "native/components/basic/camera/QNTCameraComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTCameraComponent, QNTComponent)
{
    // The wrappers turn their one argument into the QNTMethodContext through which the method
    // answers, as the method itself returns nothing.
    cls.instanceMethod("jsmethod_takePhoto:", [](QNTCameraComponent& self, XQValue argument) {
        self.jsmethod_takePhoto(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_startRecord:", [](QNTCameraComponent& self, XQValue argument) {
        self.jsmethod_startRecord(argument.object<QNTMethodContext>());
    });
    cls.instanceMethod("jsmethod_stopRecord:", [](QNTCameraComponent& self, XQValue argument) {
        self.jsmethod_stopRecord(argument.object<QNTMethodContext>());
    });
}

QNT_REGISTER_COMPONENT("camera", QNTCameraComponent);

namespace {

base::Value failure(const std::string& message)
{
    return base::Value { { "msg", message } };
}

} // namespace

void QNTCameraComponent::loadContentView()
{
    // A repeated load reuses the camera view, so "mode" is read once, when the view is made. Any
    // value but "scanCode", or none, means normal, and setAttribute does not look at it later.
    if (!m_cameraView) {
        auto mode = stringValueForKey(attributes(), "mode") == std::optional<std::string>("scanCode")
            ? QNTCameraModeScanCode
            : QNTCameraModeNormal;
        ui::Rect frame;
        if (auto page = pageContext() ? pageContext()->page() : nullptr) {
            if (auto view = page->pageView())
                frame = view->bounds();
        }
        m_cameraView = QNTCameraView::initWithFrame(frame, mode);
        m_cameraView->setDelegate(std::dynamic_pointer_cast<QNTCameraViewDelegate>(sharedBase()));
    }
    setContentView(m_cameraView);
}

void QNTCameraComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    // Position and flash act on the camera view alone, so before it exists a change goes no
    // further than the base class.
    if (!m_cameraView)
        return;
    // "devicePosition" wins; "device-position" is read only when the first gives no string.
    auto position = stringValueForKey(changed, "devicePosition");
    if (!position)
        position = stringValueForKey(changed, "device-position");
    // A missing or unknown position equals neither value, and the camera view keeps the one it
    // has.
    if (position == std::optional<std::string>("front"))
        m_cameraView->setDevicePosition(2);
    else if (position == std::optional<std::string>("back"))
        m_cameraView->setDevicePosition(1);
    if (auto flash = stringValueForKey(changed, "flash")) {
        if (*flash == "on")
            m_cameraView->setFlashMode(1);
        else if (*flash == "off")
            m_cameraView->setFlashMode(0);
        else if (*flash == "auto")
            m_cameraView->setFlashMode(2);
    }
}

void QNTCameraComponent::jsmethod_takePhoto(const std::shared_ptr<QNTMethodContext>& context)
{
    // Stays empty when the parameter is missing, is not an object or has no "quality", and is
    // passed on like that.
    std::optional<std::string> quality;
    if (context->param() && context->param()->is_object())
        quality = stringValueForKey(*context->param(), "quality");
    if (!m_cameraView) {
        context->callbackWithRet(std::nullopt, failure("take photo failed!"), true);
        return;
    }
    // The callback holds the context by value, which keeps it alive until the photo is made or
    // fails.
    m_cameraView->takePhoto(
        quality, [context](std::optional<std::string> path, std::optional<std::string> error) {
            if (error)
                context->callbackWithRet(std::nullopt, failure(*error), true);
            else
                context->callbackWithRet(
                    base::Value { { "tempImagePath", path.value_or("") } }, std::nullopt, true);
        });
}

void QNTCameraComponent::jsmethod_startRecord(const std::shared_ptr<QNTMethodContext>& context)
{
    // Answered once the recording has begun, or with why it could not: at once in scan-code mode,
    // while one runs or without a microphone; when its writer fails to prepare, with that failure.
    bool starting = m_cameraView && m_cameraView->startRecord([context](std::optional<std::string> error) {
        if (error)
            context->callbackWithRet(std::nullopt, failure(*error), true);
        else
            context->callbackWithRet(base::Value::object(), std::nullopt, true);
    });
    // startRecord must not call its callback when it returns false, or the script would be
    // answered twice. A missing camera view ends here too, since && skips the call.
    if (!starting)
        context->callbackWithRet(std::nullopt, failure("the recording cannot be started"), true);
}

void QNTCameraComponent::jsmethod_stopRecord(const std::shared_ptr<QNTMethodContext>& context)
{
    auto answer = [context](std::optional<std::string> movie, std::optional<std::string> thumb,
                      std::optional<std::string> error) {
        if (error)
            context->callbackWithRet(std::nullopt, failure(*error), true);
        else
            context->callbackWithRet(base::Value { { "tempThumbPath", thumb.value_or("") },
                                         { "tempVideoPath", movie.value_or("") } },
                std::nullopt, true);
    };
    if (!m_cameraView) {
        // With no error given, this takes the success branch: both paths go back as empty strings.
        answer(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    m_cameraView->stopRecord(std::move(answer));
}

bool QNTCameraComponent::listens(const std::string& name) const
{
    // The name must match exactly. The delegate methods below ask this before they build and fire
    // an event.
    return std::find(events().begin(), events().end(), name) != events().end();
}

void QNTCameraComponent::onInitDone()
{
    if (listens("initdone"))
        fireEvent("initdone", std::nullopt);
}

void QNTCameraComponent::onScanCode(const std::string& text)
{
    if (listens("scancode"))
        fireEvent("scancode", std::optional(base::Value { { "text", text } }));
}

void QNTCameraComponent::onStop()
{
    if (listens("stop"))
        fireEvent("stop", std::nullopt);
}

void QNTCameraComponent::onError(const std::optional<std::string>& error)
{
    // "msg" is sent even when the error has no text, then as an empty string, so a handler finds
    // the key either way.
    if (listens("error"))
        fireEvent("error", std::optional(base::Value { { "msg", error.value_or("") } }));
}
