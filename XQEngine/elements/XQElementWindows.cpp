/*
 * Finds the window that interface elements are put in, the topmost window, and the icon image.
 * Callers fetch the hook and then call it, so an installed answer replaces the search below
 * without changes to them.
 */
#include "XQEngine/elements/XQElementWindows.h"

#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

base::HookPoint<std::shared_ptr<ui::Window>()>& XQElementWindows::applicationWindow()
{
    // The function-local static gives each caller the same hook, so an answer installed once holds
    // for later calls.
    static base::HookPoint<std::shared_ptr<ui::Window>()> hook(
        "XQElementWindows.applicationWindow", []() -> std::shared_ptr<ui::Window> {
            auto& application = ui::Application::shared();
            auto key = application.keyWindow();
            if (key && key->windowLevel() == ui::WindowLevelNormal)
                return key;
            for (const auto& window : application.windows()) {
                if (window->windowLevel() == ui::WindowLevelNormal)
                    return window;
            }
            // With no window of the normal level the key window is still the answer, whatever its
            // level, and it may be null.
            return key;
        });
    return hook;
}

std::shared_ptr<ui::Window> XQElementWindows::lastWindow()
{
    auto windows = ui::Application::shared().windows();
    return windows.empty() ? nullptr : windows.back();
}

std::shared_ptr<ui::Image> XQElementWindows::applicationIcon()
{
    const char* name = XQAppUtils::popoverSupported() ? "AppIcon76x76~ipad" : "AppIcon60x60";
    if (auto path = base::Bundle::main().pathForResource(name, "png"))
        return ui::Image::fromFile(*path);
    // A bundle without icons of its own (a widget folder run as it is) shows the engine's, drawn
    // at twice their size in points.
    if (auto path = XQEngineResource::engineBundle().pathForResource(name, "png"))
        return ui::Image::fromFile(*path, 2);
    return nullptr;
}
