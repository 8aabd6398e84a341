#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Font;
class ScrollView;
class TapGestureRecognizer;
} // namespace ui
class XQActionSheet;
class XQActionSheetButton;
class XQActionSheetTitleView;

class XQActionSheetDelegate {
public:
    virtual ~XQActionSheetDelegate() = default;
    virtual void actionSheet(XQActionSheet& sheet, int64_t clickedButtonAtIndex) = 0;
};

// The engine's bottom action sheet: a full-window view over a dimming cover that slides up a
// column of rounded rows from the bottom edge, with an optional title block above them, an
// optional destructive row at the top of the list and an optional cancel button set apart below
// it. The list scrolls when it does not fit. A tap on a row (or, with a cancel button, anywhere on
// the sheet outside the rows) reports the row's index and slides the sheet away. List rows are
// numbered from 0 (destructive first); the cancel button's index is the number of list rows.
// A removed sheet is not shown again. Main thread only.
class XQActionSheet : public ui::View {
public:
    using ActionHandler = std::function<void(int64_t index)>;

    static constexpr double showDuration = 0.2;
    static constexpr double removeDuration = 0.3;

    XQActionSheet(const ui::Rect& frame);
    ~XQActionSheet() override;
    static std::shared_ptr<XQActionSheet> initWithTitle(const std::optional<std::string>& title,
        std::weak_ptr<XQActionSheetDelegate> delegate, const std::optional<std::string>& cancelButtonTitle,
        const std::optional<std::string>& destructiveButtonTitle,
        const std::optional<std::vector<std::string>>& otherButtonTitles, const ui::Rect& frame);

    void showInView(const std::shared_ptr<ui::View>& host);
    void removeFromView();
    void dismissWithClickedButtonIndex(int64_t index, bool animated);
    void buttonClicked(XQActionSheetButton& button);
    void tapHandle(ui::TapGestureRecognizer& recognizer);
    void highlightPressedButton(XQActionSheetButton& button);
    void unhighlightPressedButton(XQActionSheetButton& button);
    void setUpTheActionSheet();
    void rotateToCurrentOrientation();

    // Styling; each takes effect at once, without a new layout.
    void setCoverColor(const ui::Color& color);
    void setButtonTextColor(const ui::Color& color);
    void setButtonBackgroundColor(const ui::Color& color);
    void setTitleTextColor(const ui::Color& color);
    void setTitleBackgroundColor(const ui::Color& color);
    void setTextColor(const ui::Color& color, XQActionSheetButton& button);
    void setButtonBackgroundColor(const ui::Color& color, size_t index);
    void setButtonTextColor(const ui::Color& color, size_t index);
    std::optional<ui::Color> buttonBackgroundColorAtIndex(size_t index) const;
    ui::Color buttonTextColorAtIndex(size_t index) const;
    void setButtonHighlightBackgroundColor(const ui::Color& color);
    void setButtonHighlightBackgroundColor(const ui::Color& color, size_t index);
    void setButtonHighlightTextColor(const ui::Color& color);
    void setButtonHighlightTextColor(const ui::Color& color, size_t index);
    void setFont(const std::shared_ptr<ui::Font>& font);
    void setFont(const std::shared_ptr<ui::Font>& font, size_t index);
    void setFont(const std::shared_ptr<ui::Font>& font, XQActionSheetButton& button);
    void setTitleFont(const std::shared_ptr<ui::Font>& font);
    // Lays the sheet out again; the title text is fixed at creation.
    void setTitle(const std::string& title);
    std::string buttonTitleAtIndex(size_t index) const;
    size_t numberOfButtons() const { return m_buttons.size(); }

    bool tapToClose() const { return m_tapToClose; }
    void setTapToClose(bool close) { m_tapToClose = close; }
    int64_t buttonResponse() const { return m_buttonResponse; }
    void setButtonResponse(int64_t response) { m_buttonResponse = response; }
    bool visible() const { return m_visible; }
    bool hasCancelButton() const { return m_hasCancelButton; }
    bool hasDestructiveButton() const { return m_hasDestructiveButton; }
    bool shouldCancelOnTouch() const { return m_shouldCancelOnTouch; }
    const ActionHandler& actionHandler() const { return m_actionHandler; }
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }

    const std::shared_ptr<ui::View>& scrollContainer() const { return m_scrollContainer; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<ui::View>& transparentView() const { return m_transparentView; }
    const std::vector<std::shared_ptr<XQActionSheetButton>>& buttons() const { return m_buttons; }
    const std::shared_ptr<XQActionSheetTitleView>& titleView() const { return m_titleView; }
    const std::shared_ptr<XQActionSheetButton>& cancelButton() const { return m_cancelButton; }

private:
    void build(const std::optional<std::string>& title, const std::optional<std::string>& cancelTitle,
        const std::optional<std::string>& destructiveTitle,
        const std::optional<std::vector<std::string>>& others);
    void setUpTheActions();
    // The pressed (or released) look of a row, by buttonResponse.
    void showPressedState(XQActionSheetButton& button, bool pressed);
    bool isDestructive(const XQActionSheetButton& button) const;

    bool m_tapToClose = true;
    std::shared_ptr<ui::View> m_scrollContainer;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<ui::View> m_transparentView;
    std::vector<std::shared_ptr<XQActionSheetButton>> m_buttons;
    std::shared_ptr<XQActionSheetTitleView> m_titleView;
    std::shared_ptr<XQActionSheetButton> m_cancelButton;
    std::weak_ptr<XQActionSheetDelegate> m_delegate;
    int64_t m_buttonResponse = 3;
    bool m_visible = false;
    bool m_hasCancelButton = false;
    bool m_hasDestructiveButton = false;
    bool m_shouldCancelOnTouch = false;
    ActionHandler m_actionHandler;
};
