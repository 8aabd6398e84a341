#pragma once

#include "XQEngine/windows/XQBarBackground.h"
#include "XQEngine/windows/XQNavigationBarContentView.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Font;
class LayoutConstraint;
class ViewController;
}

// The engine's own navigation bar, shown by controllers that turn on custom-bar support (the tab
// layout window) instead of the platform's bar, which the widget controllers keep hidden. A plain
// view at the top of the controller's view, just below the status bar: a background that can
// reach up under the status bar, a centred title that can be tapped, a loading indicator beside
// it, a left and a right row of buttons (XQNavigationBarContentView).
//
// Pinned by constraints made at its first move into a superview: top = the controller's top
// layout guide's bottom, left and right = the superview's, height = `height`. Hiding moves it up
// out of sight. Main thread only.
class XQNavigationBar : public ui::View {
public:
    using Buttons = XQNavigationBarContentView::Buttons;

    // Made through create(), which adds the subviews.
    explicit XQNavigationBar(const ui::Rect& frame = {});
    ~XQNavigationBar() override;
    static std::shared_ptr<XQNavigationBar> create();

    bool blurEffectEnabled() const { return m_blurEffectEnabled; }
    void setBlurEffectEnabled(bool enabled);
    bool showLoading() const { return m_showLoading; }
    void setShowLoading(bool show);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    // The page supplied the back button: the default one is then not installed.
    bool customBackButton() const { return m_customBackButton; }
    void setCustomBackButton(bool custom) { m_customBackButton = custom; }
    // The background reaches up under the status bar (true at creation).
    bool statusBarAppearance() const { return m_statusBarAppearance; }
    void setStatusBarAppearance(bool appearance);
    // Points below the status bar; 45 at creation.
    double height() const { return m_height; }
    void setHeight(double height);
    const XQBarFill& background() const { return m_background; }
    void setBackground(XQBarFill background);
    const std::optional<ui::Color>& shadow() const { return m_shadow; }
    void setShadow(std::optional<ui::Color> shadow);
    const std::optional<ui::Color>& color() const { return m_color; }
    void setColor(std::optional<ui::Color> color);
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    using TitleAction = std::function<void()>;
    const TitleAction& titleAction() const { return m_titleAction; }
    void setTitleAction(TitleAction action);

    // Kept by the content view.
    std::shared_ptr<ui::Font> font() const;
    void setFont(std::shared_ptr<ui::Font> font);
    std::shared_ptr<ui::Button> backBarButtonItem() const;
    void setBackBarButtonItem(std::shared_ptr<ui::Button> button);
    std::shared_ptr<ui::Button> closeBarButtonItem() const;
    void setCloseBarButtonItem(std::shared_ptr<ui::Button> button);
    const Buttons& leftBarButtonItems() const;
    void setLeftBarButtonItems(Buttons buttons);
    const Buttons& rightBarButtonItems() const;
    void setRightBarButtonItems(Buttons buttons);

    // The stored controller, else the first controller up the responder chain (then stored).
    std::shared_ptr<ui::ViewController> viewController();
    void setViewController(const std::shared_ptr<ui::ViewController>& controller)
    {
        m_viewController = controller;
    }

    const std::shared_ptr<ui::LayoutConstraint>& topConstraint() const { return m_topConstraint; }
    const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return m_heightConstraint; }
    const std::shared_ptr<XQBarBackground>& barBackground() const { return m_barBackground; }
    const std::shared_ptr<XQNavigationBarContentView>& contentView() const { return m_contentView; }

    // Nothing when unchanged; hiding moves the top constraint to −(height + top guide length).
    void setHidden(bool hidden) override;
    // Animated: the bar slides up (staying visible until the slide ends) or is shown at once and
    // the superview's layout is animated over the navigation bars' hide-and-show duration.
    void setHidden(bool hidden, bool animated);
    // Asks the content for a new layout (after a button's icon arrived and it was resized).
    void updateBarButtonLayout();

    void didMoveToSuperview() override;
    void layoutSubviews() override;

    static constexpr double defaultHeight = 45;
    static constexpr double sideMargin = 8;

private:
    double topGuideLength();

    bool m_blurEffectEnabled = false;
    bool m_showLoading = false;
    bool m_hidesBackButton = false;
    bool m_customBackButton = false;
    bool m_statusBarAppearance = true;
    double m_height = defaultHeight;
    XQBarFill m_background;
    std::optional<ui::Color> m_shadow;
    std::optional<ui::Color> m_color;
    std::optional<std::string> m_title;
    TitleAction m_titleAction;
    std::weak_ptr<ui::ViewController> m_viewController;
    std::shared_ptr<ui::LayoutConstraint> m_topConstraint;
    std::shared_ptr<ui::LayoutConstraint> m_heightConstraint;
    std::shared_ptr<XQBarBackground> m_barBackground;
    std::shared_ptr<XQNavigationBarContentView> m_contentView;
};
