#pragma once

#include <functional>

struct ShellContext;

// The engine's start in the program, the one place that joins the program to the engine:
// registers the main bundle, creates the sandbox at context.sandboxPath, sets the engine's log
// switch (--log), then makes the application delegate by its class name "XQAppDelegate" through
// the class registry (which prepares the process), makes it the application's delegate and sends
// it application:didFinishLaunchingWithOptions: with context.launchOptions: the launch window, the
// main window with the main widget's container and its first page. False, with a message on standard error,
// when the sandbox cannot be made or the delegate class is not in this build (the program then exits
// non-zero). When the application ends itself (its "Exit", the close alert), `endRun` gets the
// status in place of the process ending there, so that the program leaves through its normal end
// and removes its transient bundle. Main thread; called once, before the main loop runs.
bool startEngine(const ShellContext& context, std::function<void(int status)> endRun = {});
