#pragma once

#include "platform/base/HookPoint.h"

#include <optional>

// The one conversion between the two numberings of orientation masks. The application delegate
// and pages speak the platform's masks, where bit n stands for interface orientation n (portrait
// 2, upside down 4, landscape right 8, landscape left 16; both portraits 6, both landscapes 24,
// all but upside down 26, all four 30). The view toolkit's masks (ui::InterfaceOrientationMask)
// use bit n - 1 for orientation n.
class XQOrientationMask {
public:
    static constexpr unsigned portrait = 2;
    static constexpr unsigned portraitUpsideDown = 4;
    static constexpr unsigned landscapeRight = 8;
    static constexpr unsigned landscapeLeft = 16;
    static constexpr unsigned bothPortraits = 6;
    static constexpr unsigned bothLandscapes = 24;
    static constexpr unsigned allButUpsideDown = 26;
    static constexpr unsigned all = 30;

    // The mask of interface orientation 1 to 4; 0 for any other number.
    static constexpr unsigned maskOf(int orientation)
    {
        return orientation >= 1 && orientation <= 4 ? 1u << orientation : 0;
    }
    static constexpr unsigned fromToolkit(unsigned toolkitMask) { return (toolkitMask & 15u) << 1; }
    static constexpr unsigned toToolkit(unsigned mask) { return (mask & all) >> 1; }

    // The application delegate's answer to application:supportedInterfaceOrientationsForWindow:
    // for the key window, in the platform's numbering; none while no delegate answers (the
    // application layer installs it).
    static base::HookPoint<std::optional<unsigned>()>& applicationMask();
};
