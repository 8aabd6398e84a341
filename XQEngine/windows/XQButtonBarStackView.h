#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace ui {
class Button;
}

// One row of bar buttons: laid out from the left edge rightwards or from the right edge
// leftwards, each at least 30 x 30 points (within the row's own size), 8 points apart,
// vertically centred. Main thread only.
class XQButtonBarStackView : public ui::View {
public:
    enum class Direction { FromLeft = 0, FromRight = 1 };

    explicit XQButtonBarStackView(Direction direction = Direction::FromLeft);

    const std::vector<std::shared_ptr<ui::Button>>& barButtonItems() const { return m_barButtonItems; }
    // The previous buttons leave the row; the new ones are added in order.
    void setBarButtonItems(std::vector<std::shared_ptr<ui::Button>> items);
    Direction direction() const { return m_direction; }
    void setDirection(Direction direction);

    // Width 0 while hidden; otherwise each button sized to fit, the sum of max(width, 30) plus 8
    // between neighbours. Height: the row's own.
    ui::Size intrinsicContentSize() const override;
    void layoutSubviews() override;

    static constexpr double minimumButtonSize = 30;
    static constexpr double spacing = 8;

private:
    std::vector<std::shared_ptr<ui::Button>> m_barButtonItems;
    Direction m_direction;
};
