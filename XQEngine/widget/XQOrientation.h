#pragma once

#include "platform/ui/Screen.h"

#include <optional>

// Orientation facts of the application.
class XQOrientation {
public:
    // Whether the application supports the interface orientation: the application's supported
    // orientations, or the information key "UISupportedInterfaceOrientations" (the "~ipad" list
    // first on tablets), hold it. Upside down is refused on screens with a large top safe-area
    // inset (a notch).
    static bool supportInterfaceOrientation(ui::InterfaceOrientation orientation);

    // The application's initial interface orientation: on a tablet the first entry of
    // "UISupportedInterfaceOrientations~ipad" when it is a non-empty list, else the first of
    // "UISupportedInterfaceOrientations", else "UIInterfaceOrientation", else portrait; none for
    // a name that is none of the four.
    static std::optional<ui::InterfaceOrientation> initialInterfaceOrientation();
    // Whether that is one of the two portraits (false for none).
    static bool initialInterfaceOrientationIsPortrait();
    // The main widget's preference "autorotate" (default false).
    static bool initialSupportAutorotate();
};
