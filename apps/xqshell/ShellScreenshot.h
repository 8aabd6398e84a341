#pragma once

#include "platform/base/Result.h"

#include <optional>
#include <string>

// The program's picture of the screen (--screenshot, and headless runs): the screen as the
// toolkit draws it, where each visible web view paints a snapshot of its page taken for the
// picture. WebKit answers a snapshot asynchronously and, while a page has not painted yet, with
// none: the picture waits until every visible web view has given one. Main thread only.
namespace ShellScreenshot {

// Why the picture may not show the page: "the page ADDRESS is still loading" for the front-most
// visible web view that is loading (or has no address yet), else "the start page has not finished
// loading" while none has (`startPageLoaded` false); nothing when the screen shows loaded pages.
std::optional<std::string> pageNotShown(bool startPageLoaded);

// Asks every visible web view for a new snapshot and runs the main loop until each has given a
// picture, asking again those that answered none, for at most `limitSeconds`. False when one had
// none in time (it then paints its previous snapshot, if any).
bool refreshWebSnapshots(double limitSeconds);

// Renders the screen with the snapshots held now and writes it as a PNG (directories made as
// needed); the reason when nothing could be written.
base::Status writePNG(const std::string& path);

} // namespace ShellScreenshot
