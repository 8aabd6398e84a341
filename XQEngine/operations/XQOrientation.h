#pragma once

// Orientation facts of the application.
class XQOrientation {
public:
    // Whether the application supports the interface orientation (1 portrait, 2 upside down,
    // 3 landscape right, 4 landscape left): the application's supported orientations, or the
    // information key "UISupportedInterfaceOrientations" (the "~ipad" list first on tablets),
    // hold it. Upside down is refused on screens with a large top safe-area inset (a notch).
    static bool supportInterfaceOrientation(int orientation);
};
