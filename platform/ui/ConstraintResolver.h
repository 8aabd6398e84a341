#pragma once

namespace ui {

class View;

// Places a view's subviews by their constraints, one axis at a time (see LayoutConstraint.h).
class ConstraintResolver {
public:
    static void layOutSubviews(View& view);
};

} // namespace ui
