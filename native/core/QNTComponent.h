#pragma once

#include "native/core/QNTBaseComponent.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTLayout.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTStyleCascade.h"
#include "native/core/css/QNTTransitionInfo.h"
#include "platform/ui/AnimationValue.h"
#include "platform/ui/Geometry.h"

#include <yoga/Yoga.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNTMethodContext;
class QNTStyleSheet;
class QNTTouchHandler;
class XQPageWindow;
namespace ui {
class BasicAnimation;
class Layer;
class View;
}

// Where a template instance stands in the list of its host.
struct QNTIndexPath {
    long section = 0;
    long row = 0;
};

// The base class of every view component of a native page: a toolkit view made on first use, a
// flexbox node, a tree of child components, the style of the component's cascade levels, the
// layout pass (coalesced to one pass per display frame at the root of a subtree), attribute reads
// and writes from the page script and the listened events. Subclasses override the hooks below, in
// the order the engine calls them. Main thread.
class QNTComponent : public QNTBaseComponent, public QNTDisplayLinkClient {
public:
    using LayoutHandler = std::function<void(QNTComponent& component, bool activelyLaidOut)>;

    QNTComponent();
    ~QNTComponent() override;

    void initWithRef(const std::string& ref, const std::string& type, base::Value attributes,
        const std::shared_ptr<QNTPageContext>& pageContext) override;
    // The kinds that may be loaded without a view (canDeferView: the plain view itself, whose
    // set-up takes no attributes and whose first-attribute replay reads them compact).
    bool keepsCompactAttributes() const override { return canDeferView(); }

    std::shared_ptr<QNTComponent> sharedComponent();
    QNTComponent* asComponent() override { return this; }

    // View ----------------------------------------------------------------------------------------
    // Made on the first call: loadView (a QNTView by default), the back pointer, loadContentView,
    // then the view-did-load sequence (viewDidLoad, "$bind." attributes, styles, events, "hidden",
    // the attributes, the children's views).
    // A plain "view" component whose view nothing needs yet (no style that draws, no touch
    // listener or active style, not hidden, no child with a view, no method asking for it) is
    // loaded without one: it lays out as before, and its view is made, framed and placed among
    // its parent's the first time something needs it.
    const std::shared_ptr<ui::View>& view();
    // Whether the toolkit view exists.
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    // Whether the view-did-load sequence has run (styles, events and attributes in effect).
    bool isLoaded() const { return m_loaded; }
    // Runs the view-did-load sequence if it has not run, making the view only when needed.
    void _loadIfNeeded();
    // A touch listener of a plain view component among plain ones is wired when the component
    // first has a view: a hit test at `point` (in this component's view) makes the views of the
    // listening components without one that lie under it, so that they take the touch.
    void _loadTouchTargetsAt(const ui::Point& point);
    bool hasPendingTouchHandler() const { return m_touchPending; }
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<ui::View> view) { m_contentView = std::move(view); }
    std::shared_ptr<ui::View> moduleView() const { return m_rare ? m_rare->moduleView.lock() : nullptr; }

    // Hooks. loadView sets the view with setView.
    virtual void loadView();
    void setView(std::shared_ptr<ui::View> view) { m_view = std::move(view); }
    virtual void loadContentView() { }
    virtual void viewDidLoad() { }
    // After each style application, with the style just applied.
    virtual void setStyle(const QNTStyleDictionary& /*style*/) { }
    virtual void _addSubview(const std::shared_ptr<ui::View>& view);
    virtual void viewDidLayoutSubviews();
    virtual ui::Size intrinsicContentSize() const { return m_intrinsicContentSize; }
    virtual ui::Size sizeThatFits(const ui::Size& size) const;
    virtual ui::Size sizeThatFits(
        const ui::Size& size, YGMeasureMode widthMode, YGMeasureMode heightMode) const;
    // The first baseline for the layout (text components answer theirs); none: the height.
    virtual std::optional<double> baseline() const { return std::nullopt; }
    virtual std::shared_ptr<ui::View> _eventTargetView() { return view(); }
    virtual bool _stopPropagation() const;
    virtual bool _stopLongPressPropagation() const { return m_listenLongPress; }
    virtual void _onLongPress() { }

    // Tree -----------------------------------------------------------------------------------------
    std::shared_ptr<QNTComponent> supercomponent() const { return m_supercomponent.lock(); }
    // The parent reference only: the component enters neither the parent's children nor its
    // layout (hosted children such as refresh headers).
    void setSupercomponent(const std::shared_ptr<QNTComponent>& parent) { m_supercomponent = parent; }
    const std::vector<std::shared_ptr<QNTComponent>>& subcomponents() const { return m_subcomponents; }
    // Why `child` may not become a child of this component: it is this component or one of its
    // ancestors (the tree would close on itself), or the tree would nest deeper than
    // base::limits::maxTreeDepth (layout, drawing and teardown walk it recursively). Nothing when
    // it may.
    std::optional<std::string> refusalToAdopt(const QNTComponent& child) const;
    // An index out of range (or negative) appends; the child's view goes on top of its siblings.
    // A child refusalToAdopt refuses is not added.
    virtual void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index);
    virtual void _removeSubcomponent(const std::shared_ptr<QNTComponent>& child);
    void _removeFromParent();
    void _destroy() override;
    void _addModuleView(const std::shared_ptr<ui::View>& view);
    // Children in hit-test order (sticky last, then by z-index, document order kept among
    // equals); none when no child is sticky or has a z-index.
    std::optional<std::vector<std::shared_ptr<QNTComponent>>> _zIndexSortedSubcomponents() const;

    // Layout ---------------------------------------------------------------------------------------
    QNTLayout& flexLayout();
    void configureLayoutWithBlock(const std::function<void(QNTLayout&)>& block);
    void applyLayoutWithSize(const ui::Size& size, unsigned dimensionFlexibility);
    void _forceLayout(const ui::Size& size);
    bool needsLayout() const;
    void setNeedsLayout();
    void _frameDidCalculated(const ui::Rect& frame, bool& changed);
    const ui::Rect& calculatedFrame() const { return m_calculatedFrame; }
    bool frameDidCalculate() const { return m_frameDidCalculated; }
    bool widthChanged() const { return m_widthChanged; }
    bool heightChanged() const { return m_heightChanged; }
    void setIntrinsicContentSize(const ui::Size& size) { m_intrinsicContentSize = size; }
    bool intrinsicContentSizeEqualScale() const { return m_intrinsicContentSizeEqualScale; }
    void setIntrinsicContentSizeEqualScale(bool value) { m_intrinsicContentSizeEqualScale = value; }
    bool alwaysLayoutSubviews() const { return m_alwaysLayoutSubviews; }
    void setAlwaysLayoutSubviews(bool value) { m_alwaysLayoutSubviews = value; }
    bool isIndependentLayout() const { return m_isIndependentLayout; }
    void setIsIndependentLayout(bool value) { m_isIndependentLayout = value; }
    const LayoutHandler& layoutHandler() const;
    void setLayoutHandler(LayoutHandler handler) { rare().layoutHandler = std::move(handler); }
    double zIndex() const { return m_zIndex; }
    void setZIndex(double value) { m_zIndex = value; }
    bool isPositionSticky() const { return m_isPositionSticky; }
    void setIsPositionSticky(bool value) { m_isPositionSticky = value; }
    // Sticky children: a scroll component answers true and takes the children that become
    // sticky; list and grid components set `scrollComponent` on the components they host.
    virtual bool isScrollViewBaseComponent() const { return false; }
    virtual void addStickyComponent(const std::shared_ptr<QNTComponent>& /*component*/) { }
    std::shared_ptr<QNTComponent> scrollComponent() const { return m_scrollComponent.lock(); }
    void setScrollComponent(const std::shared_ptr<QNTComponent>& scroll) { m_scrollComponent = scroll; }
    // The first ancestor that is a scroll component, or the scroll component an ancestor names.
    std::shared_ptr<QNTComponent> _findScrollComponent() const;
    // Template components (cells, section headers, swiper items) answer true, and where their
    // instance stands now (their host's index path provider; none without one).
    virtual bool isTemplateComponent() const { return false; }
    virtual std::optional<QNTIndexPath> templateIndexPath() const { return std::nullopt; }
    // The index path of the first template component among this component and its ancestors.
    std::optional<QNTIndexPath> _findTempleteIndexPath() const;
    // The view's bounds inset by padding and border; the insets.
    ui::Rect contentFrame() const;
    ui::EdgeInsets contentInset() const;
    ui::Rect paddingFrame() const;
    ui::EdgeInsets paddingInset() const;
    bool _widthIsDeterminate();
    bool _heightIsDeterminate();
    double _determinateWidthValue(double parentLength);
    double _determinateHeightValue(double parentLength);
    void _updateWidth(const std::string& length);
    void _updateHeight(const std::string& length);
    void _updatePadding(const ui::EdgeInsets& padding);

    // QNTDisplayLinkClient: the dirty re-layout of a registered root.
    void handleDisplayLink() override;
    bool suspend() const override { return m_suspend; }
    void setSuspend(bool value) override { m_suspend = value; }

    // Styles ---------------------------------------------------------------------------------------
    // The component's cascade levels (built-in sheet, type, class, id, inline) and its control
    // state; made on first use with the component's tag.
    QNTStyleCascade& styleCascade();
    const QNTStyleDictionary& typeStyle() { return styleCascade().typeStyle(); }
    const QNTStyleDictionary& classStyle() { return styleCascade().classStyle(); }
    const QNTStyleDictionary& idStyle() { return styleCascade().idStyle(); }
    const QNTStyleDictionary& inlineStyle() { return styleCascade().inlineStyle(); }
    const std::vector<std::string>& classList() { return styleCascade().classList(); }
    // The built-in sheet's rule for the tag (kinds with a rule of their own keep it in a member,
    // made again on each call).
    virtual const QNTStyleDictionary& defaultStyle() const;
    // The full cascade: built-in, type, class, id, inline.
    QNTStyleDictionary _allStyles();
    // Applies a style: only its keys are touched (a dropped property comes as an explicit reset).
    void _setStyle(QNTStyleDictionary style);
    // The first styling (view load): the levels are read and the cascade applied.
    void _applyStyle();
    // A style element whose rules arrived after the component was styled: its rules for the
    // component in its current state are applied (only the keys they set; no level changes).
    void _applyStyle(const QNTStyleSheet& sheet);
    // The control state (QNTStyleCascade::State): the pseudo-class rules of the state, or back to
    // normal the normal values of what the last state set.
    unsigned _state() { return styleCascade().state(); }
    void _setState(unsigned state);
    // The transform origin and transform of a style onto the layer (nothing before the first
    // layout pass gives the component a frame).
    void _applyTransform(const QNTStyleDictionary& style);
    // The transitions of the computed style: changes of the layer's animatable values (opacity,
    // bounds, position, anchor point, background colour, transform) made once the component has
    // a frame play as layer animations.
    const std::vector<QNTTransitionInfo>& transitionInfos() const;
    // The implicit action of a change of a layer's animatable value (the view's layer and the
    // background layer): each transition that animates the key plays from the value shown
    // before to the new one.
    void runActionForKey(
        ui::Layer& layer, std::string_view keyPath, const std::optional<ui::AnimationValue>& from);
    // The animation the first transition that animates a layer key ("contents" for the drawn
    // background) plays for a change now; none before the component has a usable frame.
    std::shared_ptr<ui::BasicAnimation> transitionAnimationForKey(std::string_view key) const;

    // Attributes and methods ------------------------------------------------------------------------
    void _setAttribute(const base::Value& changed) override;
    void _setGlobalAttribute(const base::Value& attributes);
    void _setHidden(bool hidden);
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;
    const std::optional<std::string>& templateJsString() const;
    // The view-did-load replay of the attributes: setAttribute once with all of them (nothing
    // when there are none). A kind that takes its first attributes otherwise skips it.
    virtual void _setInitializedAttribute();
    // The window that shows the page (the page container's window); none outside a window.
    std::shared_ptr<XQPageWindow> viewController() const;
    // The snapshot of the attributes taken when the view loaded (empty before).
    const base::Value& defaultAttributes() const;
    // A value the user changed (an input's "value", a switch's "checked"): stored in the attributes
    // without the hooks, while the snapshot keeps what it had.
    void _storeUserAttribute(const std::string& name, base::Value value);
    // The page set the attribute again: reads through the snapshot no longer find it.
    void _removeDefaultAttribute(const std::string& name);

    // Events ---------------------------------------------------------------------------------------
    void _addEvent(const std::string& name) override;
    void _removeEvent(const std::string& name) override;
    void _addEvents(const std::vector<std::string>& names);
    void _addDefaultEvent(const std::string& name);
    // With an active style (":active" rules or the default sheet's), the touch handler goes on
    // even without listeners, so that the active state shows.
    void _addHoverStyleEvent();
    // The touch handler, made on first use (attached when a touch event or an active style
    // needs it).
    const std::shared_ptr<QNTTouchHandler>& touchHandler();
    const std::shared_ptr<QNTTouchHandler>& touchGesture() const { return m_touchGesture; }
    bool listensToTouch(std::string_view lowerCaseName) const;
    // The base description, with "index" (the row of the template instance) inside a template.
    base::Value _getEventTargetInfo() const override;

private:
    QNTStyleManager* styleManager() const;
    void runViewDidLoad();
    // Whether the kind may be loaded without a view (the plain view component, not a subclass).
    bool canDeferView() const;
    // The toolkit view of a component loaded without one: framed, its children's views placed,
    // and itself placed in its parent's view (made for it when needed).
    void viewMadeAfterLoad();
    // A loaded child's view into this view, below the views of the siblings after it.
    void placeChildView(const std::shared_ptr<QNTComponent>& child);
    static constexpr size_t npos = static_cast<size_t>(-1);
    // Where the child stands among the subcomponents (npos: not there), through its hint.
    size_t childIndex(const QNTComponent& child) const;
    // Whether a touch listener may wait for the view: this and every ancestor plain view
    // components (or the root, in a view of its own kind), so that a hit test reaches it.
    bool canDeferTouchHandler() const;
    // Whether a hit test on this component's view reaches its children without views.
    bool testsChildrenForTouches() const;
    // The views of the waiting touch listeners of this subtree (moved where no test reaches them).
    void makePendingTouchViews();
    // Both halves of _setStyle, the layout half already compiled from the style.
    void _setStyle(const QNTStyleDictionary& style, const QNTLayoutStyle::Compiled& layout);
    void applyLayoutStyle(const QNTStyleDictionary& style, const QNTLayoutStyle::Compiled& layout);
    void applyViewStyle(const QNTStyleDictionary& style);
    // Whether applyViewStyle would read anything of the style.
    static bool reachesView(const QNTStyleDictionary& style);
    void applyDrawingStyle(const QNTStyleDictionary& style);
    void reapplyTransformAfterFrameChange(const ui::Rect& frame);
    void installLayerActions();
    void takeTemplateBindings();
    bool setTouchFlag(std::string_view lowerCaseName, bool value);
    void syncTouchFlags();
    ui::Rect insetBounds(const ui::EdgeInsets& inset) const;

    // What few components have, made on first use: a page of a thousand components carries no
    // room for it.
    struct Rare {
        std::weak_ptr<ui::View> moduleView;
        std::vector<QNTTransitionInfo> transitionInfos;
        // The snapshot of the attributes at view load, once copied.
        base::Value defaultAttributes;
        std::optional<std::string> templateJsString;
        LayoutHandler layoutHandler;
    };
    Rare& rare();
    std::unique_ptr<Rare> m_rare;

    std::shared_ptr<ui::View> m_view;
    std::shared_ptr<ui::View> m_contentView;
    std::weak_ptr<QNTComponent> m_supercomponent;
    std::weak_ptr<QNTComponent> m_scrollComponent;
    std::vector<std::shared_ptr<QNTComponent>> m_subcomponents;
    // Both made on first use, inside the component.
    std::optional<QNTLayout> m_flexLayout;
    std::optional<QNTStyleCascade> m_styleCascade;

    ui::Rect m_calculatedFrame;
    ui::Size m_intrinsicContentSize;
    double m_zIndex { 0 };
    ui::Size m_layoutSize;
    std::shared_ptr<QNTTouchHandler> m_touchGesture;
    unsigned m_flexibility { 0 };
    // Where this component last stood among its parent's subcomponents (checked before use).
    mutable uint32_t m_indexInParent { 0 };

    // The flags last, side by side (a page holds a component of these per element).
    bool m_loaded { false };
    // canDeferView's answer, once asked.
    enum class Deferrable : unsigned char { Unknown, Yes, No };
    mutable Deferrable m_deferrable { Deferrable::Unknown };
    bool m_subcomponentsReady { false };
    bool m_hasTransformStyle { false };
    bool m_suppressLayerActions { false };
    // Until an attribute changes after the view load the attributes themselves are their
    // snapshot at the load (Rare::defaultAttributes, copied only then).
    enum class Snapshot : unsigned char { None, Attributes, Copied };
    Snapshot m_defaultAttributesSnapshot { Snapshot::None };
    bool m_isPositionSticky { false };
    bool m_intrinsicContentSizeEqualScale { false };
    bool m_alwaysLayoutSubviews { false };
    bool m_isIndependentLayout { false };
    bool m_suspend { false };
    bool m_widthChanged { false };
    bool m_heightChanged { false };
    bool m_frameDidCalculated { false };
    bool m_haveRegisterDisplayClient { false };
    bool m_isLayoutActively { false };
    bool m_forceLayout { false };
    // Touch flags set, the handler to attach once the view is made.
    bool m_touchPending { false };
    bool m_listenClick { false };
    bool m_listenLongPress { false };
    bool m_listenTouchStart { false };
    bool m_listenTouchMove { false };
    bool m_listenTouchEnd { false };
    bool m_listenTouchCancel { false };
};
