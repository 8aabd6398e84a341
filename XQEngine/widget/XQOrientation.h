#pragma once

// Orientation facts of the application.
class XQOrientation {
public:
    // Whether the application supports the interface orientation (1 portrait, 2 upside down,
    // 3 landscape right, 4 landscape left): the application's supported orientations, or the
    // information key "UISupportedInterfaceOrientations" (the "~ipad" list first on tablets),
    // hold it. Upside down is refused on screens with a large top safe-area inset (a notch).
    static bool supportInterfaceOrientation(int orientation);

    // The application's initial interface orientation: on a tablet the first entry of
    // "UISupportedInterfaceOrientations~ipad" when it is a non-empty list, else the first of
    // "UISupportedInterfaceOrientations", else "UIInterfaceOrientation", else portrait (1); a
    // name that is none of the four gives 0.
    static int initialInterfaceOrientation();
    // The main widget's preference "autorotate" (default false).
    static bool initialSupportAutorotate();
};
