#pragma once

#include "platform/base/Value.h"

#include <memory>

namespace ui {
class Font;
}

// The font of a bar's title or button from a page's font keys: "fontFamily", "fontSize" (a CSS
// length, "15px" or 15; counts only when positive), "fontWeight" ("normal", "bold", "lighter",
// "bolder" or 100 to 900), "fontStyle" ("italic" or "oblique") and "fontVariant" (read, but the
// toolkit's faces carry no small capitals). Main thread only.
class XQBarFont {
public:
    // None when no key is given; otherwise `base` (the 16-point system font when there is none)
    // with the given family, size, weight and style.
    static std::shared_ptr<ui::Font> updateFont(
        const std::shared_ptr<ui::Font>& base, const base::Value& json);
    static bool hasFontKeys(const base::Value& json);

    static constexpr double defaultSize = 16;
};
