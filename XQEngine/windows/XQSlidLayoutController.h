#pragma once

#include "XQEngine/windows/KIVWindowContainer.h"
#include "platform/base/Value.h"
#include "platform/ui/GestureRecognizer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class PanGestureRecognizer;
class TapGestureRecognizer;
class View;
}
class XQModuleMethodContext;

// Two pane windows (kind 3) stacked full size: the fixed pane below and the slid pane above. The
// user drags the slid pane sideways (or a page asks for it) to uncover the fixed pane on the left
// or on the right; while it moves the slid pane may shrink, the fixed pane grow and follow a share
// of the drag, and a mask over the fixed pane fade. Each slide, open and close is answered to the
// call that opened the layout, {"type": "left" | "right", "event": "slide" | "open" | "close"},
// never final. The layout has no page of its own. Main thread only.
//
// Description (openSlidLayout): "fixedPane" and "slidPane" (the pane windows' attributes, each
// with a non-empty "name"), "leftEdge" and "rightEdge" (default 60), "slidPaneStyle" {"leftEdge",
// "rightEdge", "leftScale", "rightScale"}, "fixedPaneStyle" {"leftEdge", "rightEdge" (default 0),
// "leftScale", "rightScale", "leftMask", "rightMask" (default true), "leftMaskBg", "leftBg",
// "rightMaskBg", "rightBg" (colour or path, default "rgba(0,0,0,0)")}, "type" ("left", "right",
// else both sides).
class XQSlidLayoutController : public KIVWindowContainer, public ui::GestureRecognizerDelegate {
public:
    // Where the slid pane goes: back over the fixed pane, or aside uncovering its left or right.
    enum class Direction : unsigned { Close = 0, Left = 1, Right = 2 };

    // The slid pane's geometry.
    struct SlidPane {
        int32_t leftEdge = 60; // points of the slid pane left on screen at the right, left side open
        int32_t rightEdge = 60; // the same at the left, right side open
        float leftScale = 1; // scale of the slid pane with the left side open
        float rightScale = 1;
        float currentTranslate = 0; // horizontal offset at rest; positive: left side open
        bool leftEnabled = true;
        bool rightEnabled = true;
    };
    // The fixed pane's geometry.
    struct FixedPane {
        int32_t leftEdge = 0; // shift to the left while the left side is closed
        int32_t rightEdge = 0; // shift to the right while the right side is closed
        float leftScale = 1; // scale while closed
        float rightScale = 1;
        bool leftMask = true;
        bool rightMask = true;
        float currentTranslate = 0; // horizontal offset at rest
    };

    static std::shared_ptr<XQSlidLayoutController> init();
    XQSlidLayoutController() = default;

    // No page of its own: the panes load theirs.
    void startLoadWithCompletion(XQWebView::LoadCompletion completion) override;

    // Builds and loads the panes from the description; nothing unless both "fixedPane" and
    // "slidPane" are dictionaries, no pane without a slid pane name.
    void openSlidLayout(const base::Value& params);
    // "left" or "right" opens that side when it is enabled (else nothing); anything else closes.
    void setSlidLayoutActiveSide(const base::Value& side);
    // Opening first reports the side's "slide"; then the fixed pane's start state and the move.
    void showSideBarControllerWithDirection(Direction direction);
    // Animates both panes and the mask to the rest state of the direction.
    void moveAnimationWithDirection(Direction direction);
    // The fixed pane's closed state for a side (Close: only the mask goes clear).
    void setFixedPaneDefaultStateBeforeShowSide(Direction direction);
    // Moves the layer's anchor point to (x, 0.5) without moving the view on screen.
    static void setAnchorX(ui::View& view, double x);

    // Gesture actions and the gate of the slid pane's drag.
    void panInMiddleView(ui::PanGestureRecognizer& pan);
    void tapOnMiddleView(ui::TapGestureRecognizer& tap);
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    // Answers {"type", "event"} (a key left out for none) to the opening call.
    void slidLayoutReportWithType(
        const std::optional<std::string>& type, const std::optional<std::string>& event);
    // The "slide" of the current opening, once.
    void reportAppearEvent(const std::string& type);

    // The fixed pane's window decides while a side shows, else the slid pane's.
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarStyle() const override;
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<ui::ViewController> childViewControllerForHomeIndicatorAutoHidden() const override;

    // Accessors.
    const std::shared_ptr<XQModuleMethodContext>& openMethodContext() const { return m_openMethodContext; }
    void setOpenMethodContext(std::shared_ptr<XQModuleMethodContext> context)
    {
        m_openMethodContext = std::move(context);
    }
    // Drags are ignored while locked; pages' calls still open and close.
    bool slidPaneLocked() const { return m_slidPaneLocked; }
    void setSlidPaneLocked(bool locked) { m_slidPaneLocked = locked; }
    const std::string& fixedPaneLeftMaskBg() const { return m_fixedPaneLeftMaskBg; }
    void setFixedPaneLeftMaskBg(std::string background) { m_fixedPaneLeftMaskBg = std::move(background); }
    const std::string& fixedPaneRightMaskBg() const { return m_fixedPaneRightMaskBg; }
    void setFixedPaneRightMaskBg(std::string background) { m_fixedPaneRightMaskBg = std::move(background); }
    const std::string& fixedPaneLeftBg() const { return m_fixedPaneLeftBg; }
    void setFixedPaneLeftBg(std::string background) { m_fixedPaneLeftBg = std::move(background); }
    const std::string& fixedPaneRightBg() const { return m_fixedPaneRightBg; }
    void setFixedPaneRightBg(std::string background) { m_fixedPaneRightBg = std::move(background); }
    const std::shared_ptr<XQWebViewController>& belowCtrl() const { return m_belowCtrl; }
    void setBelowCtrl(std::shared_ptr<XQWebViewController> controller)
    {
        m_belowCtrl = std::move(controller);
    }
    const std::shared_ptr<XQWebViewController>& aboveCtrl() const { return m_aboveCtrl; }
    void setAboveCtrl(std::shared_ptr<XQWebViewController> controller)
    {
        m_aboveCtrl = std::move(controller);
    }

    // State, for the layout's observers.
    const SlidPane& slidPane() const { return m_slidPane; }
    const FixedPane& fixedPane() const { return m_fixedPane; }
    bool sideBarShowing() const { return m_sideBarShowing; }
    bool appearEventReported() const { return m_appearEventReported; }
    const std::shared_ptr<ui::View>& slidPaneCoverView() const { return m_slidPaneCoverView; }
    const std::shared_ptr<ui::View>& fixedPaneCoverView() const { return m_fixedPaneCoverView; }
    const std::shared_ptr<ui::PanGestureRecognizer>& slidPanGesture() const { return m_slidPanGesture; }

    static constexpr int32_t defaultEdge = 60;
    static constexpr double animationDuration = 0.3;
    static constexpr const char* defaultMaskBackground = "rgba(0,0,0,0)";
    // Width of the shadows beside the slid pane's page.
    static constexpr double shadowWidth = 5;

private:
    // The side of the previous change of a drag.
    enum class PanSide : unsigned { None = 0, Right = 1, Left = 2 };

    std::shared_ptr<KIVWindowContainer> makePane(
        const base::Value& attributes, const std::optional<std::string>& baseUrl);
    void attachSlidPaneGestures(ui::View& paneView);
    void attachShadows(ui::View& page);
    std::string resolvedBackground(
        const base::Value& style, std::string_view key, const std::optional<std::string>& baseUrl) const;
    // The view width in whole points.
    double layoutWidth() const;
    std::shared_ptr<ui::View> slidView() const;
    std::shared_ptr<ui::View> fixedView() const;
    static float horizontalTranslation(const ui::View* view);
    void takeCurrentTranslations();
    void applySideStartState(Direction side);
    void panChanged(double t);
    void panReleased();
    // Where a drag may not take the slid pane (a view that refuses, or recognisers of its own).
    bool hitViewRefusesPan(ui::PanGestureRecognizer& pan) const;

    std::shared_ptr<ui::View> m_slidPaneCoverView;
    std::shared_ptr<ui::View> m_fixedPaneCoverView;
    PanSide m_preDirection = PanSide::None;
    std::shared_ptr<ui::PanGestureRecognizer> m_slidPanGesture;
    bool m_sideBarShowing = false;
    bool m_appearEventReported = false;
    SlidPane m_slidPane;
    FixedPane m_fixedPane;
    bool m_slidPaneLocked = false;
    std::shared_ptr<XQModuleMethodContext> m_openMethodContext;
    std::string m_fixedPaneLeftMaskBg;
    std::string m_fixedPaneRightMaskBg;
    std::string m_fixedPaneLeftBg;
    std::string m_fixedPaneRightBg;
    std::shared_ptr<XQWebViewController> m_belowCtrl;
    std::shared_ptr<XQWebViewController> m_aboveCtrl;
};
