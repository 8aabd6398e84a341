/*
 * Ties a component to a Yoga node: style lengths are passed to Yoga's setters, Yoga's size and
 * baseline questions go back to the component, and computed results become frames. Yoga reaches
 * the component through the node's context, which holds the QNTLayout, which in turn holds the
 * component weakly. A node has either a measure function or children, so inserting and removing
 * layouts switches that function off and on. A layout pass first calculates the whole subtree,
 * then walks the components from the top down to hand out frames.
 */
#include "native/core/QNTLayout.h"

#include "native/core/QNTComponent.h"
#include "native/core/QNTRunOnMainThread.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <limits>

namespace {

YGConfigRef sharedConfig()
{
    // Built on the first call and then shared, so the screen scale is read once, before the first
    // node is made.
    static YGConfigRef config = [] {
        YGConfigRef made = YGConfigNew();
        YGConfigSetExperimentalFeatureEnabled(made, YGExperimentalFeatureWebFlexBasis, true);
        YGConfigSetPointScaleFactor(made, static_cast<float>(ui::Screen::main().scale()));
        return made;
    }();
    return config;
}

// Null when the node has no context or its component has expired; measure then answers 0 by 0 and
// baseline the full height.
QNTComponent* componentOf(YGNodeConstRef node)
{
    auto* layout = static_cast<QNTLayout*>(YGNodeGetContext(node));
    if (!layout)
        return nullptr;
    return layout->component().get();
}

YGSize measure(
    YGNodeConstRef node, float width, YGMeasureMode widthMode, float height, YGMeasureMode heightMode)
{
    QNTComponent* component = componentOf(node);
    if (!component)
        return { 0, 0 };
    constexpr double open = std::numeric_limits<double>::max();
    // An open dimension reaches the component as the largest double instead of Yoga's undefined
    // number, which is NaN and cannot be compared as a size.
    ui::Size constraint { widthMode == YGMeasureModeUndefined ? open : width,
        heightMode == YGMeasureModeUndefined ? open : height };
    ui::Size answer = component->sizeThatFits(constraint, widthMode, heightMode);
    // An exact limit replaces the answer, an at-most limit caps it, and an open dimension takes
    // the answer but never less than zero. At most 100 with an answer of 140 gives 100.
    auto pick = [](YGMeasureMode mode, double limit, double answered) {
        if (mode == YGMeasureModeExactly)
            return limit;
        if (mode == YGMeasureModeAtMost)
            return std::min(limit, answered);
        return std::max(answered, 0.0);
    };
    double resultWidth = pick(widthMode, constraint.width, answer.width);
    double resultHeight = pick(heightMode, constraint.height, answer.height);
    // Keeps the content's proportions by deriving one side from the other. With the width exactly
    // 100, the height open and an answer of 200 by 50, the height becomes 50 / 200 * 100 = 25. If
    // the height is exact, the width follows it instead; if both are exact, neither changes. The
    // tests against zero prevent a division by zero.
    if (component->intrinsicContentSizeEqualScale()) {
        if (widthMode != YGMeasureModeUndefined && heightMode != YGMeasureModeExactly && answer.width > 0)
            resultHeight = answer.height / answer.width * resultWidth;
        else if (heightMode != YGMeasureModeUndefined && widthMode != YGMeasureModeExactly
            && answer.height > 0)
            resultWidth = answer.width / answer.height * resultHeight;
    }
    return { static_cast<float>(resultWidth), static_cast<float>(resultHeight) };
}

float baseline(YGNodeConstRef node, float, float height)
{
    QNTComponent* component = componentOf(node);
    if (auto value = component ? component->baseline() : std::nullopt)
        return static_cast<float>(*value);
    // Without a baseline of its own, the component is aligned by its bottom edge.
    return height;
}

} // namespace

const QNTValue& QNTLayout::sticky(Sticky edge) const
{
    // Static because a reference to it is returned and must outlive the call.
    static const QNTValue none;
    return m_sticky ? (*m_sticky)[edge] : none;
}

void QNTLayout::setSticky(Sticky edge, const QNTValue& value)
{
    if (!m_sticky)
        m_sticky = std::make_unique<std::array<QNTValue, 4>>();
    (*m_sticky)[edge] = value;
}

QNTLayout::QNTLayout(const std::shared_ptr<QNTComponent>& component)
    : m_node(YGNodeNewWithConfig(sharedConfig()))
    , m_component(component)
{
    // The measure and baseline functions come back through this raw pointer, so the object must
    // keep its address for as long as the node lives.
    YGNodeSetContext(m_node, this);
    // Yoga's own default is 0; 1 is the CSS initial value and lets items shrink when space runs
    // out.
    YGNodeStyleSetFlexShrink(m_node, 1);
    YGNodeStyleSetAlignItems(m_node, YGAlignStretch);
    YGNodeStyleSetAlignContent(m_node, YGAlignStretch);
    // Allowed because a new node has no children; insertLayout takes the function away again.
    YGNodeSetMeasureFunc(m_node, measure);
    YGNodeSetBaselineFunc(m_node, baseline);
}

QNTLayout::~QNTLayout()
{
    // Frees the node after taking it out of its parent; children keep their own nodes.
    YGNodeFree(m_node);
}

namespace {

// A length of a size property; `automatic` null: auto changes nothing. `clearOnUndefined`: the
// undefined value takes the point form with Yoga's undefined number (which clears a limit).
void setLengthOf(YGNodeRef node, YGValue value, void (*points)(YGNodeRef, float),
    void (*percent)(YGNodeRef, float), void (*automatic)(YGNodeRef), bool clearOnUndefined)
{
    switch (value.unit) {
    case YGUnitPoint:
        points(node, value.value);
        break;
    case YGUnitPercent:
        percent(node, value.value);
        break;
    case YGUnitAuto:
        if (automatic)
            automatic(node);
        break;
    // A width of 50 points followed by undefined stays 50, while a minimum width of 50 is cleared.
    case YGUnitUndefined:
        if (clearOnUndefined)
            points(node, YGUndefined);
        break;
    default:
        break;
    }
}

// An edge length: undefined clears the edge; auto only where the property has an automatic form.
void setEdgeOf(YGNodeRef node, YGEdge edge, YGValue value, void (*points)(YGNodeRef, YGEdge, float),
    void (*percent)(YGNodeRef, YGEdge, float), void (*automatic)(YGNodeRef, YGEdge))
{
    switch (value.unit) {
    case YGUnitPoint:
        points(node, edge, value.value);
        break;
    case YGUnitPercent:
        percent(node, edge, value.value);
        break;
    case YGUnitAuto:
        if (automatic)
            automatic(node, edge);
        break;
    case YGUnitUndefined:
        points(node, edge, YGUndefined);
        break;
    default:
        break;
    }
}

} // namespace

namespace QNTLayoutLength {

void setFlexBasis(YGNodeRef node, YGValue value)
{
    setLengthOf(node, value, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent,
        YGNodeStyleSetFlexBasisAuto, false);
}

void setWidth(YGNodeRef node, YGValue value)
{
    setLengthOf(node, value, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto, false);
}

void setHeight(YGNodeRef node, YGValue value)
{
    setLengthOf(
        node, value, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto, false);
}

void setMinWidth(YGNodeRef node, YGValue value)
{
    // The null stands for the automatic setter, which Yoga does not have for limits.
    setLengthOf(node, value, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr, true);
}

void setMinHeight(YGNodeRef node, YGValue value)
{
    setLengthOf(node, value, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr, true);
}

void setMaxWidth(YGNodeRef node, YGValue value)
{
    setLengthOf(node, value, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr, true);
}

void setMaxHeight(YGNodeRef node, YGValue value)
{
    setLengthOf(node, value, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr, true);
}

// Auto takes the node's automatic position (no offset), so that an offset dropped from a style,
// which comes back as its initial "auto", leaves the edge free.
void setPosition(YGNodeRef node, YGEdge edge, YGValue value)
{
    setEdgeOf(
        node, edge, value, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent, YGNodeStyleSetPositionAuto);
}

void setMargin(YGNodeRef node, YGEdge edge, YGValue value)
{
    setEdgeOf(node, edge, value, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto);
}

void setPadding(YGNodeRef node, YGEdge edge, YGValue value)
{
    setEdgeOf(node, edge, value, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr);
}

} // namespace QNTLayoutLength

// Read from the last calculated layout, not from the style, so a calculation must have run first.
// The order is top, left, bottom, right.
ui::EdgeInsets QNTLayout::compoundBorderInsets() const
{
    return { YGNodeLayoutGetBorder(m_node, YGEdgeTop), YGNodeLayoutGetBorder(m_node, YGEdgeLeft),
        YGNodeLayoutGetBorder(m_node, YGEdgeBottom), YGNodeLayoutGetBorder(m_node, YGEdgeRight) };
}

ui::EdgeInsets QNTLayout::compoundInsets() const
{
    auto side = [this](YGEdge edge) {
        // A border of 1 and a padding of 10 give an inset of 11.
        return YGNodeLayoutGetBorder(m_node, edge) + YGNodeLayoutGetPadding(m_node, edge);
    };
    return { side(YGEdgeTop), side(YGEdgeLeft), side(YGEdgeBottom), side(YGEdgeRight) };
}

// Asks the component's list, not the node's children, so the two can differ while the tree is
// being changed. An expired component counts as a leaf.
bool QNTLayout::isLeaf() const
{
    auto owner = m_component.lock();
    return !owner || owner->subcomponents().empty();
}

// Yoga accepts a manual dirty mark only on a node with a measure function. The mark spreads to the
// ancestors, so the next calculation from the root measures this leaf again.
void QNTLayout::markDirty()
{
    // The measure function first: a container has none, and the leaf test asks the component.
    if (YGNodeHasMeasureFunc(m_node) && !isDirty() && isLeaf())
        YGNodeMarkDirty(m_node);
}

void QNTLayout::insertLayout(QNTLayout& child, size_t index)
{
    // Must come before the insertion: Yoga refuses children on a node that has a measure function.
    YGNodeSetMeasureFunc(m_node, nullptr);
    // Yoga also refuses a child that still has an owner, so a moved child is detached first.
    if (YGNodeGetOwner(child.m_node))
        YGNodeRemoveChild(YGNodeGetOwner(child.m_node), child.m_node);
    // Counted after the detaching, since the child may come from this same node: moving one of
    // three children to index 3 leaves two, and the index becomes 2.
    index = std::min(index, numberOfChildren());
    YGNodeInsertChild(m_node, child.m_node, index);
}

// The node measures itself again only when both the component's list and the node are empty, so
// the caller must have taken the child out of the component's list by then.
void QNTLayout::removeLayout(QNTLayout& child)
{
    YGNodeRemoveChild(m_node, child.m_node);
    if (isLeaf() && numberOfChildren() == 0)
        YGNodeSetMeasureFunc(m_node, measure);
}

void QNTLayout::removeAllLayouts()
{
    YGNodeRemoveAllChildren(m_node);
    if (isLeaf())
        YGNodeSetMeasureFunc(m_node, measure);
}

ui::Size QNTLayout::calculateLayoutWithSize(const ui::Size& size)
{
    // The node's own direction is passed as the owner's; if it is inherit, Yoga falls back to left
    // to right.
    YGNodeCalculateLayout(m_node, static_cast<float>(size.width), static_cast<float>(size.height),
        YGNodeStyleGetDirection(m_node));
    return { YGNodeLayoutGetWidth(m_node), YGNodeLayoutGetHeight(m_node) };
}

ui::Size QNTLayout::intrinsicSize()
{
    // Replaces the node's computed results with those of an open layout, so calculate again for
    // the real size before reading frames.
    return calculateLayoutWithSize({ YGUndefined, YGUndefined });
}

void QNTLayout::applyLayoutWithSize(const ui::Size& size, unsigned dimensionFlexibility)
{
    // With 320 by 480 and a flexibility of 2, the width stays 320 and the height is left to the
    // content.
    ui::Size target = size;
    if (dimensionFlexibility & 1)
        target.width = YGUndefined;
    if (dimensionFlexibility & 2)
        target.height = YGUndefined;
    calculateLayoutWithSize(target);
    auto owner = m_component.lock();
    if (!owner)
        return;
    // The calculation has already run on the calling thread; the captured shared pointer keeps the
    // component alive until its frames are written.
    QNTRunOnMainThread([owner] { applyFrames(*owner); });
}

ui::Rect QNTLayout::roundedFrame(float left, float top, float width, float height)
{
    // Rounds the edges and takes the size from their difference, so that neighbours still meet.
    // Left 10.3 and width 20.3 give x 10.5, a right edge of 30.5 (from 30.6) and a width of 20; a
    // sibling starting at 30.6 also lands on 30.5.
    float x = std::round(left * 2.0f) / 2.0f;
    float y = std::round(top * 2.0f) / 2.0f;
    float w = std::round((left + width) * 2.0f) / 2.0f - x;
    float h = std::round((top + height) * 2.0f) / 2.0f - y;
    return { x, y, w, h };
}

void QNTLayout::applyFrames(QNTComponent& component)
{
    YGNodeRef node = component.flexLayout().node();
    ui::Rect frame = roundedFrame(YGNodeLayoutGetLeft(node), YGNodeLayoutGetTop(node),
        YGNodeLayoutGetWidth(node), YGNodeLayoutGetHeight(node));
    bool changed = false;
    component._frameDidCalculated(frame, changed);
    // A snapshot: frame handlers may change the tree.
    auto children = component.subcomponents();
    for (const auto& child : children)
        applyFrames(*child);
    // Runs after the recursion, so the component sees its descendants' new frames.
    if (changed || component.alwaysLayoutSubviews())
        component.viewDidLayoutSubviews();
}
