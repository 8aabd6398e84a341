#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ActivityIndicatorView;
class Button;
class Font;
class Label;
}
class XQButtonBarStackView;

// The content of the engine's navigation bar: a centred title that can be tapped, a loading
// indicator beside it, a left row (the back button, optionally followed by the close button, or
// the page's own left buttons) and a right row. It clips its subviews.
//
// The left row shows either the page's left buttons or the navigation buttons, never both: the
// navigation buttons exactly when there are no left buttons, a back button exists and it is not
// hidden. The first button of the left row being the back button tells every setter which of the
// two it shows. Main thread only.
class XQNavigationBarContentView : public ui::View {
public:
    using TitleAction = std::function<void()>;
    using Buttons = std::vector<std::shared_ptr<ui::Button>>;

    // Made through create(), which adds the subviews.
    explicit XQNavigationBarContentView(const ui::Rect& frame = {});
    static std::shared_ptr<XQNavigationBarContentView> create();

    bool showLoading() const { return m_showLoading; }
    void setShowLoading(bool show);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    const std::optional<ui::Color>& color() const { return m_color; }
    void setColor(std::optional<ui::Color> color);
    const std::optional<std::string>& title() const { return m_title; }
    // None hides the title.
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<ui::Font> font() const;
    // None is ignored.
    void setFont(std::shared_ptr<ui::Font> font);

    const std::shared_ptr<ui::Button>& backBarButtonItem() const { return m_backBarButtonItem; }
    void setBackBarButtonItem(std::shared_ptr<ui::Button> button);
    const std::shared_ptr<ui::Button>& closeBarButtonItem() const { return m_closeBarButtonItem; }
    void setCloseBarButtonItem(std::shared_ptr<ui::Button> button);
    const Buttons& leftBarButtonItems() const { return m_leftBarButtonItems; }
    void setLeftBarButtonItems(Buttons buttons);
    const Buttons& rightBarButtonItems() const { return m_rightBarButtonItems; }
    void setRightBarButtonItems(Buttons buttons);

    const TitleAction& titleAction() const { return m_titleAction; }
    void setTitleAction(TitleAction action) { m_titleAction = std::move(action); }
    void onTitleAction();

    // The loading indicator, created on first use.
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingView();
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingViewIfCreated() const { return m_loadingView; }
    const std::shared_ptr<ui::Label>& titleView() const { return m_titleView; }
    const std::shared_ptr<XQButtonBarStackView>& leftStackView() const { return m_leftStackView; }
    const std::shared_ptr<XQButtonBarStackView>& rightStackView() const { return m_rightStackView; }

    void layoutSubviews() override;

    static constexpr double titleFontSize = 17;
    static constexpr double loadingSize = 20;
    static constexpr double titleMargin = 8;
    // The width a back button without image keeps when the title needs room.
    static constexpr double backButtonMinimumWidth = 30;

private:
    bool leftShowsBackButton() const;
    void showInLeftStack(Buttons buttons);

    bool m_showLoading = false;
    bool m_hidesBackButton = false;
    std::optional<ui::Color> m_color;
    std::optional<std::string> m_title;
    std::shared_ptr<ui::Button> m_backBarButtonItem;
    std::shared_ptr<ui::Button> m_closeBarButtonItem;
    Buttons m_leftBarButtonItems;
    Buttons m_rightBarButtonItems;
    TitleAction m_titleAction;
    std::shared_ptr<ui::ActivityIndicatorView> m_loadingView;
    std::shared_ptr<ui::Label> m_titleView;
    std::shared_ptr<XQButtonBarStackView> m_leftStackView;
    std::shared_ptr<XQButtonBarStackView> m_rightStackView;
};
