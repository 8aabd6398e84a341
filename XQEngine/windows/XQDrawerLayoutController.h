#pragma once

#include "XQEngine/windows/KIVWindowContainer.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class PanGestureRecognizer;
class ScreenEdgePanGestureRecognizer;
class TapGestureRecognizer;
class View;
}

// A window whose own page is the main content, with a left and a right pane (each a window of its
// own, kind 3) pulled in over it. While a pane shows, the main page is dimmed; swipes from the
// screen edges open the panes, pans and taps on the dimmed area close them. Nothing is reported
// back to pages. Main thread only.
//
// Attributes read besides the window's own: "leftPane" and "rightPane" (the pane windows'
// attributes: "name", "edge" (the width of the main page left visible beside the open pane,
// default 60) and any window key), "slidToOpenPane", "slidToClosePane", "tapToClosePane"
// (all true by default).
class XQDrawerLayoutController : public KIVWindowContainer {
public:
    static std::shared_ptr<XQDrawerLayoutController> init();
    XQDrawerLayoutController() = default;

    // The window's own set-up (its main page), then the panes, the dimming view and the gestures.
    void viewDidLoad() override;

    // {"type": "left" | "right" (any letter case)}: shows that pane; another text shows nothing.
    // Without "type" the only pane shows (nothing when there are both or none).
    void openDrawerPane(const base::Value& params);
    // Hides the left pane when it shows, then the right pane when it shows. The argument is not
    // read.
    void closeDrawerPane(const base::Value& params = {});

    void showLeftPane();
    void showRightPane();
    void hideLeftPane();
    void hideRightPane();

    // Gesture actions.
    void handleTapGesture(ui::TapGestureRecognizer& tap);
    void handlePanGesture(ui::PanGestureRecognizer& pan);
    void handleLeftEdgeGesture(ui::ScreenEdgePanGestureRecognizer& pan);
    void handleRightEdgeGesture(ui::ScreenEdgePanGestureRecognizer& pan);

    int32_t leftEdge() const { return m_leftEdge; }
    int32_t rightEdge() const { return m_rightEdge; }
    const std::shared_ptr<KIVWindowContainer>& leftPane() const { return m_leftPane; }
    const std::shared_ptr<KIVWindowContainer>& rightPane() const { return m_rightPane; }
    // The dimming view over the main page; none when the layout has no pane.
    const std::shared_ptr<ui::View>& maskLayer() const { return m_maskLayer; }
    bool leftPaneVisible() const { return m_leftPaneVisible; }
    bool rightPaneVisible() const { return m_rightPaneVisible; }

    static constexpr int32_t defaultEdge = 60;
    static constexpr double animationDuration = 0.3;
    static constexpr double maskOpacity = 0.4;

private:
    enum class Side { Left, Right };

    std::shared_ptr<KIVWindowContainer> makePane(const base::Value& attributes, int32_t edge);
    void addEdgeGesture(Side side);
    void addMaskLayer();
    // The pane's width in whole points and its height.
    static ui::Size paneSize(const KIVWindowContainer& pane);
    // Where a pane rests while shown and while hidden.
    ui::Rect shownFrame(Side side, const ui::Size& size) const;
    ui::Rect hiddenFrame(Side side, const ui::Size& size) const;
    void showPane(Side side);
    void hidePane(Side side);
    // Puts the pane just outside the screen on top, the dimming view clear and in front.
    void preparePaneForShowing(Side side);
    // Animates a dragged pane back to where it shows.
    void settlePane(Side side, bool dimFully);
    // Animates the pane to where it shows (its drag undone) or hides, and the dimming view to
    // `maskAlpha` when given; `finish` runs when the animation was not interrupted.
    using PaneFinish = std::function<void(XQDrawerLayoutController&, ui::View& paneView)>;
    void movePane(Side side, bool toShown, std::optional<double> maskAlpha, PaneFinish finish);
    // A released pane more than half out of sight hides, otherwise it settles where it shows.
    void releasePane(Side side, bool dimFully);
    void handleEdgeGesture(Side side, ui::ScreenEdgePanGestureRecognizer& pan);
    std::shared_ptr<KIVWindowContainer> paneOf(Side side) const;
    bool& visibleFlag(Side side);

    int32_t m_leftEdge = defaultEdge;
    int32_t m_rightEdge = defaultEdge;
    std::shared_ptr<KIVWindowContainer> m_leftPane;
    std::shared_ptr<KIVWindowContainer> m_rightPane;
    std::shared_ptr<ui::View> m_maskLayer;
    bool m_leftPaneVisible = false;
    bool m_rightPaneVisible = false;
};
