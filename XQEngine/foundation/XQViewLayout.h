#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string_view>
#include <vector>

namespace ui {
class GestureRecognizer;
class LayoutConstraint;
class View;
}

// The engine's additions to every view: placement from a page's rectangle dictionary
// {"x", "y", "w", "h", "marginLeft", "marginTop", "marginRight", "marginBottom"} (numbers or
// texts such as "10px"; "w" and "h" may be "auto"), colour-or-image backgrounds, the flags that
// keep slide gestures away from a view, and the safe-area queries. The per-view values live
// beside the view for as long as it does. Main thread only.
class XQViewLayout {
public:
    // Pins the view to its superview by constraints built from the dictionary (anything else
    // counts as an empty one); the constraints of the previous call are dropped. Nothing without
    // a superview or with xq_constraintDisabled set.
    static void addConstraintsWithRect(ui::View& view, const base::Value& rect);
    // The stored rectangle with the argument's keys replacing or adding entries, applied anew;
    // an argument that is not a dictionary does nothing.
    static void updateConstraintsWithRect(ui::View& view, const base::Value& rect);
    // Deactivates and forgets the constraints of the last addConstraintsWithRect.
    static void removeConstraints(ui::View& view);
    // The autoresizing counterpart of addConstraintsWithRect.
    static void setAutoresizingMaskWithRect(ui::View& view, const base::Value& rect);

    // A CSS colour paints the view; any other non-empty text is an image file path whose image
    // becomes the layer's contents over a clear background; anything else clears the colour.
    static void setBackground(ui::View& view, const base::Value& background);

    // The insets of the top window's root view when not all zero, else the status bar's height
    // on top.
    static ui::EdgeInsets globalSafeAreaInsets();
    // The global insets, a top inset of exactly 40 reported as 20.
    static ui::EdgeInsets xq_safeAreaInsets(const ui::View& view);
    // The topmost ancestor; the view itself without a superview.
    static std::shared_ptr<ui::View> xq_lastSuperView(ui::View& view);

    // A pan whose touch hits this very view does not move the slide layout's pane.
    static bool disableSlidPaneTransition(const ui::View& view);
    static void setDisableSlidPaneTransition(ui::View& view, bool disabled);
    // A pan whose touch hits this view or one inside it does not start the slide-back gesture.
    static bool disableSlidBackTransition(const ui::View& view);
    static void setDisableSlidBackTransition(ui::View& view, bool disabled);
    // addConstraintsWithRect leaves the view alone (its layout belongs to a native page).
    static bool xq_constraintDisabled(const ui::View& view);
    static void setXq_constraintDisabled(ui::View& view, bool disabled);
    // The last rectangle dictionary applied (null when none).
    static base::Value xq_constraintRect(const ui::View& view);
    static void setXq_constraintRect(ui::View& view, base::Value rect);
    // The constraints installed by the last addConstraintsWithRect.
    static std::vector<std::shared_ptr<ui::LayoutConstraint>> xq_constraints(const ui::View& view);
    static void setXq_constraints(
        ui::View& view, std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints);

    // Adds the recogniser unless it is the one private tap recogniser of the platform that the
    // legacy web engine's content view must not get (told apart by its class name).
    static void Hook_addGestureRecognizer(
        ui::View& view, const std::shared_ptr<ui::GestureRecognizer>& recognizer, std::string_view className);
    static bool isDroppedGestureRecognizerClass(std::string_view className);
};
