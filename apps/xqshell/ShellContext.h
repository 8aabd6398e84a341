#pragma once

#include "apps/xqshell/ShellOptions.h"
#include "platform/base/Value.h"

#include <string>

namespace host {
class SimulatorWindow;
}

// Everything the engine's start needs from the program, made once the command line, the bundle
// and the display are settled.
struct ShellContext {
    ShellOptions options;
    // The main bundle: APP itself or the transient bundle around it (Info.json, widget/,
    // Engine.bundle/ with the enciphered scripts and the resources, module.json when there is one).
    std::string bundlePath;
    // The main widget's folder, bundlePath/widget (its config.xml is known to parse).
    std::string widgetPath;
    // The container root: --sandbox made absolute, else the default under $XDG_DATA_HOME.
    std::string sandboxPath;
    // application:didFinishLaunchingWithOptions:'s dictionary (empty for a plain start).
    base::Value launchOptions = base::Value::object();
    // The program's window, null when headless. The engine's windows are shown by it without
    // further ado (it draws whatever the application shows).
    host::SimulatorWindow* window = nullptr;
};
