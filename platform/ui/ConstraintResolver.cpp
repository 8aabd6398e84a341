/*
 * Places the subviews of one parent from their constraints in a single pass, without solving a
 * system of equations. For each child, the constraints that bear on it are turned into known
 * edges, sizes and centres per axis, and each axis then yields a position and a length. Other
 * views are read at their current geometry, so a child sees the new frames of siblings handled
 * before it and the old frames of those after it.
 */
#include "platform/ui/ConstraintResolver.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

#include <optional>

namespace ui {

namespace {

    // Whatever is not listed counts as vertical, NotAnAttribute included, so evaluate drops that
    // one before asking.
    bool isHorizontal(LayoutAttribute a)
    {
        return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Leading
            || a == LayoutAttribute::Trailing || a == LayoutAttribute::Width || a == LayoutAttribute::CenterX;
    }

    // The value of an attribute of a rectangle.
    double attributeOf(const Rect& r, LayoutAttribute a)
    {
        // Leading is taken as left and trailing as right, whatever the writing direction.
        switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
            return r.minX();
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
            return r.maxX();
        case LayoutAttribute::Top:
            return r.minY();
        case LayoutAttribute::Bottom:
            return r.maxY();
        case LayoutAttribute::Width:
            return r.width();
        case LayoutAttribute::Height:
            return r.height();
        case LayoutAttribute::CenterX:
            return r.midX();
        case LayoutAttribute::CenterY:
            return r.midY();
        case LayoutAttribute::NotAnAttribute:
            break;
        }
        return 0;
    }

    // An item's rectangle in `parent`'s coordinates: the parent's own bounds from 0, its guides'
    // frames as they are, other views and guides converted.
    std::optional<Rect> rectOf(const LayoutItem& item, const View& parent)
    {
        if (auto view = item.view.lock()) {
            // The bounds origin is dropped here: a parent scrolled to y = 300 still offers 0 as
            // its top.
            if (view.get() == &parent)
                return Rect(0, 0, parent.bounds().width(), parent.bounds().height());
            return view->convertRectToView(view->bounds(), &parent);
        }
        if (auto guide = item.guide.lock()) {
            View* owner = guide->owningView();
            // A guide without an owner has no place in any coordinate system, so its constraint is
            // skipped.
            if (!owner)
                return std::nullopt;
            Rect frame = guide->layoutFrame();
            if (owner == &parent)
                return frame;
            // The guide's frame counts from 0 at its owner's corner, while the conversion expects
            // the owner's bounds coordinates, so the bounds origin is added first.
            Rect local = frame.offsetBy(owner->bounds().x(), owner->bounds().y());
            return owner->convertRectToView(local, &parent);
        }
        return std::nullopt;
    }

    // The given values of one axis; a slot keeps its highest-priority value (the first on ties).
    struct Axis {
        std::optional<double> start, end, size, center;
        float startPriority = 0, endPriority = 0, sizePriority = 0, centerPriority = 0;

        void set(LayoutAttribute a, double value, float priority)
        {
            auto put = [&](std::optional<double>& slot, float& slotPriority) {
                // Strictly greater, so on equal priority the value that came first stays.
                if (!slot || priority > slotPriority) {
                    slot = value;
                    slotPriority = priority;
                }
            };
            switch (a) {
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading:
            case LayoutAttribute::Top:
                put(start, startPriority);
                break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
            case LayoutAttribute::Bottom:
                put(end, endPriority);
                break;
            case LayoutAttribute::Width:
            case LayoutAttribute::Height:
                put(size, sizePriority);
                break;
            case LayoutAttribute::CenterX:
            case LayoutAttribute::CenterY:
                put(center, centerPriority);
                break;
            case LayoutAttribute::NotAnAttribute:
                break;
            }
        }

        bool isEmpty() const { return !start && !end && !size && !center; }

        // Position and size from the first two given values, in order of preference.
        void resolve(double& position, double& length, double fallbackLength) const
        {
            // The order of these cases decides which values count, not their priorities: start 10,
            // end 110 and size 50 give length 100, and the size is ignored.
            if (start && end) {
                position = *start;
                length = *end - *start;
            } else if (start && size) {
                position = *start;
                length = *size;
            } else if (end && size) {
                length = *size;
                position = *end - length;
            } else if (center && size) {
                length = *size;
                position = *center - length / 2;
            } else if (start && center) {
                position = *start;
                // The centre lies half a length from the start: start 10 and centre 60 give length
                // 100.
                length = 2 * (*center - *start);
            } else if (end && center) {
                length = 2 * (*end - *center);
                position = *end - length;
            } else if (start) {
                position = *start;
                length = fallbackLength;
            } else if (end) {
                length = fallbackLength;
                position = *end - length;
            } else if (center) {
                length = fallbackLength;
                position = *center - length / 2;
            } else if (size) {
                // A size alone leaves the position at what the caller passed in, and an axis with
                // no values leaves both untouched.
                length = *size;
            }
        }
    };

    // Adds what `constraint` says of `child` to the axes.
    void evaluate(const LayoutConstraint& constraint, const View& child, const View& parent, Axis& horizontal,
        Axis& vertical)
    {
        auto firstView = constraint.firstItem().view.lock();
        auto secondView = constraint.secondItem().view.lock();
        // A constraint that relates the child to itself, such as width to height, counts as child
        // first; the other attribute is then read from the child's current geometry.
        bool childFirst = firstView.get() == &child;
        bool childSecond = !childFirst && secondView.get() == &child;
        if (!childFirst && !childSecond)
            return;
        LayoutAttribute childAttribute
            = childFirst ? constraint.firstAttribute() : constraint.secondAttribute();
        LayoutAttribute otherAttribute
            = childFirst ? constraint.secondAttribute() : constraint.firstAttribute();
        const LayoutItem& other = childFirst ? constraint.secondItem() : constraint.firstItem();
        if (childAttribute == LayoutAttribute::NotAnAttribute)
            return;
        // A constraint between siblings places its first item; the second one is only read.
        if (childSecond) {
            // With the child as second item, only a first item that is the parent or one of its
            // guides may place it.
            auto guide = constraint.firstItem().guide.lock();
            bool fromParent = firstView.get() == &parent || (guide && guide->owningView() == &parent);
            if (!fromParent)
                return;
        }

        double value;
        if (otherAttribute == LayoutAttribute::NotAnAttribute || other.isEmpty()) {
            if (!childFirst)
                return;
            // With no other item to measure, the constant is the value itself and the multiplier
            // plays no part.
            value = constraint.constant();
        } else {
            auto rect = rectOf(other, parent);
            if (!rect)
                return;
            double otherValue = attributeOf(*rect, otherAttribute);
            if (childFirst) {
                value = otherValue * constraint.multiplier() + constraint.constant();
            } else {
                // With a zero multiplier the second item drops out of the equation, so nothing
                // follows for the child.
                if (constraint.multiplier() == 0)
                    return;
                // Solves first = second * multiplier + constant for the second item: a parent
                // width of 320 with multiplier 2 and constant 20 gives the child 150.
                value = (otherValue - constraint.constant()) / constraint.multiplier();
            }
        }
        (isHorizontal(childAttribute) ? horizontal : vertical)
            .set(childAttribute, value, constraint.priority());
    }

} // namespace

void ConstraintResolver::layOutSubviews(View& parent)
{
    const auto& parentConstraints = parent.constraints();
    // Iterates over a copy, so a change to the subview list while frames are being set does not
    // upset the loop.
    for (auto& child : std::vector(parent.subviews())) {
        if (parentConstraints.empty() && child->constraints().empty())
            continue;
        Axis horizontal, vertical;
        // The parent's constraints go first, so they win ties in priority against the child's own.
        for (const auto& constraint : parentConstraints)
            evaluate(*constraint, *child, parent, horizontal, vertical);
        for (const auto& constraint : child->constraints())
            evaluate(*constraint, *child, parent, horizontal, vertical);
        // Constraints exist but none gave this child a value, so its frame stays as it is.
        if (horizontal.isEmpty() && vertical.isEmpty())
            continue;

        // The parent's edges count from 0 whatever its bounds origin, so that content pinned inside a
        // scroll view scrolls with it.
        Rect frame = child->untransformedFrame();
        // A negative intrinsic dimension means there is none and the current length stands in;
        // zero is taken as a real size. Either is used only when the constraints fix no length on
        // that axis.
        Size intrinsic = child->intrinsicContentSize();
        double fallbackWidth = intrinsic.width >= 0 ? intrinsic.width : frame.width();
        double fallbackHeight = intrinsic.height >= 0 ? intrinsic.height : frame.height();
        // resolve writes into the local copy of the frame, which starts from the current one, so
        // whatever an axis does not determine keeps its present value.
        horizontal.resolve(frame.origin.x, frame.size.width, fallbackWidth);
        vertical.resolve(frame.origin.y, frame.size.height, fallbackHeight);
        // An unchanged frame is not set again, so a pass that moves nothing does not call the
        // setter.
        if (frame != child->untransformedFrame())
            child->setUntransformedFrame(frame);
    }
}

} // namespace ui
