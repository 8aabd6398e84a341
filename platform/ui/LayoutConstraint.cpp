/*
 * Builds layout constraints and switches them on or off by installing them on a view. setActive
 * resolves both items to views, finds the closest view holding both, hands the constraint to it
 * and remembers that holder weakly; deactivating takes it off again. Activation, deactivation and
 * a new constant on an active constraint each request a layout, but no frame is computed here.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

    // A guide stands for its owning view. An empty or expired item, or a detached guide, gives
    // null.
    View* viewOf(const LayoutItem& item)
    {
        if (auto view = item.view.lock())
            return view.get();
        if (auto guide = item.guide.lock())
            return guide->owningView();
        return nullptr;
    }

    // The closest view that holds both (either may be null for a constant).
    View* commonView(View* a, View* b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        // Climbing from a means the first ancestor that also holds b is the closest; running out
        // of superviews means separate trees.
        for (View* candidate = a; candidate;) {
            if (b->isDescendantOf(candidate))
                return candidate;
            auto parent = candidate->superview();
            candidate = parent.get();
        }
        return nullptr;
    }

} // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(LayoutItem first, LayoutAttribute firstAttribute,
    LayoutItem second, LayoutAttribute secondAttribute, double multiplier, double constant)
{
    // The private constructor rules out make_shared; shared ownership is required because
    // setActive calls shared_from_this.
    auto constraint = std::shared_ptr<LayoutConstraint>(new LayoutConstraint);
    constraint->m_first = std::move(first);
    constraint->m_firstAttribute = firstAttribute;
    constraint->m_second = std::move(second);
    constraint->m_secondAttribute = secondAttribute;
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(
    LayoutItem first, LayoutAttribute attribute, double constant)
{
    return create(std::move(first), attribute, LayoutItem {}, LayoutAttribute::NotAnAttribute, 1, constant);
}

namespace {

    // The constrained views lay out in their superview's layoutSubviews.
    void askForLayout(const LayoutItem& item)
    {
        if (auto view = item.view.lock()) {
            if (auto parent = view->superview())
                parent->setNeedsLayout();
        }
    }

} // namespace

void LayoutConstraint::setConstant(double constant)
{
    if (m_constant == constant)
        return;
    m_constant = constant;
    if (isActive()) {
        askForLayout(m_first);
        askForLayout(m_second);
    }
}

bool LayoutConstraint::setActive(bool active)
{
    auto installed = m_installedOn.lock();
    if (!active) {
        // If the holding view is already gone there is nothing to remove, and the call still
        // succeeds.
        if (installed) {
            installed->removeConstraint(this);
            m_installedOn.reset();
            askForLayout(m_first);
            askForLayout(m_second);
        }
        return true;
    }
    if (installed)
        return true;
    View* first = viewOf(m_first);
    // A constant has no second view: for width = 100, second is null, commonView returns first,
    // and the constraint lands on that view itself. A real second attribute whose item is gone
    // refuses activation instead.
    View* second = m_secondAttribute == LayoutAttribute::NotAnAttribute ? nullptr : viewOf(m_second);
    if (!first || (m_secondAttribute != LayoutAttribute::NotAnAttribute && !second))
        return false;
    View* common = commonView(first, second);
    if (!common)
        return false;
    auto holder = common->shared();
    if (!holder)
        return false;
    auto self = shared_from_this();
    holder->addConstraint(self);
    // Held weakly, so isActive turns false by itself once the holder is destroyed.
    m_installedOn = holder;
    askForLayout(m_first);
    askForLayout(m_second);
    return true;
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (const auto& constraint : constraints)
        if (constraint)
            constraint->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (const auto& constraint : constraints)
        if (constraint)
            constraint->setActive(false);
}

} // namespace ui
