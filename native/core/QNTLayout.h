#pragma once

#include "native/core/css/QNTValue.h"
#include "platform/ui/Geometry.h"

#include <yoga/Yoga.h>

#include <array>
#include <memory>

class QNTComponent;

// How a length reaches a Yoga node, by property: the one path of the component's setters
// (QNTLayout) and of the layout pass of its style (QNTLayoutStyle).
// - flex basis, width, height: point, percent, auto; undefined changes nothing;
// - minimum and maximum sizes: point, percent; undefined clears the limit; auto changes nothing;
// - positions: point, percent, auto (no offset); undefined clears the edge;
// - margins: point, percent, auto (the automatic margin); undefined clears the edge;
// - paddings: point, percent; undefined clears the edge; auto changes nothing.
namespace QNTLayoutLength {
void setFlexBasis(YGNodeRef node, YGValue value);
void setWidth(YGNodeRef node, YGValue value);
void setHeight(YGNodeRef node, YGValue value);
void setMinWidth(YGNodeRef node, YGValue value);
void setMinHeight(YGNodeRef node, YGValue value);
void setMaxWidth(YGNodeRef node, YGValue value);
void setMaxHeight(YGNodeRef node, YGValue value);
void setPosition(YGNodeRef node, YGEdge edge, YGValue value);
void setMargin(YGNodeRef node, YGEdge edge, YGValue value);
void setPadding(YGNodeRef node, YGEdge edge, YGValue value);
} // namespace QNTLayoutLength

// The flexbox node of one component (a Yoga node, owned). Its style is set by the component's
// style; Yoga's measure and baseline questions are answered by the component; a layout computed
// for a size is written back to the components of the subtree as frames rounded to half points.
// All nodes share one configuration (web flex basis, the screen's point scale). Main thread.
class QNTLayout {
public:
    explicit QNTLayout(const std::shared_ptr<QNTComponent>& component);
    ~QNTLayout();
    QNTLayout(const QNTLayout&) = delete;
    QNTLayout& operator=(const QNTLayout&) = delete;

    YGNodeRef node() const { return m_node; }
    std::shared_ptr<QNTComponent> component() const { return m_component.lock(); }

    bool isIncludedInLayout() const { return m_isIncludedInLayout; }
    void setIsIncludedInLayout(bool value) { m_isIncludedInLayout = value; }
    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool value) { m_isEnabled = value; }
    // The offsets of a sticky component, kept for its scroll container (not on the node).
    // The sticky offsets (undefined until set: few components are sticky, so the four are kept
    // apart, made with the first one set).
    const QNTValue& stickyLeft() const { return sticky(StickyLeft); }
    void setStickyLeft(const QNTValue& value) { setSticky(StickyLeft, value); }
    const QNTValue& stickyTop() const { return sticky(StickyTop); }
    void setStickyTop(const QNTValue& value) { setSticky(StickyTop, value); }
    const QNTValue& stickyRight() const { return sticky(StickyRight); }
    void setStickyRight(const QNTValue& value) { setSticky(StickyRight, value); }
    const QNTValue& stickyBottom() const { return sticky(StickyBottom); }
    void setStickyBottom(const QNTValue& value) { setSticky(StickyBottom, value); }

    // Style.
    YGDirection direction() const { return YGNodeStyleGetDirection(m_node); }
    void setDirection(YGDirection value) { YGNodeStyleSetDirection(m_node, value); }
    YGFlexDirection flexDirection() const { return YGNodeStyleGetFlexDirection(m_node); }
    void setFlexDirection(YGFlexDirection value) { YGNodeStyleSetFlexDirection(m_node, value); }
    YGJustify justifyContent() const { return YGNodeStyleGetJustifyContent(m_node); }
    void setJustifyContent(YGJustify value) { YGNodeStyleSetJustifyContent(m_node, value); }
    YGAlign alignContent() const { return YGNodeStyleGetAlignContent(m_node); }
    void setAlignContent(YGAlign value) { YGNodeStyleSetAlignContent(m_node, value); }
    YGAlign alignItems() const { return YGNodeStyleGetAlignItems(m_node); }
    void setAlignItems(YGAlign value) { YGNodeStyleSetAlignItems(m_node, value); }
    YGAlign alignSelf() const { return YGNodeStyleGetAlignSelf(m_node); }
    void setAlignSelf(YGAlign value) { YGNodeStyleSetAlignSelf(m_node, value); }
    YGPositionType position() const { return YGNodeStyleGetPositionType(m_node); }
    void setPosition(YGPositionType value) { YGNodeStyleSetPositionType(m_node, value); }
    YGWrap flexWrap() const { return YGNodeStyleGetFlexWrap(m_node); }
    void setFlexWrap(YGWrap value) { YGNodeStyleSetFlexWrap(m_node, value); }
    YGOverflow overflow() const { return YGNodeStyleGetOverflow(m_node); }
    void setOverflow(YGOverflow value) { YGNodeStyleSetOverflow(m_node, value); }
    YGDisplay display() const { return YGNodeStyleGetDisplay(m_node); }
    void setDisplay(YGDisplay value) { YGNodeStyleSetDisplay(m_node, value); }
    float flex() const { return YGNodeStyleGetFlex(m_node); }
    void setFlex(double value) { YGNodeStyleSetFlex(m_node, static_cast<float>(value)); }
    float flexGrow() const { return YGNodeStyleGetFlexGrow(m_node); }
    void setFlexGrow(double value) { YGNodeStyleSetFlexGrow(m_node, static_cast<float>(value)); }
    float flexShrink() const { return YGNodeStyleGetFlexShrink(m_node); }
    void setFlexShrink(double value) { YGNodeStyleSetFlexShrink(m_node, static_cast<float>(value)); }
    float aspectRatio() const { return YGNodeStyleGetAspectRatio(m_node); }
    void setAspectRatio(double value) { YGNodeStyleSetAspectRatio(m_node, static_cast<float>(value)); }

    // Lengths, as QNTLayoutLength sets them (an undefined width leaves it unchanged, an undefined
    // limit clears it ...).
    YGValue flexBasis() const { return YGNodeStyleGetFlexBasis(m_node); }
    void setFlexBasis(YGValue value) { QNTLayoutLength::setFlexBasis(m_node, value); }
    YGValue width() const { return YGNodeStyleGetWidth(m_node); }
    void setWidth(YGValue value) { QNTLayoutLength::setWidth(m_node, value); }
    YGValue height() const { return YGNodeStyleGetHeight(m_node); }
    void setHeight(YGValue value) { QNTLayoutLength::setHeight(m_node, value); }
    YGValue minWidth() const { return YGNodeStyleGetMinWidth(m_node); }
    void setMinWidth(YGValue value) { QNTLayoutLength::setMinWidth(m_node, value); }
    YGValue minHeight() const { return YGNodeStyleGetMinHeight(m_node); }
    void setMinHeight(YGValue value) { QNTLayoutLength::setMinHeight(m_node, value); }
    YGValue maxWidth() const { return YGNodeStyleGetMaxWidth(m_node); }
    void setMaxWidth(YGValue value) { QNTLayoutLength::setMaxWidth(m_node, value); }
    YGValue maxHeight() const { return YGNodeStyleGetMaxHeight(m_node); }
    void setMaxHeight(YGValue value) { QNTLayoutLength::setMaxHeight(m_node, value); }
    // Whether a compiled style was applied to it before (QNTComponent::applyLayoutStyle): the
    // first one is set without reading the node's values first.
    bool isStyled() const { return m_styled; }
    void setStyled() { m_styled = true; }
    // Edges (YGEdgeLeft ... YGEdgeAll).
    YGValue positionForEdge(YGEdge edge) const { return YGNodeStyleGetPosition(m_node, edge); }
    void setPosition(YGEdge edge, YGValue value) { QNTLayoutLength::setPosition(m_node, edge, value); }
    YGValue margin(YGEdge edge) const { return YGNodeStyleGetMargin(m_node, edge); }
    void setMargin(YGEdge edge, YGValue value) { QNTLayoutLength::setMargin(m_node, edge, value); }
    YGValue padding(YGEdge edge) const { return YGNodeStyleGetPadding(m_node, edge); }
    void setPadding(YGEdge edge, YGValue value) { QNTLayoutLength::setPadding(m_node, edge, value); }
    float borderWidth(YGEdge edge) const { return YGNodeStyleGetBorder(m_node, edge); }
    void setBorderWidth(YGEdge edge, double value)
    {
        YGNodeStyleSetBorder(m_node, edge, static_cast<float>(value));
    }

    // Computed results.
    YGDirection resolvedDirection() const { return YGNodeLayoutGetDirection(m_node); }
    double compoundMarginTop() const { return YGNodeLayoutGetMargin(m_node, YGEdgeTop); }
    double compoundMarginRight() const { return YGNodeLayoutGetMargin(m_node, YGEdgeRight); }
    double compoundMarginBottom() const { return YGNodeLayoutGetMargin(m_node, YGEdgeBottom); }
    double compoundMarginLeft() const { return YGNodeLayoutGetMargin(m_node, YGEdgeLeft); }
    ui::EdgeInsets compoundBorderInsets() const;
    ui::EdgeInsets compoundInsets() const;

    size_t numberOfChildren() const { return YGNodeGetChildCount(m_node); }
    bool isDirty() const { return YGNodeIsDirty(m_node); }
    bool isLeaf() const;
    bool hasMeasureFunction() const { return YGNodeHasMeasureFunc(m_node); }
    // Only a leaf that is not dirty yet.
    void markDirty();
    void insertLayout(QNTLayout& child, size_t index);
    void removeLayout(QNTLayout& child);
    // Every child at once (one by one, each removal shifts the children after it).
    void removeAllLayouts();

    // The layout for the size (NaN leaves a dimension open); answers the computed size.
    ui::Size calculateLayoutWithSize(const ui::Size& size);
    ui::Size intrinsicSize();
    void applyLayoutWithSize(const ui::Size& size) { applyLayoutWithSize(size, 0); }
    // Bit 0 leaves the width open, bit 1 the height; then frames from the component down.
    void applyLayoutWithSize(const ui::Size& size, unsigned dimensionFlexibility);

    // The frame rounding of the layout: half points, whatever the screen's scale.
    static ui::Rect roundedFrame(float left, float top, float width, float height);

private:
    static void applyFrames(QNTComponent& component);

    YGNodeRef m_node;
    std::weak_ptr<QNTComponent> m_component;
    bool m_isIncludedInLayout { true };
    bool m_isEnabled { false };
    bool m_styled { false };
    enum Sticky { StickyLeft, StickyTop, StickyRight, StickyBottom };
    const QNTValue& sticky(Sticky edge) const;
    void setSticky(Sticky edge, const QNTValue& value);
    std::unique_ptr<std::array<QNTValue, 4>> m_sticky;
};
