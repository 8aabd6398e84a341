#pragma once

#include "platform/base/Value.h"

#include <memory>

class XQObject;

// The process entry as the platform's application loop runs it, the one start the program and
// the suites share: the delegate becomes the application's delegate and hears
// application:didFinishLaunchingWithOptions: with the launch options; then the application posts
// its launch notification and becomes active (applicationDidBecomeActive: follows). Main thread.
class XQApplicationMain {
public:
    // The engine's own application delegate, made by its class name; null when the build has
    // none.
    static std::shared_ptr<XQObject> makeEngineDelegate();
    // Runs the launch with that delegate. False (and nothing started) without one.
    static bool launch(const std::shared_ptr<XQObject>& delegate, const base::Value& launchOptions);
};
