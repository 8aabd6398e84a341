/*
 * Builds the rows of an action sheet and holds the one set of sizes they share. A sheet's size
 * goes through computeForSize() first, because the constructor and the separator read the button
 * width, which starts at 0, from those shared metrics. The static creators start from the same
 * plain row and then add corner rounding, a separator or both. The two resize methods take their
 * width from the screen instead and then apply the rounding again.
 */
#include "XQEngine/elements/XQActionSheetButton.h"

#include "XQEngine/elements/XQActionSheetMetrics.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

#include <cmath>

XQActionSheetMetrics& XQActionSheetMetrics::current()
{
    static XQActionSheetMetrics metrics;
    return metrics;
}

void XQActionSheetMetrics::computeForSize(double width, double height)
{
    auto& metrics = current();
    // The shorter side makes the width the same in both orientations: 390 x 844 and 844 x 390 both
    // give 374. A fraction is cut off, so 375.5 gives 359.
    metrics.buttonWidth = std::trunc(std::fmin(width, height) - 16);
    // The rows and corners of current systems (the older 44 / 4 belong to systems before 9).
    metrics.rowHeight = 55;
    metrics.cornerRadius = 12;
}

ui::Color XQActionSheetButton::backgroundColorDefault()
{
    return ui::Color::dynamic(ui::Color(0.9490196078431372, 0.9490196078431372, 0.9490196078431372, 1),
        ui::Color(0.16470588235294117, 0.16470588235294117, 0.16470588235294117, 1));
}

ui::Color XQActionSheetButton::pressedBackgroundColor()
{
    return ui::Color::dynamic(ui::Color(0.9019607843137255, 0.9019607843137255, 0.9019607843137255, 1),
        ui::Color(0.21568627450980393, 0.21568627450980393, 0.21568627450980393, 1));
}

ui::Color XQActionSheetButton::textColorDefault()
{
    return ui::Color(0, 0.5, 1, 1);
}

ui::Color XQActionSheetButton::pressedTextColor()
{
    return ui::Color(0, 0.37, 0.8, 1);
}

ui::Color XQActionSheetButton::destructiveTextColor()
{
    return ui::Color(1, 0.229, 0, 1);
}

ui::Color XQActionSheetButton::titleTextColor()
{
    return ui::Color(0.564, 0.564, 0.564, 1);
}

XQActionSheetButton::XQActionSheetButton()
    : ui::Button(ui::ButtonType::Custom)
{
    // The size is read once, here; a later computeForSize() does not resize rows that already
    // exist.
    const auto& metrics = XQActionSheetMetrics::current();
    setFrame(ui::Rect(0, 0, metrics.buttonWidth, metrics.rowHeight));
    originalBackgroundColor = backgroundColorDefault();
    highlightBackgroundColor = pressedBackgroundColor();
    originalTextColor = textColorDefault();
    highlightTextColor = pressedTextColor();
    setBackgroundColor(originalBackgroundColor);
    titleLabel()->setFont(ui::Font::systemFont(21));
    setTitleColor(originalTextColor);
    setAlpha(0.95);
}

XQActionSheetButton::~XQActionSheetButton() = default;

std::shared_ptr<XQActionSheetButton> XQActionSheetButton::init()
{
    return std::make_shared<XQActionSheetButton>();
}

// A middle row: it keeps NoCorners, so nothing is clipped, and only the separator sets it apart
// from the row above.
std::shared_ptr<XQActionSheetButton> XQActionSheetButton::initWithNoCornersRounded()
{
    auto button = init();
    button->addSeparatorLine();
    return button;
}

std::shared_ptr<XQActionSheetButton> XQActionSheetButton::initWithTopCornersRounded()
{
    auto button = init();
    button->m_cornerType = TopCorners;
    button->maskCornersForType();
    return button;
}

std::shared_ptr<XQActionSheetButton> XQActionSheetButton::initWithBottomCornersRounded()
{
    auto button = init();
    button->m_cornerType = BottomCorners;
    button->maskCornersForType();
    button->addSeparatorLine();
    return button;
}

std::shared_ptr<XQActionSheetButton> XQActionSheetButton::initWithAllCornersRounded()
{
    auto button = init();
    button->m_cornerType = AllCorners;
    button->maskCornersForType();
    return button;
}

void XQActionSheetButton::addSeparatorLine()
{
    m_separator = ui::View::create(ui::Rect(0, 0, XQActionSheetMetrics::current().buttonWidth, 1));
    // Takes the pressed background colour, which the constructor must have set by now.
    m_separator->setBackgroundColor(highlightBackgroundColor);
    addSubview(m_separator);
}

void XQActionSheetButton::setMaskTo(ui::View& view, unsigned corners)
{
    // The rounded outline clips the view, as a mask of that shape would.
    view.layer()->setCornerRadius(XQActionSheetMetrics::current().cornerRadius);
    view.layer()->setMaskedCorners(corners);
    view.layer()->setMasksToBounds(true);
}

// Only the three rounded kinds touch the layer. NoCorners falls to the default and leaves the view
// unclipped.
void XQActionSheetButton::maskCornersForType()
{
    switch (m_cornerType) {
    case TopCorners:
        setMaskTo(*this, ui::MinXMinYCorner | ui::MaxXMinYCorner);
        break;
    case BottomCorners:
        setMaskTo(*this, ui::MinXMaxYCorner | ui::MaxXMaxYCorner);
        break;
    case AllCorners:
        setMaskTo(*this, ui::AllCorners);
        break;
    default:
        break;
    }
}

// Changes the title shown now; originalTextColor and highlightTextColor keep their values.
void XQActionSheetButton::setTextColor(const ui::Color& color)
{
    setTitleColor(color);
}

void XQActionSheetButton::resizeForPortraitOrientation()
{
    // The height stays as it was; a screen 390 wide gives a row of 374.
    setFrame(ui::Rect(0, 0, ui::Screen::main().bounds().width() - 16, frame().height()));
    maskCornersForType();
}

void XQActionSheetButton::resizeForLandscapeOrientation()
{
    // In landscape the screen's height is the shorter side, so 844 x 390 gives 374 again.
    setFrame(ui::Rect(0, 0, ui::Screen::main().bounds().height() - 16, frame().height()));
    maskCornersForType();
}
