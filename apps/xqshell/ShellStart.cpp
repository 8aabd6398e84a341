#include "apps/xqshell/ShellStart.h"

#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "XQEngine/widget/XQEngine.h"
#include "apps/xqshell/ShellContext.h"
#include "platform/base/Bundle.h"
#include "platform/base/Sandbox.h"

#include <cstdio>
#include <memory>

namespace {

constexpr const char* appDelegateClassName = "XQAppDelegate";

// The delegate lives as long as the process, like the platform's application delegate.
std::shared_ptr<XQAppDelegateBase>& appDelegate()
{
    static std::shared_ptr<XQAppDelegateBase> delegate;
    return delegate;
}

} // namespace

bool startEngine(const ShellContext& context)
{
    if (base::Bundle::main().bundlePath() != context.bundlePath)
        base::Bundle::setMainBundlePath(context.bundlePath);
    if (!base::Sandbox::setRoot(context.sandboxPath)) {
        std::fprintf(stderr, "xqshell: cannot make the sandbox at %s\n", context.sandboxPath.c_str());
        return false;
    }
    XQEngine::engine()->configuration()->setEnableLog(context.options.log);

    const XQClass* cls = XQRuntime::getClass(appDelegateClassName);
    auto delegate = cls ? std::dynamic_pointer_cast<XQAppDelegateBase>(cls->createInstance()) : nullptr;
    if (!delegate) {
        std::fprintf(stderr, "xqshell: the engine's start-up is not available in this build\n");
        return false;
    }
    appDelegate() = delegate;
    // The process entry: the delegate becomes the application's delegate, and the application
    // tells it that launching has finished, as the platform's application loop does. Its answer
    // is about opening a launch URL, not about the start: the start has happened.
    XQAppDelegateSlot::shared().setDelegate(delegate);
    base::Value options = context.launchOptions.is_object() ? context.launchOptions : base::Value::object();
    if (!XQAppDelegateSlot::shared().send(
            "application:didFinishLaunchingWithOptions:", { XQValue(), options }))
        delegate->didFinishLaunchingWithOptions(options);
    return true;
}
