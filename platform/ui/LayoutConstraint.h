#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ui {

class LayoutGuide;
class View;

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY
};

// One side of a constraint: a view or a layout guide (held weakly), or nothing for a constant.
struct LayoutItem {
    std::weak_ptr<View> view;
    std::weak_ptr<LayoutGuide> guide;

    LayoutItem() = default;
    // Any view class (Window included) or a guide.
    template <typename T>
    requires std::is_convertible_v<T*, View*> LayoutItem(const std::shared_ptr<T>& v)
        : view(std::shared_ptr<View>(v))
    {
    }
    LayoutItem(const std::shared_ptr<LayoutGuide>& g)
        : guide(g)
    {
    }
    bool isEmpty() const { return view.expired() && guide.expired(); }
};

// firstItem.firstAttribute = secondItem.secondAttribute * multiplier + constant.
//
// There is no general solver: when a view lays out its subviews, every subview's constraints
// against the view (its edges, size and centre in bounds coordinates from 0), its layout guides,
// earlier siblings or constants are evaluated (a constraint between siblings places its first
// item), and each axis takes its position and size from the
// first two of left/right/width/centre (top/bottom/height/centre) that are given, in that order;
// an axis with one given keeps the intrinsic or current size. Leading is left and trailing right.
// Equalities only; the priority is kept but not weighed.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static std::shared_ptr<LayoutConstraint> create(LayoutItem first, LayoutAttribute firstAttribute,
        LayoutItem second, LayoutAttribute secondAttribute, double multiplier = 1, double constant = 0);
    // first.attribute = constant.
    static std::shared_ptr<LayoutConstraint> create(
        LayoutItem first, LayoutAttribute attribute, double constant);

    const LayoutItem& firstItem() const { return m_first; }
    const LayoutItem& secondItem() const { return m_second; }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    // Changing the constant of an active constraint asks for a new layout.
    void setConstant(double constant);
    float priority() const { return m_priority; }
    void setPriority(float priority) { m_priority = priority; }
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // Installs the constraint on the items' closest common view (the view itself for a
    // constant) and asks it for a layout; without a common view (items in different trees or
    // gone) it stays inactive and the call answers false.
    bool isActive() const { return !m_installedOn.expired(); }
    bool setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    std::shared_ptr<View> installedOn() const { return m_installedOn.lock(); }

private:
    friend class View;
    LayoutConstraint() = default;

    LayoutItem m_first;
    LayoutItem m_second;
    LayoutAttribute m_firstAttribute = LayoutAttribute::NotAnAttribute;
    LayoutAttribute m_secondAttribute = LayoutAttribute::NotAnAttribute;
    double m_multiplier = 1;
    double m_constant = 0;
    float m_priority = 1000;
    std::string m_identifier;
    std::weak_ptr<View> m_installedOn;
};

} // namespace ui
