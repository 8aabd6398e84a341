#pragma once

#include "platform/base/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace web {
class WebView;
}

namespace host {

// The picture of the simulated screen: the toolkit's rendering of every visible window (the
// Cairo renderer), where each web view on the screen paints the latest snapshot of its real
// WebKit page at its frame. Snapshots are asynchronous, so a capture first asks every visible web
// view for a fresh one. Main thread only.
class ScreenCapture {
public:
    // The web views the screen shows now: in visible windows, not hidden or fully transparent
    // themselves or through a superview, not closed; back to front.
    static std::vector<std::shared_ptr<web::WebView>> visibleWebViews();

    // Asks every visible web view for a new snapshot; `done` runs once all have answered (at once
    // when there is none).
    static void refreshWebSnapshots(std::function<void()> done = {});
    // The same, waiting on the real main loop for at most `limitSeconds`; false when a snapshot
    // did not arrive in time (the views then paint their previous one).
    static bool refreshWebSnapshotsAndWait(double limitSeconds);

    // The screen with the snapshots held now, at `scale` pixels per point (0: the screen's
    // scale), on an opaque black ground (what a phone's screenshot shows under transparent views).
    static std::shared_ptr<ui::Image> render(double scale = 0);
    // Refreshes the snapshots (waiting at most `limitSeconds`), renders and writes a PNG file
    // (directories made as needed); the reason when nothing could be written.
    static base::Status writePNG(const std::string& path, double scale = 0, double limitSeconds = 5);
};

} // namespace host
