#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

class Animation;
class Image;
class View;

// How the contents image fills the layer's bounds. Names: "center", "top", "bottom", "left",
// "right", "topLeft", "topRight", "bottomLeft", "bottomRight", "resize", "resizeAspect",
// "resizeAspectFill".
enum class ContentsGravity {
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Resize,
    ResizeAspect,
    ResizeAspectFill
};
std::string_view contentsGravityName(ContentsGravity gravity);
std::optional<ContentsGravity> contentsGravityFromName(std::string_view name);

// Which corners cornerRadius rounds (a bit set). "Min Y" is the top edge.
enum LayerCorner : unsigned {
    MinXMinYCorner = 1, // top left
    MaxXMinYCorner = 2, // top right
    MinXMaxYCorner = 4, // bottom left
    MaxXMaxYCorner = 8, // bottom right
    AllCorners = 15,
};

// Everything drawn of a layer, as plain values. Layer keeps one as its model (the values last
// set); presentation() answers a copy with the running animations applied at the run loop's
// current time, which is what the renderer draws.
struct LayerState {
    Rect bounds; // origin: the offset of what the layer shows (a scroll view's content offset)
    Point position; // where the anchor point sits in the superlayer's coordinates
    Point anchorPoint { 0.5, 0.5 }; // unit coordinates of the bounds
    double zPosition = 0;
    Transform3D transform; // about the anchor point
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    std::optional<Color> backgroundColor; // none: clear
    double cornerRadius = 0;
    unsigned maskedCorners = AllCorners;
    double borderWidth = 0;
    Color borderColor { 0, 0, 0, 1 };
    Color shadowColor { 0, 0, 0, 1 };
    double shadowOpacity = 0;
    Size shadowOffset { 0, -3 };
    double shadowRadius = 3;
    // The shadow's outline in the layer's coordinates (rounded by cornerRadius); none: the
    // layer's own outline.
    std::optional<Rect> shadowPath;
    std::shared_ptr<Image> contents;
    ContentsGravity contentsGravity = ContentsGravity::Resize;

    // The frame: the bounds placed by position, anchor point and transform, in the superlayer's
    // coordinates (the bounding box when transformed).
    Rect frame() const;
    // The transform from the layer's own coordinates to its superlayer's.
    AffineTransform toSuperlayer() const;

    // Key-path access for animations. Keys: "bounds", "bounds.origin", "bounds.size",
    // "bounds.size.width", "bounds.size.height", "position", "position.x", "position.y",
    // "anchorPoint", "zPosition", "transform", "transform.rotation" (= "transform.rotation.z"),
    // "transform.scale", "transform.scale.x", "transform.scale.y", "transform.translation.x",
    // "transform.translation.y", "opacity", "backgroundColor", "cornerRadius", "borderWidth",
    // "borderColor", "shadowColor", "shadowOpacity", "shadowOffset", "shadowRadius".
    // The transform.* sub-keys read 0 (1 for scales) and, when set, put that rotation, scale or
    // translation on top of the model transform. Unknown keys and values of the wrong type: none
    // and false.
    std::optional<AnimationValue> valueForKeyPath(std::string_view keyPath) const;
    bool setValueForKeyPath(std::string_view keyPath, const AnimationValue& value);
    static bool isAnimatableKeyPath(std::string_view keyPath);
};

// A rectangle of drawn content with appearance and animations. Every view has one
// (View::layer()); a layer may also hold sublayers of its own, drawn over its background and
// contents, under its view's subviews. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create();
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer();

    const LayerState& model() const { return m_model; }
    // The model with every running animation applied at RunLoop::main().now().
    LayerState presentation() const;

    Rect bounds() const { return m_model.bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return m_model.position; }
    void setPosition(const Point& position);
    Rect frame() const { return m_model.frame(); }
    // Sets position and bounds size so that the untransformed layer covers `frame`.
    void setFrame(const Rect& frame);
    Point anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(const Point& anchorPoint);
    double zPosition() const { return m_model.zPosition; }
    void setZPosition(double z);
    const Transform3D& transform() const { return m_model.transform; }
    void setTransform(const Transform3D& transform);
    AffineTransform affineTransform() const { return m_model.transform.affine(); }
    void setAffineTransform(const AffineTransform& transform);
    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_model.masksToBounds; }
    void setMasksToBounds(bool masks);
    const std::optional<Color>& backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);

    double cornerRadius() const { return m_model.cornerRadius; }
    void setCornerRadius(double radius);
    unsigned maskedCorners() const { return m_model.maskedCorners; }
    void setMaskedCorners(unsigned corners);
    double borderWidth() const { return m_model.borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return m_model.borderColor; }
    void setBorderColor(const Color& color);

    const Color& shadowColor() const { return m_model.shadowColor; }
    void setShadowColor(const Color& color);
    double shadowOpacity() const { return m_model.shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return m_model.shadowOffset; }
    void setShadowOffset(const Size& offset);
    double shadowRadius() const { return m_model.shadowRadius; }
    void setShadowRadius(double radius);
    const std::optional<Rect>& shadowPath() const { return m_model.shadowPath; }
    void setShadowPath(std::optional<Rect> path);

    const std::shared_ptr<Image>& contents() const { return m_model.contents; }
    void setContents(std::shared_ptr<Image> image);
    ContentsGravity contentsGravity() const { return m_model.contentsGravity; }
    void setContentsGravity(ContentsGravity gravity);

    // The mask: only where the mask layer (in this layer's coordinates) is opaque does this layer
    // show; its own background, corners and contents give the shape.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask);

    // Sublayers of this layer itself (not the layers of subviews), back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // A plain link the superlayer clears when it goes: sublayers added in a layer's own constructor
    // are linked too, answered once the superlayer is owned.
    std::shared_ptr<Layer> superlayer() const
    {
        return m_superlayer ? m_superlayer->weak_from_this().lock() : nullptr;
    }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();

    // Layout of the layer's own sublayers. setNeedsLayout marks the layer (a change of the bounds'
    // size and a new sublayer mark it too); layoutIfNeeded lays out the marked layers of this tree,
    // this layer before its sublayers, each once through layoutSublayers, and clears their marks.
    // The renderer runs layoutIfNeeded on every tree it draws, after the views' own layout.
    // layoutSublayers runs the layout handler when one is set, else layoutSublayersOfLayer().
    // The three calls go through hook points (below) that a later layer may wrap.
    void setNeedsLayout() { setNeedsLayoutHook()(*this); }
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded() { layoutIfNeededHook()(*this); }
    void layoutSublayers() { layoutSublayersHook()(*this); }
    // The delegate's part of layoutSublayers: places this layer's sublayers. None by default.
    using LayoutHandler = std::function<void(Layer&)>;
    void setLayoutHandler(LayoutHandler handler) { m_layoutHandler = std::move(handler); }
    bool hasLayoutHandler() const { return static_cast<bool>(m_layoutHandler); }
    // Hook points of the three layout calls; their implementations are the toolkit's own.
    static base::HookPoint<void(Layer&)>& setNeedsLayoutHook();
    static base::HookPoint<void(Layer&)>& layoutIfNeededHook();
    static base::HookPoint<void(Layer&)>& layoutSublayersHook();

    // The view the layer belongs to; null for a free-standing layer.
    View* view() const { return m_view; }

    // Generic access to the animatable keys (see LayerState::valueForKeyPath). Setting goes through
    // the same path as the typed setters, so it animates inside a View::animate block.
    std::optional<AnimationValue> valueForKeyPath(std::string_view keyPath) const
    {
        return m_model.valueForKeyPath(keyPath);
    }
    bool setValueForKeyPath(std::string_view keyPath, const AnimationValue& value);

    // Keyed animations. The layer keeps a copy of `animation`; a missing from (to) value becomes
    // the current presentation (model) value. An animation added under a key in use replaces the
    // one there, which stops with finished = false; an empty key never replaces. Animations
    // advance on the run loop's display link: started and stopped callbacks run on its ticks.
    void addAnimation(const std::shared_ptr<Animation>& animation, std::string key = {});
    // The running copy added under `key`, or null.
    std::shared_ptr<Animation> animationForKey(std::string_view key) const;
    std::vector<std::string> animationKeys() const;
    // Stops the animation(s) with finished = false.
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    bool hasAnimations() const { return !m_animations.empty(); }
    // Animations that have not stopped yet (kept ones that stopped do not count).
    bool hasRunningAnimations() const;
    // Whether an animation that blocks user interaction is running (or waiting for its delay) at
    // `now`.
    bool blocksUserInteraction(double now) const;

    // Implicit actions: told of every change of an animatable value made outside a View::animate
    // block, after the model took the new value, with the key path changed and the value shown
    // just before; it may add animations (from that value to the model's). None by default.
    using ActionHandler
        = std::function<void(Layer&, std::string_view keyPath, const std::optional<AnimationValue>& from)>;
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }
    bool hasActionHandler() const { return static_cast<bool>(m_actionHandler); }

    // Called on every display-link tick while the layer has animations: fires started callbacks,
    // finishes the animations whose time is over.
    void advanceAnimations(double now);

protected:
    // What laying out does when no layout handler is set; subclasses place their sublayers here.
    virtual void layoutSublayersOfLayer() { }

private:
    friend class View;
    friend class AnimationEngine;
    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
    };

    // Records a block animation from the presentation value to the new one when a View::animate
    // block is being recorded, then stores the value.
    template <typename T> void changeValue(std::string_view keyPath, T& field, T value);
    void stopEntry(std::shared_ptr<Animation> animation, bool finished);

    LayerState m_model;
    std::shared_ptr<Layer> m_mask;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    View* m_view = nullptr;
    std::vector<Entry> m_animations;
    bool m_trackedByEngine = false;
    ActionHandler m_actionHandler;
    LayoutHandler m_layoutHandler;
    bool m_needsLayout = false;
};

} // namespace ui
