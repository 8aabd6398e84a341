#pragma once

#include <memory>

namespace ui {

class ViewController;

// What a running view-controller transition tells about itself, as the platform's transition
// coordinator does: whether it is animated or driven interactively, how long its animator says it
// lasts, how far an interactive one has come, whether it was cancelled, and its two controllers.
struct TransitionCoordinator {
    bool animated = false;
    bool interactive = false;
    bool cancelled = false;
    double transitionDuration = 0; // seconds
    double percentComplete = 0; // 0 to 1
    std::shared_ptr<ViewController> fromViewController;
    std::shared_ptr<ViewController> toViewController;
};

} // namespace ui
