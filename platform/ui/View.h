#pragma once

// What the renderer reads of a view. Each view's layer()->presentation() (LayerState, Layer.h)
// gives what is shown now: bounds, position, anchorPoint, transform, zPosition, opacity, hidden,
// masksToBounds, backgroundColor, cornerRadius + maskedCorners, border, shadow, contents +
// contentsGravity. Drawing order of one view, in its own coordinates (bounds):
//   shadow (of the layer's outline or shadowPath)
//   background colour, rounded by cornerRadius
//   contents image, placed by contentsGravity
//   draw(cr, bounds): custom content (labels, images ...)
//   layer()->sublayers(): free-standing layers (GradientLayer ...), then subviews(), each placed
//     by its layer's position/anchor/transform; siblings in order of zPosition, then list order
//   border, above everything of the view
// masksToBounds clips contents, sublayers and subviews to the (rounded) bounds; layer()->mask()
// (its presentation()) shows the view only where the mask is opaque; opacity and hidden apply to
// the whole subtree. effectiveInterfaceStyle() resolves dynamic colours.
// The view's own getters (frame(), alpha() ...) answer model values, like the layer's model().

#include "platform/base/HookPoint.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class Event;
class GestureRecognizer;
class LayoutConstraint;
class LayoutGuide;
class Window;

// Margins and sizes that follow the superview's size changes (a bit set).
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};

// How a view's content (an image view's image) fits its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Block animation parameters (View::animate).
enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool repeat = false; // repeat forever, unless repeatCount says how often
    double repeatCount = 0; // with repeat: cycles (fractions allowed); 0 means forever
    bool autoreverse = false; // every cycle plays forwards, then backwards
    bool allowUserInteraction = false; // without it, animating views take no touches
    bool beginFromCurrentState = true; // always so here: animations start from what is shown
};

// A rectangle of the view tree: geometry, hierarchy, layout, hit testing and appearance, held
// by shared_ptr (the superview holds its subviews, a subview its superview weakly). Main thread
// only.
class View : public Responder {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    static std::shared_ptr<View> create(const Rect& frame = {}) { return std::make_shared<View>(frame); }

    std::shared_ptr<View> shared() { return sharedAs<View>(); }

    // Geometry (model values; the layer holds them).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(const Point& center);
    AffineTransform transform() const;
    void setTransform(const AffineTransform& transform);

    // Appearance.
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    std::optional<Color> backgroundColor() const;
    virtual void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    // Own tint, else the superview's, else the system tint (blue).
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    virtual void tintColorDidChange() { }
    // Own override, else the owning chain's (superviews up to the window), else the application's.
    std::optional<InterfaceStyle> overrideInterfaceStyle() const { return m_overrideStyle; }
    void setOverrideInterfaceStyle(std::optional<InterfaceStyle> style) { m_overrideStyle = style; }
    InterfaceStyle effectiveInterfaceStyle() const;

    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }

    Layer* layer() const { return m_layer.get(); }
    const std::shared_ptr<Layer>& layerRef() const { return m_layer; }

    // Custom drawing, called by the renderer after the layer's background and contents, before
    // the sublayers and subviews; `rect` is the bounds. setNeedsDisplay marks the view for it.
    virtual void draw(cairo_t* cr, const Rect& rect);
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }

    // Hierarchy. Adding a view that has another superview moves it; adding it to its own
    // superview again brings it to the front. A view is never added to itself or to one of its
    // descendants (the call does nothing). The link is a plain pointer that the superview clears
    // when it goes, so a view that adds subviews in its own constructor (before any shared_ptr owns
    // it) links them all the same; superview() answers it once the superview is owned.
    std::shared_ptr<View> superview() const
    {
        return m_superview ? std::static_pointer_cast<View>(m_superview->weak_from_this().lock()) : nullptr;
    }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<View>& view);
    // An index past the end appends.
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    // Without a sibling among the subviews: like addSubview.
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubview(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const; // true for the view itself
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int64_t tag);
    // The window at the root of the tree, or null.
    Window* window() const;
    std::shared_ptr<Window> windowRef() const;
    // This view as a window, or null: the cheap form of a dynamic cast, asked on every move in a
    // tree.
    virtual Window* asWindow() { return nullptr; }

    // Hierarchy hooks, around each change.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // Layout. A change of a view's bounds size resizes its subviews by their autoresizing masks
    // (when autoresizesSubviews) and marks it for layout; layoutIfNeeded runs layoutSubviews on
    // the marked views of the subtree, top down.
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    // Default: resolves the constraints of the subviews (LayoutConstraint.h); overrides call it
    // first when they want constraints honoured.
    virtual void layoutSubviews();
    // Default: the current bounds size.
    virtual Size sizeThatFits(const Size& size) const;
    void sizeToFit();
    // The natural size of the content, per axis NoIntrinsicMetric when there is none (the
    // default); constraints use it for an axis they leave open.
    static constexpr double NoIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() const { return { NoIntrinsicMetric, NoIntrinsicMetric }; }

    // Constraints installed on this view (the common superview of their items, or the view
    // itself for a constant size); LayoutConstraint::setActive installs and removes them.
    // translatesAutoresizingMaskIntoConstraints false exempts the view from its autoresizing
    // mask; constrained axes follow the constraints either way.
    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { m_translatesMask = translates; }
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return m_constraints; }
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraint(const LayoutConstraint* constraint);

    // Hit testing. hitTest answers the deepest view that contains the point (given in the
    // receiver's coordinates) and takes touches: not hidden, alpha of 0.01 or more, user
    // interaction on, not in a block animation that disallows interaction. Subviews are tried
    // front to back; a point outside the receiver finds nothing, even in subviews that stick out.
    virtual std::shared_ptr<View> hitTest(const Point& point, const Event* event);
    virtual bool pointInside(const Point& point, const Event* event) const;

    // Conversion between coordinate spaces, transforms included. A null view means the window
    // (the root of the tree when there is no window). Views in different trees convert through
    // their windows' coordinates, taken as the screen's.
    Point convertPointToView(const Point& point, const View* view) const;
    Point convertPointFromView(const Point& point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;
    // The transform from this view's coordinates to its window's (root's).
    AffineTransform transformToRoot() const;

    // Safe area: the part of the view not covered by the window's unsafe edges (status bar, notch,
    // home indicator), as insets of the bounds, plus the additional insets (set by a view
    // controller). Kept up to date on frame and hierarchy changes; a change calls
    // safeAreaInsetsDidChange and marks the view for layout.
    EdgeInsets safeAreaInsets() const { return m_safeAreaInsets; }
    EdgeInsets additionalSafeAreaInsets() const { return m_additionalSafeAreaInsets; }
    void setAdditionalSafeAreaInsets(const EdgeInsets& insets);
    virtual void safeAreaInsetsDidChange() { }
    // A guide covering bounds inset by safeAreaInsets, for constraints.
    const std::shared_ptr<LayoutGuide>& safeAreaLayoutGuide();
    // Layout margins (8 points by default).
    EdgeInsets layoutMargins() const { return m_layoutMargins; }
    void setLayoutMargins(const EdgeInsets& margins);

    // Responder chain: the owning controller, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    // The view controller whose view this is; a view controller sets itself (held weakly).
    std::shared_ptr<Responder> owningController() const { return m_owningController.lock(); }
    void setOwningController(const std::shared_ptr<Responder>& controller)
    {
        m_owningController = controller;
    }

    // A weak link to the object of a layer above the toolkit that owns this view (a native page's
    // component); the toolkit itself never reads it.
    const std::weak_ptr<void>& extensionOwner() const { return m_extensionOwner; }
    void setExtensionOwner(std::weak_ptr<void> owner) { m_extensionOwner = std::move(owner); }

    // Gesture recognisers (defined with the touch handling). The recogniser learns its view
    // through the hook gestureRecognizerAttached, which its own code installs: called with the
    // recogniser and its new view after adding, and with null after removing. Adding a recogniser
    // already on the view does nothing.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return m_recognizers;
    }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    static base::HookPoint<void(GestureRecognizer&, View*)>& gestureRecognizerAttached();

    // Block animations: `animations` sets final values; every animatable property it changes
    // (frame, bounds, center, alpha, transform, background colour and the layer's animatable
    // keys) gets an animation from what is shown now to the new value, which is the model value at
    // once. `completion` runs once when all of them have stopped, with finished false when any
    // was removed or replaced; when nothing was animated (or duration <= 0) it runs on the next
    // turn of the run loop with true.
    static void animate(double duration, double delay, const AnimationOptions& options,
        const std::function<void()>& animations, std::function<void(bool)> completion = {});
    static void animate(
        double duration, const std::function<void()>& animations, std::function<void(bool)> completion = {});
    // Spring timing: damping ratio 1 settles without overshoot, lower values oscillate; the
    // initial velocity is in whole distances per second.
    static void animate(double duration, double delay, double dampingRatio, double initialVelocity,
        const AnimationOptions& options, const std::function<void()>& animations,
        std::function<void(bool)> completion = {});
    // Changes made in `changes` take effect without animation, also inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // Linear bookkeeping helpers for subclasses and tests.
    size_t subviewIndex(const View* view) const; // npos when not a subview
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The root of the tree (the window when there is one); the view itself without a superview.
    const View* rootView() const;

protected:
    // The insets from the superview's (the screen's for a window), before the additional ones.
    virtual EdgeInsets computeSafeAreaInsets() const;
    // Recomputes the insets; the subviews follow when they changed or `subviewsToo`.
    void updateSafeAreaInsets(bool subviewsToo = false);
    // The part of `bounds` outside `safe` (both in this view's coordinates) on the edges where the
    // outer area has insets, each at most the bounds' size.
    static EdgeInsets insetsOutside(const EdgeInsets& outer, const Rect& safe, const Rect& bounds);

private:
    friend class Window;
    friend class ConstraintResolver;
    void resizeSubviewsWithOldSize(const Size& oldSize);
    void applyAutoresizingMask(const Size& oldSuperSize, const Size& newSuperSize);
    void attachSubview(const std::shared_ptr<View>& view, size_t index);
    void notifyWillMoveToWindow(Window* window);
    void notifyDidMoveToWindow();
    void notifyTintColorDidChange();
    void layoutSubtreeIfNeeded();
    void geometryDidChange(const Size& oldSize);
    void removeConstraintsLeavingWith(const View* removed);
    // The untransformed frame: bounds size placed by center and anchor point.
    Rect untransformedFrame() const;
    void setUntransformedFrame(const Rect& frame);

    std::shared_ptr<Layer> m_layer;
    View* m_superview = nullptr; // cleared by the superview's destructor
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Responder> m_owningController;
    std::weak_ptr<void> m_extensionOwner;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::vector<std::shared_ptr<LayoutConstraint>> m_constraints;
    std::shared_ptr<LayoutGuide> m_safeAreaGuide;
    std::optional<Color> m_tintColor;
    std::optional<InterfaceStyle> m_overrideStyle;
    EdgeInsets m_safeAreaInsets;
    EdgeInsets m_additionalSafeAreaInsets;
    EdgeInsets m_layoutMargins { 8, 8, 8, 8 };
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    unsigned m_autoresizingMask = AutoresizingNone;
    int64_t m_tag = 0;
    bool m_opaque = true;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    bool m_exclusiveTouch = false;
    bool m_autoresizesSubviews = true;
    bool m_translatesMask = true;
    bool m_needsLayout = true;
    // A layout pass is posted for the view (a view starts needing layout without one).
    bool m_layoutScheduled = false;
    bool m_needsDisplay = true;
};

} // namespace ui
