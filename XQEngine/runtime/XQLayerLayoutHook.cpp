#include "XQEngine/runtime/XQLayerLayoutHook.h"

#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

#include <memory>

namespace {

constexpr double firstHookedSystemVersion = 13;

bool& installed()
{
    static bool flag = false;
    return flag;
}

// Wraps one layout call: through at once on the main thread, else later on it.
void keepOnMainThread(base::HookPoint<void(ui::Layer&)>& hook)
{
    hook.wrap([](const auto& previous, ui::Layer& layer) {
        if (base::isMainThread()) {
            previous(layer);
            return;
        }
        auto keep = layer.weak_from_this().lock();
        // A layer nobody owns cannot outlive this call: it is laid out here, as before the hook.
        if (!keep) {
            previous(layer);
            return;
        }
        base::post([previous, keep] { previous(*keep); });
    });
}

} // namespace

bool XQLayerLayoutHook::install()
{
    if (installed())
        return true;
    double version = base::leadingNumber(ui::Screen::main().profile().systemVersion).value_or(0);
    if (version < firstHookedSystemVersion)
        return false;
    installed() = true;
    keepOnMainThread(ui::Layer::setNeedsLayoutHook());
    keepOnMainThread(ui::Layer::layoutIfNeededHook());
    keepOnMainThread(ui::Layer::layoutSublayersHook());
    return true;
}

bool XQLayerLayoutHook::isInstalled()
{
    return installed();
}
