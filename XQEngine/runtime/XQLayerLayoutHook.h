#pragma once

// Keeps the layout of layers on the main thread. Once installed, setNeedsLayout, layoutIfNeeded
// and layoutSublayers of every layer run at once when called on the main thread; called on any
// other thread they are queued on the main loop (the layer kept alive until then) and return at
// once. The page container installs it when the first page is made.
class XQLayerLayoutHook {
public:
    // Installs the rule once, on a system of version 13 or later (the device profile's
    // "systemVersion"); answers whether it is installed. Main thread, at start-up.
    static bool install();
    static bool isInstalled();
};
