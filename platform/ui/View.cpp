/*
 * Implements the view tree: geometry and appearance go to the view's layer, while hierarchy,
 * layout marks, constraints, recognisers and safe-area insets are kept here. A size change first
 * resizes the subviews by their masks, then marks the view for layout and recomputes insets down
 * the tree. Marks are collected in one shared list and worked off by a pass on the main run loop,
 * or earlier by layoutIfNeeded(). Moving a view runs the "will" hooks while the old links stand
 * and the "did" hooks once the new ones do. Loops that call overridable hooks walk a copy of the
 * subview list, since a hook may change it.
 */
#include "platform/ui/View.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/AnimationBlock.h"
#include "platform/ui/ConstraintResolver.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

    // Views whose tree needs a layout pass; the pass runs on the next turn of the run loop.
    std::vector<std::weak_ptr<View>>& pendingLayout()
    {
        static std::vector<std::weak_ptr<View>> views;
        return views;
    }

    void runLayoutPass()
    {
        // The list is taken and emptied before any layout runs, so a view marked during the pass
        // goes into a fresh list with its own posted pass and does not disturb this loop.
        auto views = std::move(pendingLayout());
        pendingLayout().clear();
        std::vector<const View*> roots;
        for (const auto& entry : views) {
            auto view = entry.lock();
            if (!view)
                continue;
            // Layout starts at the root, so pending views of one tree share a single run: three
            // marked labels in one window lead to one layoutIfNeeded() on that window.
            const View* root = view->rootView();
            if (std::find(roots.begin(), roots.end(), root) != roots.end())
                continue;
            roots.push_back(root);
            const_cast<View*>(root)->layoutIfNeeded();
        }
    }

    // False when the view is not owned yet (nothing is posted).
    bool scheduleLayout(View& view)
    {
        auto self = view.shared();
        if (!self)
            return false;
        pendingLayout().push_back(self);
        // Each scheduled view posts a pass. The first to run empties the list, and the later ones
        // find nothing left to do.
        base::RunLoop::main().post(runLayoutPass);
        return true;
    }

    // Grows or shrinks the flexible parts of one axis by the superview's change, in proportion to
    // their sizes (equally when those add up to nothing).
    void resizeAxis(double& position, double& size, double oldSuper, double newSuper, bool flexibleStart,
        bool flexibleSize, bool flexibleEnd)
    {
        double delta = newSuper - oldSuper;
        int count = int(flexibleStart) + int(flexibleSize) + int(flexibleEnd);
        if (delta == 0 || count == 0)
            return;
        // With a superview going from 100 to 150, position 20, size 60 and both margins flexible,
        // the end margin is 20 and the total 40. The start gets 50 * 20 / 40 = 25, so the position
        // becomes 45 and the size stays 60.
        double start = position;
        double end = oldSuper - position - size;
        double total = (flexibleStart ? start : 0) + (flexibleSize ? size : 0) + (flexibleEnd ? end : 0);
        // A total of zero would divide by zero. A view that fills its superview with both margins
        // flexible has two zero parts, so a growth of 50 gives each of them 25.
        auto share = [&](double part) { return total != 0 ? delta * part / total : delta / count; };
        double startShare = flexibleStart ? share(start) : 0;
        double sizeShare = flexibleSize ? share(size) : 0;
        // The end margin's share is not applied anywhere: it is what remains of the new superview
        // size after position and size have taken theirs.
        position += startShare;
        size += sizeShare;
    }

    constexpr Color systemTint { 0, 122.0 / 255, 1, 1 };

} // namespace

View::View(const Rect& frame)
    : m_layer(Layer::create())
{
    m_layer->m_view = this;
    // Directly into the model: a view made inside an animation block does not fly in.
    Rect f = frame.standardized();
    // A frame of (10, 20, 100, 50) becomes bounds (0, 0, 100, 50) and position (60, 45).
    m_layer->m_model.bounds = { 0, 0, f.width(), f.height() };
    m_layer->m_model.position = f.center();
}

View::~View()
{
    // The layer is shared through layerRef() and may outlive the view, so its plain back pointer
    // has to be cleared here. The same holds for subviews owned elsewhere and for the safe-area
    // guide.
    m_layer->m_view = nullptr;
    for (auto& subview : m_subviews)
        subview->m_superview = nullptr;
    if (m_safeAreaGuide)
        m_safeAreaGuide->detach();
}

// Geometry.

Rect View::frame() const
{
    return m_layer->frame();
}

void View::setFrame(const Rect& frame)
{
    // The old size must be read before the layer changes: the autoresizing masks work from the
    // difference between old and new.
    Size oldSize = m_layer->bounds().size;
    m_layer->setFrame(frame);
    geometryDidChange(oldSize);
}

Rect View::bounds() const
{
    return m_layer->bounds();
}

void View::setBounds(const Rect& bounds)
{
    Size oldSize = m_layer->bounds().size;
    m_layer->setBounds(bounds);
    geometryDidChange(oldSize);
}

Point View::center() const
{
    return m_layer->position();
}

void View::setCenter(const Point& center)
{
    if (center == m_layer->position())
        return;
    // A move leaves the size alone, so no subview is resized and no layout is marked here. The
    // insets can still change, because another part of the view may now lie under an unsafe edge.
    m_layer->setPosition(center);
    updateSafeAreaInsets();
}

AffineTransform View::transform() const
{
    return m_layer->affineTransform();
}

void View::setTransform(const AffineTransform& transform)
{
    m_layer->setAffineTransform(transform);
    updateSafeAreaInsets();
}

// Works from bounds, position and anchor point and leaves the transform out, so resizing
// arithmetic is not affected by a rotation or scale. Position (60, 45), anchor (0.5, 0.5) and size
// 100 by 50 give the origin (10, 20).
Rect View::untransformedFrame() const
{
    const auto& model = m_layer->model();
    Size size = model.bounds.size;
    return { model.position.x - model.anchorPoint.x * size.width,
        model.position.y - model.anchorPoint.y * size.height, size.width, size.height };
}

void View::setUntransformedFrame(const Rect& frame)
{
    Point anchor = m_layer->anchorPoint();
    // The bounds origin is kept and only the size replaced, so a scrolled view keeps its offset.
    // The centre is then placed from the new size: a frame of (0, 0, 200, 100) with a middle
    // anchor gives (100, 50).
    Rect b = bounds();
    b.size = frame.size;
    setBounds(b);
    setCenter(
        { frame.origin.x + anchor.x * frame.size.width, frame.origin.y + anchor.y * frame.size.height });
}

void View::geometryDidChange(const Size& oldSize)
{
    Size newSize = m_layer->bounds().size;
    // A change of the bounds origin alone does not resize subviews or mark layout.
    bool resized = newSize != oldSize;
    if (resized) {
        resizeSubviewsWithOldSize(oldSize);
        setNeedsLayout();
    }
    // Subviews compute their insets from this view's bounds as well as its insets, so they are
    // asked again even when this view's own insets come out the same.
    updateSafeAreaInsets(true);
}

// Appearance.

double View::alpha() const
{
    return m_layer->opacity();
}

void View::setAlpha(double alpha)
{
    m_layer->setOpacity(alpha);
}

bool View::isHidden() const
{
    return m_layer->isHidden();
}

void View::setHidden(bool hidden)
{
    m_layer->setHidden(hidden);
}

std::optional<Color> View::backgroundColor() const
{
    return m_layer->backgroundColor();
}

void View::setBackgroundColor(std::optional<Color> color)
{
    m_layer->setBackgroundColor(std::move(color));
}

bool View::clipsToBounds() const
{
    return m_layer->masksToBounds();
}

void View::setClipsToBounds(bool clips)
{
    m_layer->setMasksToBounds(clips);
}

void View::setContentMode(ContentMode mode)
{
    if (m_contentMode == mode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

Color View::tintColor() const
{
    for (const View* view = this; view;) {
        if (view->m_tintColor)
            return *view->m_tintColor;
        // superview() answers null for a superview that no shared_ptr owns yet, so the search ends
        // there and falls back to the system tint.
        auto parent = view->superview();
        view = parent.get();
    }
    return systemTint;
}

void View::setTintColor(std::optional<Color> color)
{
    if (m_tintColor == color)
        return;
    m_tintColor = std::move(color);
    notifyTintColorDidChange();
}

void View::notifyTintColorDidChange()
{
    tintColorDidChange();
    // A subview with its own tint shields its whole subtree: nothing below it inherits the colour
    // that changed.
    for (auto& subview : std::vector(m_subviews))
        if (!subview->m_tintColor)
            subview->notifyTintColorDidChange();
}

InterfaceStyle View::effectiveInterfaceStyle() const
{
    for (const View* view = this; view;) {
        if (view->m_overrideStyle)
            return *view->m_overrideStyle;
        auto parent = view->superview();
        view = parent.get();
    }
    return currentInterfaceStyle();
}

void View::draw(cairo_t*, const Rect&)
{
}

// Hierarchy.

size_t View::subviewIndex(const View* view) const
{
    for (size_t i = 0; i < m_subviews.size(); ++i)
        if (m_subviews[i].get() == view)
            return i;
    return npos;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    attachSubview(view, npos);
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    attachSubview(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    size_t index = subviewIndex(sibling);
    // The test for npos is needed because npos + 1 wraps round to 0, which would put the view at
    // the back instead of appending it.
    attachSubview(view, index == npos ? npos : index + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    attachSubview(view, subviewIndex(sibling));
}

void View::attachSubview(const std::shared_ptr<View>& view, size_t index)
{
    // Refusing an ancestor of this view (or the view itself) keeps the tree free of cycles. The
    // upward walks and the recursive passes would not end in a cycle.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    // Through the plain link: a superview still in its constructor is not owned yet.
    auto keepOldSuperview = view->superview();
    View* oldSuperview = view->m_superview;
    if (oldSuperview == this) {
        // Only the order changes.
        size_t current = subviewIndex(view.get());
        m_subviews.erase(m_subviews.begin() + static_cast<std::ptrdiff_t>(current));
        // Erasing the view shifts everything behind it down by one. Moving A to index 2 in [A, B,
        // C] leaves [B, C] and index 1, giving [B, A, C], so A still lands just before C.
        if (index != npos && index > current)
            --index;
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
        return;
    }

    auto keep = view;
    // Windows and tint are read before any link changes, because both are found by walking up the
    // superviews. They are compared later to decide which notifications are due.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    Color oldTint = view->tintColor();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWillMoveToWindow(newWindow);
    if (oldSuperview) {
        oldSuperview->willRemoveSubview(view.get());
        // Must come before the superview link changes: the constraints to drop are found by
        // walking up from the view through its old ancestors.
        view->removeConstraintsLeavingWith(view.get());
        std::erase(oldSuperview->m_subviews, view);
        oldSuperview->setNeedsLayout();
    }
    // Clamped only now, after the hooks, which may have changed the list. This is also what turns
    // npos into an append.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    if (oldWindow != newWindow)
        view->notifyDidMoveToWindow();
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // A view with its own tint answers the same colour before and after, so it is not notified.
    // One that inherits is told only if the new tree gives another colour.
    if (view->tintColor() != oldTint)
        view->notifyTintColorDidChange();
    view->updateSafeAreaInsets(true);
    setNeedsLayout();
}

void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent)
        return;
    auto keepParent = superview();
    // The superview's list may hold the last reference to this view, and the steps after the erase
    // still use it. The parent is held for the same reason, as the hooks may release it.
    auto self = shared();
    Window* oldWindow = window();
    Color oldTint = tintColor();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWillMoveToWindow(nullptr);
    parent->willRemoveSubview(this);
    // Runs while m_superview is still set, since it walks the ancestors from there.
    removeConstraintsLeavingWith(this);
    std::erase(parent->m_subviews, self);
    m_superview = nullptr;
    // A first responder inside the removed subtree gives up that role. The test still works after
    // the unlinking because the links within the subtree are untouched.
    if (auto responder = Responder::currentFirstResponder()) {
        auto view = std::dynamic_pointer_cast<View>(responder);
        if (view && view->isDescendantOf(this))
            view->resignFirstResponder();
    }
    if (oldWindow)
        notifyDidMoveToWindow();
    didMoveToSuperview();
    if (tintColor() != oldTint)
        notifyTintColorDidChange();
    updateSafeAreaInsets(true);
    parent->setNeedsLayout();
}

// Searches only the ancestors of the removed view, so constraints installed inside the subtree
// stay active and travel with it. One installed above is dropped as soon as either of its items
// lies in the subtree, even if both do.
void View::removeConstraintsLeavingWith(const View* removed)
{
    // Constraints above the removed subtree that refer into it go with it.
    auto refersInto = [&](const LayoutItem& item) {
        if (auto v = item.view.lock())
            return v->isDescendantOf(removed);
        if (auto g = item.guide.lock())
            return g->owningView() && g->owningView()->isDescendantOf(removed);
        return false;
    };
    for (auto ancestor = removed->superview(); ancestor; ancestor = ancestor->superview()) {
        // A copy, because setActive(false) takes the constraint out of the list being walked.
        auto constraints = ancestor->m_constraints;
        for (const auto& constraint : constraints)
            if (refersInto(constraint->firstItem()) || refersInto(constraint->secondItem()))
                constraint->setActive(false);
    }
}

void View::bringSubviewToFront(const View* view)
{
    // Only the order in the list changes here, and with it drawing and hit-testing order. No
    // hierarchy hooks run and no layout is marked.
    size_t index = subviewIndex(view);
    if (index == npos)
        return;
    auto moved = m_subviews[index];
    m_subviews.erase(m_subviews.begin() + static_cast<std::ptrdiff_t>(index));
    m_subviews.push_back(std::move(moved));
}

void View::sendSubviewToBack(const View* view)
{
    size_t index = subviewIndex(view);
    if (index == npos)
        return;
    auto moved = m_subviews[index];
    m_subviews.erase(m_subviews.begin() + static_cast<std::ptrdiff_t>(index));
    m_subviews.insert(m_subviews.begin(), std::move(moved));
}

void View::exchangeSubview(size_t index1, size_t index2)
{
    if (index1 >= m_subviews.size() || index2 >= m_subviews.size())
        return;
    std::swap(m_subviews[index1], m_subviews[index2]);
}

bool View::isDescendantOf(const View* view) const
{
    if (!view)
        return false;
    for (const View* v = this; v;) {
        if (v == view)
            return true;
        // Follows the plain link rather than superview(), so the answer is also right below a view
        // that is still in its constructor.
        v = v->m_superview;
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(int64_t tag)
{
    // Tags start as 0, so a search for 0 finds the receiver itself unless it was given another
    // tag.
    if (m_tag == tag)
        return shared();
    for (const auto& subview : m_subviews)
        if (auto found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

const View* View::rootView() const
{
    const View* view = this;
    while (true) {
        auto parent = view->superview();
        if (!parent)
            return view;
        view = parent.get();
    }
}

Window* View::window() const
{
    return const_cast<View*>(rootView())->asWindow();
}

std::shared_ptr<Window> View::windowRef() const
{
    Window* w = window();
    return w ? w->sharedAs<Window>() : nullptr;
}

void View::willMoveToSuperview(View*)
{
}
void View::didMoveToSuperview()
{
}
void View::willMoveToWindow(Window*)
{
}
void View::didMoveToWindow()
{
}
void View::didAddSubview(View*)
{
}
void View::willRemoveSubview(View*)
{
}

void View::notifyWillMoveToWindow(Window* window)
{
    willMoveToWindow(window);
    for (auto& subview : std::vector(m_subviews))
        subview->notifyWillMoveToWindow(window);
}

void View::notifyDidMoveToWindow()
{
    didMoveToWindow();
    for (auto& subview : std::vector(m_subviews))
        subview->notifyDidMoveToWindow();
}

// Layout.

void View::setNeedsLayout()
{
    m_needsLayout = true;
    // The flag limits a view to one entry in the pending list until it is laid out. For a view not
    // owned yet it stays false, so a later call tries again.
    if (!m_layoutScheduled)
        m_layoutScheduled = scheduleLayout(*this);
}

void View::layoutIfNeeded()
{
    auto self = shared();
    View* top = this;
    // The loop goes on to the root and the last match wins, so layout starts at the highest marked
    // ancestor. That ancestor may resize this view, so laying out this one first could be wasted.
    // Siblings below that ancestor are laid out too.
    for (auto parent = superview(); parent; parent = parent->superview())
        if (parent->m_needsLayout)
            top = parent.get();
    auto keepTop = top->shared();
    top->layoutSubtreeIfNeeded();
}

void View::layoutSubtreeIfNeeded()
{
    if (m_needsLayout) {
        // Both flags are cleared before layoutSubviews(), so a setNeedsLayout() made during it is
        // not lost: it marks the view again and schedules another pass.
        m_needsLayout = false;
        m_layoutScheduled = false;
        layoutSubviews();
    }
    // Descends even when this view was not marked, since setNeedsLayout() does not mark ancestors
    // and a marked view may sit below unmarked ones. Superviews come first, so subviews see their
    // final sizes.
    for (auto& subview : std::vector(m_subviews))
        subview->layoutSubtreeIfNeeded();
}

void View::layoutSubviews()
{
    ConstraintResolver::layOutSubviews(*this);
}

Size View::sizeThatFits(const Size&) const
{
    return bounds().size;
}

void View::sizeToFit()
{
    // The origin of the untransformed frame is kept, so the view grows or shrinks to the right and
    // downwards while its centre moves.
    Rect frame = untransformedFrame();
    frame.size = sizeThatFits(frame.size);
    setUntransformedFrame(frame);
}

void View::resizeSubviewsWithOldSize(const Size& oldSize)
{
    if (!m_autoresizesSubviews || m_subviews.empty())
        return;
    Size newSize = bounds().size;
    for (auto& subview : std::vector(m_subviews))
        if (subview->m_translatesMask && subview->m_autoresizingMask != AutoresizingNone)
            subview->applyAutoresizingMask(oldSize, newSize);
}

void View::applyAutoresizingMask(const Size& oldSuperSize, const Size& newSuperSize)
{
    unsigned mask = m_autoresizingMask;
    Rect frame = untransformedFrame();
    // resizeAxis() changes the origin and size of the frame in place. The result is written once
    // for both axes, so the subview's own subviews are resized in a single step.
    resizeAxis(frame.origin.x, frame.size.width, oldSuperSize.width, newSuperSize.width,
        mask & FlexibleLeftMargin, mask & FlexibleWidth, mask & FlexibleRightMargin);
    resizeAxis(frame.origin.y, frame.size.height, oldSuperSize.height, newSuperSize.height,
        mask & FlexibleTopMargin, mask & FlexibleHeight, mask & FlexibleBottomMargin);
    setUntransformedFrame(frame);
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!constraint
        || std::find(m_constraints.begin(), m_constraints.end(), constraint) != m_constraints.end())
        return;
    m_constraints.push_back(constraint);
}

void View::removeConstraint(const LayoutConstraint* constraint)
{
    std::erase_if(m_constraints, [&](const auto& c) { return c.get() == constraint; });
}

// Hit testing and conversion.

std::shared_ptr<View> View::hitTest(const Point& point, const Event* event)
{
    // The receiver is tested before its subviews, so a hidden, nearly transparent, disabled or
    // missed view rules out its whole subtree.
    if (isHidden() || alpha() < 0.01 || !m_userInteractionEnabled || !pointInside(point, event))
        return nullptr;
    if (m_layer->hasAnimations() && m_layer->blocksUserInteraction(base::RunLoop::main().now()))
        return nullptr;
    // Later subviews are drawn over earlier ones of the same zPosition, so the list is searched
    // from its end.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        const auto& subview = *it;
        // The inverse of the subview's layer transform brings the point into the subview's
        // coordinates. It uses model values, so during an animation touches are tested against the
        // end position, not what is shown.
        Point local = subview->m_layer->model().toSuperlayer().inverted().apply(point);
        if (auto hit = subview->hitTest(local, event))
            return hit;
    }
    return shared();
}

bool View::pointInside(const Point& point, const Event*) const
{
    return bounds().contains(point);
}

AffineTransform View::transformToRoot() const
{
    AffineTransform t;
    // Concatenates from this view upwards and leaves out the root's own placement. With plain
    // offsets, a view at (10, 10) in a parent at (100, 50) below the root maps its point (0, 0) to
    // (110, 60).
    for (const View* view = this;;) {
        auto parent = view->superview();
        if (!parent)
            return t;
        t = t.concatenated(view->m_layer->model().toSuperlayer());
        view = parent.get();
    }
}

namespace {

    // From `from`'s coordinates to `to`'s (null: `from`'s root).
    AffineTransform conversion(const View& from, const View* to)
    {
        AffineTransform t = from.transformToRoot();
        if (!to)
            return t;
        const View* fromRoot = from.rootView();
        const View* toRoot = to->rootView();
        if (fromRoot != toRoot) {
            // Through the screen: the roots' frames are screen coordinates.
            t = t.concatenated(fromRoot->layer()->model().toSuperlayer())
                    .concatenated(toRoot->layer()->model().toSuperlayer().inverted());
        }
        // Goes up to the root and down again by the inverse. If the two views start at (110, 60)
        // and (100, 50) in root coordinates, the point (0, 0) of the first is (10, 10) in the
        // second.
        return t.concatenated(to->transformToRoot().inverted());
    }

} // namespace

Point View::convertPointToView(const Point& point, const View* view) const
{
    return conversion(*this, view).apply(point);
}

Point View::convertPointFromView(const Point& point, const View* view) const
{
    // A null view stands for the root here, so there is no view to start from and the way down
    // from the root is taken directly.
    if (!view)
        return transformToRoot().inverted().apply(point);
    return conversion(*view, this).apply(point);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    return conversion(*this, view).apply(rect);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    if (!view)
        return transformToRoot().inverted().apply(rect);
    return conversion(*view, this).apply(rect);
}

// Safe area.

EdgeInsets View::computeSafeAreaInsets() const
{
    auto parent = superview();
    if (!parent)
        return {};
    EdgeInsets outer = parent->m_safeAreaInsets;
    if (outer.isZero())
        return {};
    // The superview's safe rectangle is brought into this view's coordinates. With a superview of
    // 400 by 800 and a top inset of 44, a view at y = 20 sees the safe part begin at its own y =
    // 24, so its top inset is 24.
    Rect safe = parent->bounds().inset(outer);
    return insetsOutside(outer, m_layer->model().toSuperlayer().inverted().apply(safe), bounds());
}

EdgeInsets View::insetsOutside(const EdgeInsets& outer, const Rect& safe, const Rect& b)
{
    // The inner max keeps the upper limit from going below 0, as std::clamp needs ordered limits.
    // A view 30 high at the top of an area with an inset of 44 gets 30, its whole height.
    auto clampTo = [](double value, double limit) { return std::clamp(value, 0.0, std::max(0.0, limit)); };
    EdgeInsets insets;
    // An edge without an outer inset stays at 0. Otherwise a view sticking out 10 points past its
    // superview's left edge would get a left inset of 10 with nothing unsafe there.
    if (outer.top > 0)
        insets.top = clampTo(safe.minY() - b.minY(), b.height());
    if (outer.left > 0)
        insets.left = clampTo(safe.minX() - b.minX(), b.width());
    if (outer.bottom > 0)
        insets.bottom = clampTo(b.maxY() - safe.maxY(), b.height());
    if (outer.right > 0)
        insets.right = clampTo(b.maxX() - safe.maxX(), b.width());
    return insets;
}

void View::updateSafeAreaInsets(bool subviewsToo)
{
    EdgeInsets insets = computeSafeAreaInsets();
    insets.top += m_additionalSafeAreaInsets.top;
    insets.left += m_additionalSafeAreaInsets.left;
    insets.bottom += m_additionalSafeAreaInsets.bottom;
    insets.right += m_additionalSafeAreaInsets.right;
    bool changed = insets != m_safeAreaInsets;
    if (changed) {
        // Stored before the hook runs, so an override of safeAreaInsetsDidChange() reads the new
        // values.
        m_safeAreaInsets = insets;
        safeAreaInsetsDidChange();
        setNeedsLayout();
    }
    // Subviews read this view's insets and, when there are any, its bounds: with none, and none
    // before, they have nothing new to read.
    bool subviewsMayChange = changed || (subviewsToo && !m_safeAreaInsets.isZero());
    if (subviewsMayChange && !m_subviews.empty())
        for (auto& subview : std::vector(m_subviews))
            subview->updateSafeAreaInsets();
}

void View::setAdditionalSafeAreaInsets(const EdgeInsets& insets)
{
    if (m_additionalSafeAreaInsets == insets)
        return;
    m_additionalSafeAreaInsets = insets;
    updateSafeAreaInsets();
}

const std::shared_ptr<LayoutGuide>& View::safeAreaLayoutGuide()
{
    if (!m_safeAreaGuide) {
        // The guide's function receives the owner as an argument and captures nothing, so it does
        // not keep the view alive. For bounds of 400 by 800 with insets of 44 at the top and 34 at
        // the bottom it answers (0, 44, 400, 722).
        m_safeAreaGuide = LayoutGuide::create(*this, [](const View& owner) {
            Rect b = owner.bounds();
            EdgeInsets i = owner.safeAreaInsets();
            return Rect(i.left, i.top, b.width() - i.left - i.right, b.height() - i.top - i.bottom);
        });
        m_safeAreaGuide->setIdentifier("SafeAreaLayoutGuide");
    }
    return m_safeAreaGuide;
}

void View::setLayoutMargins(const EdgeInsets& margins)
{
    if (m_layoutMargins == margins)
        return;
    m_layoutMargins = margins;
    setNeedsLayout();
}

// Responders and recognisers.

std::shared_ptr<Responder> View::nextResponder() const
{
    // The controller comes before the superview, so an event going up the chain reaches the
    // controller of a view before it leaves that view. An expired controller is skipped.
    if (auto controller = m_owningController.lock())
        return controller;
    return superview();
}

base::HookPoint<void(GestureRecognizer&, View*)>& View::gestureRecognizerAttached()
{
    static base::HookPoint<void(GestureRecognizer&, View*)> hook("View.gestureRecognizerAttached");
    return hook;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer
        || std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end())
        return;
    m_recognizers.push_back(recognizer);
    gestureRecognizerAttached()(*recognizer, this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(
        m_recognizers.begin(), m_recognizers.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == m_recognizers.end())
        return;
    // The list may hold the last reference, so the recogniser is kept here until the hook has told
    // it that it has no view any more.
    auto removed = *it;
    m_recognizers.erase(it);
    gestureRecognizerAttached()(*removed, nullptr);
}

// Animations.

void View::animate(double duration, double delay, const AnimationOptions& options,
    const std::function<void()>& animations, std::function<void(bool)> completion)
{
    AnimationBlock::Parameters parameters;
    parameters.duration = duration;
    parameters.delay = delay;
    parameters.options = options;
    AnimationBlock::run(parameters, animations, std::move(completion));
}

void View::animate(
    double duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    animate(duration, 0, AnimationOptions {}, animations, std::move(completion));
}

void View::animate(double duration, double delay, double dampingRatio, double initialVelocity,
    const AnimationOptions& options, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    AnimationBlock::Parameters parameters;
    parameters.duration = duration;
    parameters.delay = delay;
    parameters.options = options;
    // Turns on spring timing; the damping ratio and velocity are set only in this overload, while
    // the others leave the spring parameters at their defaults.
    parameters.spring = true;
    parameters.dampingRatio = dampingRatio;
    parameters.initialVelocity = initialVelocity;
    AnimationBlock::run(parameters, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes)
{
    AnimationBlock::runWithoutAnimation(changes);
}

bool View::areAnimationsEnabled()
{
    return AnimationBlock::enabled();
}

void View::setAnimationsEnabled(bool enabled)
{
    AnimationBlock::setEnabled(enabled);
}

} // namespace ui
