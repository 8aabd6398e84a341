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
// opening and closing.
//   types:    "none" -1, "push" 0, "movein" 1, "fade" 2, "flip" 3, "reveal" 4, "ripple" 5,
//             "curl" 6, "un_curl" 7, "suck" 8, "cube" 9
//   subtypes: "from_right" 0, "from_left" 1, "from_top" 2, "from_bottom" 3
class XQAnimation {
public:
    enum Type : int {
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
    enum SubType : int { FromRight = 0, FromLeft = 1, FromTop = 2, FromBottom = 3 };

    // The number of a name, looked up lower-cased; the default for another name or a non-text.
    static int getAnimationType(const base::Value& name, int defaultValue);
    static int getAnimationSubType(const base::Value& name, int defaultValue);

    // A new description: push from the right, no duration, not reversed.
    XQAnimation() = default;
    XQAnimation(int type, int subtype, double duration);

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    int subtype() const { return m_subtype; }
    void setSubtype(int subtype) { m_subtype = subtype; }
    double duration() const { return m_duration; } // seconds
    void setDuration(double seconds) { m_duration = seconds; }
    // Comes from the opposite side.
    bool reverse() const { return m_reverse; }
    void setReverse(bool reverse) { m_reverse = reverse; }

    // The layer transition this description plays: the type's transition ("push" for "none" and
    // for unknown codes, which callers do not animate), from the subtype's side (the vertical pair
    // crossed: "from_top" comes from the bottom edge; the opposite sides when reversed; from the
    // right for unknown codes), lasting the duration.
    std::shared_ptr<ui::Transition> layerTransition() const;

    // Adds layerTransition() to the view's layer. The delegate (optional) hears its start and
    // stop.
    void addToView(ui::View& view, std::shared_ptr<ui::AnimationDelegate> delegate = {}) const;

private:
    int m_type = Push;
    int m_subtype = FromRight;
    double m_duration = 0;
    bool m_reverse = false;
};
