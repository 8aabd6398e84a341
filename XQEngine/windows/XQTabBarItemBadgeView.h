#pragma once

#include "platform/ui/ImageView.h"

#include <memory>

namespace ui {
class Label;
}

// The badge of a tab item: a red rounded plate (or an image) with a text that fills it.
class XQTabBarItemBadgeView : public ui::ImageView {
public:
    explicit XQTabBarItemBadgeView(const ui::Rect& frame = {});
    static std::shared_ptr<XQTabBarItemBadgeView> create();

    // Made on first use: clear background, bold system font of 12 points, centred white text, no
    // touches, flexible width and height.
    const std::shared_ptr<ui::Label>& textView();

    static constexpr double defaultFontSize = 12;

private:
    std::shared_ptr<ui::Label> m_textView;
};
