/*
 * Keeps a row of buttons as subviews and places them one after another from a chosen edge.
 * Changing the items or the direction asks for a new layout; layoutSubviews then reads the size
 * each button already has, while sizing to fit happens in intrinsicContentSize.
 */
#include "XQEngine/windows/XQButtonBarStackView.h"

#include "platform/ui/Button.h"

#include <algorithm>

XQButtonBarStackView::XQButtonBarStackView(Direction direction)
    : m_direction(direction)
{
}

void XQButtonBarStackView::setBarButtonItems(std::vector<std::shared_ptr<ui::Button>> items)
{
    for (const auto& button : m_barButtonItems) {
        // A button that has since moved to another view is left there.
        if (button && button->superview().get() == this)
            button->removeFromSuperview();
    }
    m_barButtonItems = std::move(items);
    // The loops below and in layout dereference without a check, so nulls must go first.
    std::erase(m_barButtonItems, nullptr);
    for (const auto& button : m_barButtonItems)
        addSubview(button);
    setNeedsLayout();
}

void XQButtonBarStackView::setDirection(Direction direction)
{
    m_direction = direction;
    setNeedsLayout();
}

ui::Size XQButtonBarStackView::intrinsicContentSize() const
{
    double height = bounds().height();
    if (isHidden())
        return { 0, height };
    double width = 0;
    for (size_t i = 0; i < m_barButtonItems.size(); ++i) {
        const auto& button = m_barButtonItems[i];
        button->sizeToFit();
        width += std::max(button->frame().width(), minimumButtonSize);
        if (i > 0)
            width += spacing;
    }
    return { width, height };
}

void XQButtonBarStackView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Size size = bounds().size;
    double position = m_direction == Direction::FromRight ? size.width : 0;
    for (const auto& button : m_barButtonItems) {
        ui::Size own = button->frame().size;
        double width = std::min(size.width, std::max(own.width, minimumButtonSize));
        double height = std::min(size.height, std::max(own.height, minimumButtonSize));
        // From the right in a 100-point row, widths 20 and 50 become 30 at x 70 and 50 at x 12,
        // since 100 - 30 - 8 leaves 62.
        double x = m_direction == Direction::FromRight ? position - width : position;
        button->setFrame(ui::Rect(x, (size.height - height) / 2, width, height));
        position += m_direction == Direction::FromRight ? -(width + spacing) : width + spacing;
    }
}
