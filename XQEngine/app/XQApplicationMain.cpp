/*
 * Creates the engine's application delegate through the runtime's class registry and runs the
 * launch around a given delegate: the delegate is put in the shared slot, told of the launch, and
 * only then is the application's launch finished.
 */
#include "XQEngine/app/XQApplicationMain.h"

#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "platform/ui/Application.h"

namespace {
constexpr const char* engineDelegateClassName = "XQAppDelegate";
}

std::shared_ptr<XQObject> XQApplicationMain::makeEngineDelegate()
{
    const XQClass* cls = XQRuntime::getClass(engineDelegateClassName);
    // An unregistered class, or an instance that is not an XQAppDelegateBase, gives null, which
    // launch() refuses.
    return cls ? std::dynamic_pointer_cast<XQAppDelegateBase>(cls->createInstance()) : nullptr;
}

bool XQApplicationMain::launch(const std::shared_ptr<XQObject>& delegate, const base::Value& launchOptions)
{
    if (!delegate)
        return false;
    XQAppDelegateSlot::shared().setDelegate(delegate);
    // Options that are not an object, null included, become an empty object.
    base::Value options = launchOptions.is_object() ? launchOptions : base::Value::object();
    // Its answer is about opening a launch URL, not about the start: the start has happened.
    if (!XQAppDelegateSlot::shared().send(
            "application:didFinishLaunchingWithOptions:", { XQValue(), options }))
        if (auto engineDelegate = std::dynamic_pointer_cast<XQAppDelegateBase>(delegate))
            engineDelegate->didFinishLaunchingWithOptions(options);
    ui::Application::shared().finishLaunching();
    return true;
}
