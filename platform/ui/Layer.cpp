/*
 * Keeps a tree of layers whose model values are stored at once when set, while what is shown is
 * worked out afresh from the model and the animations. Before storing a changed animatable value,
 * changeValue reads the value shown, then passes it to the current AnimationBlock or, with no
 * block, to the action handler. The layer holds its own copies of added animations; presentation()
 * applies them and advanceAnimations() starts and ends them. Layout is a separate top-down pass
 * over marked layers. Superlayers own their sublayers, and the link back is a plain pointer that
 * must be cleared.
 */
#include "platform/ui/Layer.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationBlock.h"
#include "platform/ui/AnimationEngine.h"
#include "platform/ui/Transition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ui {

namespace {

    constexpr std::array<std::pair<ContentsGravity, std::string_view>, 12> gravityNames { {
        { ContentsGravity::Center, "center" },
        { ContentsGravity::Top, "top" },
        { ContentsGravity::Bottom, "bottom" },
        { ContentsGravity::Left, "left" },
        { ContentsGravity::Right, "right" },
        { ContentsGravity::TopLeft, "topLeft" },
        { ContentsGravity::TopRight, "topRight" },
        { ContentsGravity::BottomLeft, "bottomLeft" },
        { ContentsGravity::BottomRight, "bottomRight" },
        { ContentsGravity::Resize, "resize" },
        { ContentsGravity::ResizeAspect, "resizeAspect" },
        { ContentsGravity::ResizeAspectFill, "resizeAspectFill" },
    } };

    // Takes just the exact alternative held, without conversion: a Size is not read as a Point, so
    // a mistyped value is refused.
    template <typename T> std::optional<T> as(const AnimationValue& value)
    {
        if (auto p = std::get_if<T>(&value))
            return *p;
        return std::nullopt;
    }

    // The transform.* sub-keys: a part put on top of the model transform.
    enum class TransformPart { None, RotationZ, Scale, ScaleX, ScaleY, TranslationX, TranslationY };

    TransformPart transformPart(std::string_view key)
    {
        if (key == "transform.rotation" || key == "transform.rotation.z")
            return TransformPart::RotationZ;
        if (key == "transform.scale")
            return TransformPart::Scale;
        if (key == "transform.scale.x")
            return TransformPart::ScaleX;
        if (key == "transform.scale.y")
            return TransformPart::ScaleY;
        if (key == "transform.translation.x")
            return TransformPart::TranslationX;
        if (key == "transform.translation.y")
            return TransformPart::TranslationY;
        return TransformPart::None;
    }

} // namespace

std::string_view contentsGravityName(ContentsGravity gravity)
{
    for (const auto& [value, name] : gravityNames)
        if (value == gravity)
            return name;
    return "resize";
}

std::optional<ContentsGravity> contentsGravityFromName(std::string_view name)
{
    for (const auto& [value, known] : gravityNames)
        if (known == name)
            return value;
    return std::nullopt;
}

// With bounds (0, 0, 100, 50), anchor (0.5, 0.5) and position (200, 100), the corner (0, 0) goes
// to (-50, -25) and then to (150, 75). The anchor is measured from the bounds' origin, so
// scrolling the origin to (0, 30) moves the anchor to y 55 and leaves the frame where it was.
AffineTransform LayerState::toSuperlayer() const
{
    // Move the anchor point to the origin, transform about it, then place it at the position.
    double anchorX = bounds.origin.x + anchorPoint.x * bounds.size.width;
    double anchorY = bounds.origin.y + anchorPoint.y * bounds.size.height;
    return AffineTransform::translation(-anchorX, -anchorY)
        .concatenated(transform.affine())
        .concatenated(AffineTransform::translation(position.x, position.y));
}

Rect LayerState::frame() const
{
    return toSuperlayer().apply(bounds);
}

std::optional<AnimationValue> LayerState::valueForKeyPath(std::string_view key) const
{
    if (key == "bounds")
        return bounds;
    if (key == "bounds.origin")
        return bounds.origin;
    if (key == "bounds.size")
        return bounds.size;
    if (key == "bounds.size.width")
        return bounds.size.width;
    if (key == "bounds.size.height")
        return bounds.size.height;
    if (key == "position")
        return position;
    if (key == "position.x")
        return position.x;
    if (key == "position.y")
        return position.y;
    if (key == "anchorPoint")
        return anchorPoint;
    if (key == "zPosition")
        return zPosition;
    if (key == "transform")
        return transform;
    // The sub-keys answer the neutral value and do not take the model transform apart, as setting
    // them adds to that transform: 0 turns or moves nothing, 1 scales nothing.
    switch (transformPart(key)) {
    case TransformPart::None:
        break;
    case TransformPart::Scale:
    case TransformPart::ScaleX:
    case TransformPart::ScaleY:
        return 1.0;
    default:
        return 0.0;
    }
    if (key == "opacity")
        return opacity;
    if (key == "backgroundColor")
        return backgroundColor.value_or(Color::clear());
    if (key == "cornerRadius")
        return cornerRadius;
    if (key == "borderWidth")
        return borderWidth;
    if (key == "borderColor")
        return borderColor;
    if (key == "shadowColor")
        return shadowColor;
    if (key == "shadowOpacity")
        return shadowOpacity;
    if (key == "shadowOffset")
        return shadowOffset;
    if (key == "shadowRadius")
        return shadowRadius;
    return std::nullopt;
}

// A known key with the wrong type returns false and leaves the state as it was. The `return field
// = *v, true` lines assign first and then return true through the comma operator.
bool LayerState::setValueForKeyPath(std::string_view key, const AnimationValue& value)
{
    auto setDouble = [&](double& field) {
        auto v = as<double>(value);
        if (v)
            field = *v;
        return v.has_value();
    };
    if (key == "bounds") {
        if (auto v = as<Rect>(value))
            return bounds = *v, true;
        return false;
    }
    if (key == "bounds.origin") {
        if (auto v = as<Point>(value))
            return bounds.origin = *v, true;
        return false;
    }
    if (key == "bounds.size") {
        if (auto v = as<Size>(value))
            return bounds.size = *v, true;
        return false;
    }
    if (key == "bounds.size.width")
        return setDouble(bounds.size.width);
    if (key == "bounds.size.height")
        return setDouble(bounds.size.height);
    if (key == "position") {
        if (auto v = as<Point>(value))
            return position = *v, true;
        return false;
    }
    if (key == "position.x")
        return setDouble(position.x);
    if (key == "position.y")
        return setDouble(position.y);
    if (key == "anchorPoint") {
        if (auto v = as<Point>(value))
            return anchorPoint = *v, true;
        return false;
    }
    if (key == "zPosition")
        return setDouble(zPosition);
    if (key == "transform") {
        if (auto v = as<Transform3D>(value))
            return transform = *v, true;
        return false;
    }
    if (auto part = transformPart(key); part != TransformPart::None) {
        auto v = as<double>(value);
        if (!v)
            return false;
        Transform3D extra;
        switch (part) {
        case TransformPart::RotationZ:
            extra = Transform3D::rotation(*v, 0, 0, 1);
            break;
        case TransformPart::Scale:
            extra = Transform3D::scale(*v, *v, *v);
            break;
        case TransformPart::ScaleX:
            extra = Transform3D::scale(*v, 1, 1);
            break;
        case TransformPart::ScaleY:
            extra = Transform3D::scale(1, *v, 1);
            break;
        case TransformPart::TranslationX:
            extra = Transform3D::translation(*v, 0, 0);
            break;
        case TransformPart::TranslationY:
            extra = Transform3D::translation(0, *v, 0);
            break;
        case TransformPart::None:
            break;
        }
        // Builds on the transform already there, so sets add up: a scale of 2 and then one of 3 on
        // the same state gives 6. presentation() therefore has to start from a fresh copy of the
        // model; otherwise a running animation would compound from one call to the next.
        transform = extra.concatenated(transform);
        return true;
    }
    if (key == "opacity")
        return setDouble(opacity);
    if (key == "backgroundColor") {
        if (auto v = as<Color>(value))
            return backgroundColor = *v, true;
        return false;
    }
    if (key == "cornerRadius")
        return setDouble(cornerRadius);
    if (key == "borderWidth")
        return setDouble(borderWidth);
    if (key == "borderColor") {
        if (auto v = as<Color>(value))
            return borderColor = *v, true;
        return false;
    }
    if (key == "shadowColor") {
        if (auto v = as<Color>(value))
            return shadowColor = *v, true;
        return false;
    }
    if (key == "shadowOpacity")
        return setDouble(shadowOpacity);
    if (key == "shadowOffset") {
        if (auto v = as<Size>(value))
            return shadowOffset = *v, true;
        return false;
    }
    if (key == "shadowRadius")
        return setDouble(shadowRadius);
    return false;
}

bool LayerState::isAnimatableKeyPath(std::string_view keyPath)
{
    static const LayerState probe;
    return probe.valueForKeyPath(keyPath).has_value();
}

std::shared_ptr<Layer> Layer::create()
{
    return std::make_shared<Layer>();
}

Layer::~Layer()
{
    // The animation engine holds layers weakly: animations of a freed layer would never end.
    // They stop unfinished, reported on the next turn (the report holds only the animation).
    removeAllAnimations();
    // Sublayers are shared and may outlive this layer; without this their plain pointer would
    // dangle and superlayer() would follow it.
    for (auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

LayerState Layer::presentation() const
{
    LayerState state = m_model;
    if (m_animations.empty())
        return state;
    double now = base::RunLoop::main().now();
    // Runs in the order the animations were added, so a later one works on the result of the
    // earlier ones. One with no progress at `now` leaves the state untouched.
    for (const auto& entry : m_animations)
        if (auto progress = entry.animation->progressAt(now))
            entry.animation->apply(state, *progress);
    return state;
}

// `field` must be the model member that `keyPath` names, since the value before the change is read
// through the key and the new one is stored through the reference. An equal value returns at once,
// so neither the block nor the action handler hears of it.
template <typename T> void Layer::changeValue(std::string_view keyPath, T& field, T value)
{
    if (field == value)
        return;
    AnimationBlock* block = AnimationBlock::current();
    if (!block) {
        if (!m_actionHandler) {
            field = std::move(value);
            return;
        }
        // Read before the store, because presentation() starts from the model and would otherwise
        // answer the new value.
        auto shown = presentation().valueForKeyPath(keyPath);
        field = std::move(value);
        // A copy, so the handler can replace itself with setActionHandler while it runs.
        auto handler = m_actionHandler;
        handler(*this, keyPath, shown);
        return;
    }
    // Starting from the shown value avoids a jump: if opacity is fading from 0 to 1 and stands at
    // 0.4, setting it to 0 records 0.4 and not the model's 1.
    auto from = presentation().valueForKeyPath(keyPath);
    field = std::move(value);
    block->record(*this, keyPath, from);
}

void Layer::setBounds(const Rect& bounds)
{
    bool resized = m_model.bounds.size != bounds.size;
    if (m_model.bounds.origin != bounds.origin && resized)
        changeValue("bounds", m_model.bounds, bounds);
    // One part only: animate just that part, so that a scroll does not fight a resize.
    else if (m_model.bounds.origin != bounds.origin)
        changeValue("bounds.origin", m_model.bounds.origin, bounds.origin);
    else
        changeValue("bounds.size", m_model.bounds.size, bounds.size);
    // A new origin alone does not mark the layer, so scrolling costs no layout of its sublayers.
    if (resized)
        setNeedsLayout();
}

void Layer::setPosition(const Point& position)
{
    changeValue("position", m_model.position, position);
}

void Layer::setFrame(const Rect& frame)
{
    // Keeps the bounds' origin, so a scroll offset survives. The frame (10, 20, 100, 50) with
    // anchor (0.5, 0.5) gives a size of 100 by 50 and the position (60, 45); the transform plays
    // no part.
    Rect f = frame.standardized();
    setBounds({ m_model.bounds.origin, f.size });
    setPosition({ f.origin.x + m_model.anchorPoint.x * f.size.width,
        f.origin.y + m_model.anchorPoint.y * f.size.height });
}

void Layer::setAnchorPoint(const Point& anchorPoint)
{
    changeValue("anchorPoint", m_model.anchorPoint, anchorPoint);
}

void Layer::setZPosition(double z)
{
    changeValue("zPosition", m_model.zPosition, z);
}

void Layer::setTransform(const Transform3D& transform)
{
    changeValue("transform", m_model.transform, transform);
}

void Layer::setAffineTransform(const AffineTransform& transform)
{
    setTransform(Transform3D::fromAffine(transform));
}

void Layer::setOpacity(double opacity)
{
    changeValue("opacity", m_model.opacity, std::clamp(opacity, 0.0, 1.0));
}

void Layer::setHidden(bool hidden)
{
    // There is no key path for this value, so it takes effect at once, even inside an animation
    // block, and the action handler is not told.
    m_model.hidden = hidden;
}

void Layer::setMasksToBounds(bool masks)
{
    m_model.masksToBounds = masks;
}

void Layer::setBackgroundColor(std::optional<Color> color)
{
    // None and clear differ here though both read as clear through the key, so going from one to
    // the other still counts as a change.
    if (m_model.backgroundColor == color)
        return;
    if (!AnimationBlock::current()) {
        if (!m_actionHandler) {
            m_model.backgroundColor = std::move(color);
            return;
        }
        auto shown = presentation().valueForKeyPath("backgroundColor");
        m_model.backgroundColor = std::move(color);
        auto handler = m_actionHandler;
        handler(*this, "backgroundColor", shown);
        return;
    }
    // Animate through the key's colour value; clear stands for none.
    auto from = presentation().valueForKeyPath("backgroundColor");
    m_model.backgroundColor = std::move(color);
    AnimationBlock::current()->record(*this, "backgroundColor", from);
}

void Layer::setCornerRadius(double radius)
{
    changeValue("cornerRadius", m_model.cornerRadius, std::max(0.0, radius));
}

void Layer::setMaskedCorners(unsigned corners)
{
    // Drops bits that name no corner: 17 becomes 1.
    m_model.maskedCorners = corners & AllCorners;
}

void Layer::setBorderWidth(double width)
{
    changeValue("borderWidth", m_model.borderWidth, std::max(0.0, width));
}

void Layer::setBorderColor(const Color& color)
{
    changeValue("borderColor", m_model.borderColor, color);
}

void Layer::setShadowColor(const Color& color)
{
    changeValue("shadowColor", m_model.shadowColor, color);
}

void Layer::setShadowOpacity(double opacity)
{
    changeValue("shadowOpacity", m_model.shadowOpacity, std::clamp(opacity, 0.0, 1.0));
}

void Layer::setShadowOffset(const Size& offset)
{
    changeValue("shadowOffset", m_model.shadowOffset, offset);
}

void Layer::setShadowRadius(double radius)
{
    changeValue("shadowRadius", m_model.shadowRadius, std::max(0.0, radius));
}

void Layer::setShadowPath(std::optional<Rect> path)
{
    m_model.shadowPath = path;
}

void Layer::setContents(std::shared_ptr<Image> image)
{
    m_model.contents = std::move(image);
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    m_model.contentsGravity = gravity;
}

void Layer::setMask(std::shared_ptr<Layer> mask)
{
    // A layer masking itself would own itself and send layoutIfNeeded into endless recursion. Null
    // is accepted and takes the mask off.
    if (mask.get() == this)
        return;
    m_mask = std::move(mask);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    insertSublayer(std::move(layer), m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index)
{
    if (!layer || layer.get() == this)
        return;
    // Never under one of its own sublayers.
    for (const Layer* ancestor = m_superlayer; ancestor; ancestor = ancestor->m_superlayer)
        if (ancestor == layer.get())
            return;
    // Taken out of its old place first, so that the layer does not end up in two lists. The
    // `layer` argument keeps it alive meanwhile.
    if (Layer* old = layer->m_superlayer) {
        auto& siblings = old->m_sublayers;
        auto it = std::find(siblings.begin(), siblings.end(), layer);
        if (it != siblings.end()) {
            // Erasing shifts the later siblings down by one. Moving A to index 2 in [A, B, C]
            // leaves [B, C] and index 1, so A lands in front of C, where index 2 pointed.
            if (old == this && static_cast<size_t>(it - siblings.begin()) < index)
                --index;
            siblings.erase(it);
        }
    }
    index = std::min(index, m_sublayers.size());
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    setNeedsLayout();
}

// Layout ----------------------------------------------------------------------------------------

base::HookPoint<void(Layer&)>& Layer::setNeedsLayoutHook()
{
    // One hook serves all layers and is built on first use. Marking schedules nothing and does not
    // touch the superlayers; the work waits for layoutIfNeeded.
    static base::HookPoint<void(Layer&)> hook(
        "Layer.setNeedsLayout", [](Layer& layer) { layer.m_needsLayout = true; });
    return hook;
}

base::HookPoint<void(Layer&)>& Layer::layoutIfNeededHook()
{
    static base::HookPoint<void(Layer&)> hook("Layer.layoutIfNeeded", [](Layer& layer) {
        // Holds the layer through the pass, as a layout handler could drop its last other owner.
        auto keep = layer.weak_from_this().lock();
        // The mark is cleared before laying out, so a setNeedsLayout made during layout is kept
        // for the next pass.
        if (std::exchange(layer.m_needsLayout, false))
            layer.layoutSublayers();
        // A copy: laying out may add or remove sublayers.
        auto sublayers = layer.m_sublayers;
        // Goes down whether or not this layer was marked, since marks do not travel up and a
        // marked layer may sit below an unmarked one.
        for (const auto& sublayer : sublayers)
            sublayer->layoutIfNeeded();
        if (auto mask = layer.m_mask)
            mask->layoutIfNeeded();
    });
    return hook;
}

base::HookPoint<void(Layer&)>& Layer::layoutSublayersHook()
{
    static base::HookPoint<void(Layer&)> hook("Layer.layoutSublayers", [](Layer& layer) {
        if (layer.m_layoutHandler) {
            auto handler = layer.m_layoutHandler;
            handler(layer);
        } else {
            layer.layoutSublayersOfLayer();
        }
    });
    return hook;
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    // The superlayer's list may hold the last reference; without this one the erase could destroy
    // the layer before m_superlayer is cleared.
    auto self = shared_from_this();
    std::erase(parent->m_sublayers, self);
    m_superlayer = nullptr;
}

bool Layer::setValueForKeyPath(std::string_view keyPath, const AnimationValue& value)
{
    // Through the typed setters where there is one, so blocks animate the change.
    if (keyPath == "bounds" && std::holds_alternative<Rect>(value))
        return setBounds(std::get<Rect>(value)), true;
    if (keyPath == "position" && std::holds_alternative<Point>(value))
        return setPosition(std::get<Point>(value)), true;
    // The setter also brings the value into range: an opacity of 2 is stored as 1.
    if (keyPath == "opacity" && std::holds_alternative<double>(value))
        return setOpacity(std::get<double>(value)), true;
    if (keyPath == "transform" && std::holds_alternative<Transform3D>(value))
        return setTransform(std::get<Transform3D>(value)), true;
    if (keyPath == "backgroundColor" && std::holds_alternative<Color>(value))
        return setBackgroundColor(std::get<Color>(value)), true;
    if (keyPath == "cornerRadius" && std::holds_alternative<double>(value))
        return setCornerRadius(std::get<double>(value)), true;
    // Other keys are tried on a copy, so a refused key or value leaves the model unchanged.
    LayerState changed = m_model;
    if (!changed.setValueForKeyPath(keyPath, value))
        return false;
    auto from = presentation().valueForKeyPath(keyPath);
    m_model = changed;
    if (auto* block = AnimationBlock::current())
        block->record(*this, keyPath, from);
    return true;
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, std::string key)
{
    if (!animation)
        return;
    // Works on a copy, so the caller may change or add the same animation again without disturbing
    // this one.
    auto copy = animation->clone();
    // A transition goes under its own fixed key; the one the caller gave is dropped.
    if (dynamic_cast<Transition*>(copy.get()))
        key = std::string(Transition::key);
    // From values come from what is shown now, the animation being replaced included.
    LayerState shown = presentation();
    if (!key.empty())
        removeAnimationForKey(key);
    // Fills in missing from and to values before the animation joins the list, using the shown
    // state captured before the removal above.
    copy->prepare(m_model, shown);
    copy->markAdded(base::RunLoop::main().now());
    m_animations.push_back({ std::move(key), copy });
    if (auto self = weak_from_this().lock())
        AnimationEngine::shared().layerDidAddAnimation(self);
}

std::shared_ptr<Animation> Layer::animationForKey(std::string_view key) const
{
    if (key.empty())
        return nullptr;
    for (const auto& entry : m_animations)
        if (entry.key == key)
            return entry.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_animations)
        if (!entry.key.empty())
            keys.push_back(entry.key);
    return keys;
}

void Layer::stopEntry(std::shared_ptr<Animation> animation, bool finished)
{
    if (finished) {
        animation->notifyStop(true);
        return;
    }
    // Removal reports on the next turn of the run loop, not inside the caller's change.
    base::RunLoop::main().post([animation = std::move(animation)] { animation->notifyStop(false); });
}

void Layer::removeAnimationForKey(std::string_view key)
{
    if (key.empty())
        return;
    auto it = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const Entry& e) { return e.key == key; });
    if (it == m_animations.end())
        return;
    auto animation = it->animation;
    m_animations.erase(it);
    if (!animation->hasStopped())
        stopEntry(std::move(animation), false);
}

void Layer::removeAllAnimations()
{
    auto entries = std::move(m_animations);
    m_animations.clear();
    for (auto& entry : entries)
        if (!entry.animation->hasStopped())
            stopEntry(std::move(entry.animation), false);
}

bool Layer::hasRunningAnimations() const
{
    return std::any_of(
        m_animations.begin(), m_animations.end(), [](const Entry& e) { return !e.animation->hasStopped(); });
}

bool Layer::blocksUserInteraction(double now) const
{
    return std::any_of(m_animations.begin(), m_animations.end(), [&](const Entry& e) {
        // The start time is not asked for, so a delay blocks too. The end time is, so blocking
        // ends on time even if the tick that stops the animation comes later.
        return e.animation->blocksUserInteraction() && !e.animation->hasStopped()
            && now < e.animation->endTime();
    });
}

void Layer::advanceAnimations(double now)
{
    // A copy, because start and stop callbacks may add or remove animations while the loop runs.
    auto entries = m_animations;
    for (auto& entry : entries) {
        auto& animation = entry.animation;
        if (animation->hasStopped())
            continue;
        // Start comes before the end check so that both are reported when ticks are far apart:
        // with start 1.0, end 1.3 and a tick at 1.5, the two follow in one call.
        if (!animation->hasStarted() && now >= animation->startTime())
            animation->notifyStart();
        if (now >= animation->endTime()) {
            // Removed before the stop callback, which then sees the layer without it. Matched by
            // the animation itself, since keys may be empty or taken over by a callback.
            if (animation->isRemovedOnCompletion())
                std::erase_if(m_animations, [&](const Entry& e) { return e.animation == animation; });
            stopEntry(animation, true);
        }
    }
}

} // namespace ui
