#include "platform/ui/TableViewCell.h"

#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <optional>

namespace ui {

namespace {

    // What the constraints say of one subview's vertical placement in its container.
    struct VerticalPins {
        std::optional<double> top; // distance of the subview's top below the container's
        std::optional<double> bottom; // distance of the subview's bottom above the container's
        std::optional<double> height; // a constant height
    };

    void readPin(
        const LayoutConstraint& constraint, const View& child, const View& container, VerticalPins& pins)
    {
        if (constraint.multiplier() != 1)
            return;
        auto first = constraint.firstItem().view.lock();
        auto second = constraint.secondItem().view.lock();
        LayoutAttribute a = constraint.firstAttribute();
        LayoutAttribute b = constraint.secondAttribute();
        double c = constraint.constant();
        if (first.get() == &child && constraint.secondItem().isEmpty()) {
            if (a == LayoutAttribute::Height)
                pins.height = c;
            return;
        }
        bool childFirst = first.get() == &child && second.get() == &container;
        bool childSecond = first.get() == &container && second.get() == &child;
        if (!childFirst && !childSecond)
            return;
        if (a == LayoutAttribute::Top && b == LayoutAttribute::Top)
            pins.top = childFirst ? c : -c; // child.top = c, or 0 = child.top + c
        else if (a == LayoutAttribute::Bottom && b == LayoutAttribute::Bottom)
            pins.bottom = childFirst ? -c : c; // child.bottom = H + c, or H = child.bottom + c
    }

} // namespace

double contentFittingHeight(const View& container, double)
{
    double needed = 0;
    for (const auto& child : container.subviews()) {
        if (child->isHidden())
            continue;
        VerticalPins pins;
        for (const auto& constraint : container.constraints())
            readPin(*constraint, *child, container, pins);
        for (const auto& constraint : child->constraints())
            readPin(*constraint, *child, container, pins);
        if (pins.top && pins.bottom) {
            double height = child->frame().height();
            if (pins.height)
                height = *pins.height;
            else if (double intrinsic = child->intrinsicContentSize().height; intrinsic >= 0)
                height = intrinsic;
            needed = std::max(needed, *pins.top + height + *pins.bottom);
        } else {
            needed = std::max(needed, child->frame().maxY());
        }
    }
    return needed;
}

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View({ 0, 0, 320, defaultHeight })
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(View::create(bounds()))
{
    setBackgroundColor(Color::white());
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

void TableViewCell::attachContentView()
{
    if (m_contentView->superview().get() != this && shared())
        insertSubview(m_contentView, 0);
}

void TableViewCell::didMoveToSuperview()
{
    View::didMoveToSuperview();
    attachContentView();
}

Size TableViewCell::systemLayoutSizeFitting(const Size& targetSize) const
{
    if (m_contentView->subviews().empty())
        return { targetSize.width, defaultHeight };
    return { targetSize.width, contentFittingHeight(*m_contentView, targetSize.width) };
}

void TableViewCell::layoutSubviews()
{
    attachContentView();
    // Constraints that hold a view in the content view are the content view's business: the
    // content view itself always fills the bounds, whatever they would say of it from here.
    View::layoutSubviews();
    m_contentView->setFrame(bounds());
}

} // namespace ui
