#pragma once

#include "platform/ui/Button.h"

#include <cstdint>
#include <memory>

// One row of an action sheet: a button of the sheet's width and row height whose corners are
// rounded by kind (cornerType 0 none, 1 top, 2 bottom, 3 all), with the colours of its normal and
// pressed states. Rows without rounded top corners carry a one-point separator along the top.
class XQActionSheetButton : public ui::Button {
public:
    enum CornerType : int64_t { NoCorners = 0, TopCorners = 1, BottomCorners = 2, AllCorners = 3 };

    XQActionSheetButton();
    ~XQActionSheetButton() override;
    static std::shared_ptr<XQActionSheetButton> init();
    static std::shared_ptr<XQActionSheetButton> initWithNoCornersRounded();
    static std::shared_ptr<XQActionSheetButton> initWithTopCornersRounded();
    static std::shared_ptr<XQActionSheetButton> initWithBottomCornersRounded();
    static std::shared_ptr<XQActionSheetButton> initWithAllCornersRounded();

    // Rounds the given corners (LayerCorner bits) of the view's bounds by the sheet radius.
    static void setMaskTo(ui::View& view, unsigned corners);
    // The corners of the sheet's topmost row.
    static constexpr unsigned topCorners = ui::MinXMinYCorner | ui::MaxXMinYCorner;
    void setTextColor(const ui::Color& color);
    void resizeForPortraitOrientation();
    void resizeForLandscapeOrientation();

    int64_t index() const { return m_index; }
    void setIndex(int64_t index) { m_index = index; }
    int64_t cornerType() const { return m_cornerType; }
    // The separator line along the top edge, or null.
    const std::shared_ptr<ui::View>& separatorLine() const { return m_separator; }

    ui::Color originalTextColor;
    ui::Color highlightTextColor;
    ui::Color originalBackgroundColor;
    ui::Color highlightBackgroundColor;

    // The sheet's colours (dynamic where they follow the appearance).
    static ui::Color backgroundColorDefault();
    static ui::Color pressedBackgroundColor();
    static ui::Color textColorDefault();
    static ui::Color pressedTextColor();
    static ui::Color destructiveTextColor();
    static ui::Color titleTextColor();

private:
    void addSeparatorLine();
    void maskCornersForType();

    int64_t m_index = 0;
    int64_t m_cornerType = NoCorners;
    std::shared_ptr<ui::View> m_separator;
};
