#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <string>

namespace ui {
class AnimationDelegate;
class Transition;
class View;
}

// A transition of a view's layer by type, side and duration, as windows and frames animate their
// opening and closing. Pages name the kinds:
//   types:    "none", "push", "movein", "fade", "flip", "reveal", "ripple", "curl", "un_curl",
//             "suck", "cube"
//   subtypes: "from_right", "from_left", "from_top", "from_bottom"
class XQAnimation {
public:
    enum class Type : int {
        None = -1,
        Push = 0,
        MoveIn = 1,
        Fade = 2,
        Flip = 3,
        Reveal = 4,
        Ripple = 5,
        Curl = 6,
        UnCurl = 7,
        Suck = 8,
        Cube = 9,
    };
    enum class SubType : int { FromRight = 0, FromLeft = 1, FromTop = 2, FromBottom = 3 };

    // The kind a page's name gives, looked up lower-cased; the default for another name or a
    // non-text.
    static Type getAnimationType(const base::Value& name, Type defaultValue);
    static SubType getAnimationSubType(const base::Value& name, SubType defaultValue);

    // A new description: push from the right, no duration, not reversed.
    XQAnimation() = default;
    XQAnimation(Type type, SubType subtype, double duration);

    Type type() const { return m_type; }
    void setType(Type type) { m_type = type; }
    SubType subtype() const { return m_subtype; }
    void setSubtype(SubType subtype) { m_subtype = subtype; }
    double duration() const { return m_duration; } // seconds
    void setDuration(double seconds) { m_duration = seconds; }
    // Comes from the opposite side.
    bool reverse() const { return m_reverse; }
    void setReverse(bool reverse) { m_reverse = reverse; }

    // The layer transition this description plays: the type's transition ("push" for "none",
    // which callers do not animate, and for values outside the list), from the subtype's side (the vertical
    // pair crossed: "from_top" comes from the bottom edge; the opposite sides when reversed; from the right
    // for a value outside the list), lasting the duration.
    std::shared_ptr<ui::Transition> layerTransition() const;

    // Adds layerTransition() to the view's layer. The delegate (optional) hears its start and
    // stop.
    void addToView(ui::View& view, std::shared_ptr<ui::AnimationDelegate> delegate = {}) const;

private:
    Type m_type = Type::Push;
    SubType m_subtype = SubType::FromRight;
    double m_duration = 0;
    bool m_reverse = false;
};
