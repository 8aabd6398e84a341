/*
 * Lays out the title block of an action sheet around a text of unknown length. initWithTitle()
 * creates the view and build() measures the text, sizes the box to it and rounds the top corners
 * with the buttons' own helper. The sheet's sizes must have been computed before, since build()
 * takes its width from the shared metrics.
 */
#include "XQEngine/elements/XQActionSheetTitleView.h"

#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/elements/XQActionSheetMetrics.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>

namespace {


} // namespace

XQActionSheetTitleView::XQActionSheetTitleView()
    : m_titleLabel(ui::Label::create())
{
}

std::shared_ptr<XQActionSheetTitleView> XQActionSheetTitleView::initWithTitle(const std::string& title)
{
    auto view = std::make_shared<XQActionSheetTitleView>();
    view->build(title);
    return view;
}

XQActionSheetTitleView::~XQActionSheetTitleView() = default;

void XQActionSheetTitleView::build(const std::string& title)
{
    const double width = XQActionSheetMetrics::current().buttonWidth;
    setAlpha(0.95);
    setBackgroundColor(XQActionSheetButton::backgroundColorDefault());
    setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin);
    m_titleLabel->setFrame(ui::Rect(0, 0, width - 44, 44));
    m_titleLabel->setFont(ui::Font::systemFont(13));
    m_titleLabel->setTextColor(XQActionSheetButton::titleTextColor());
    m_titleLabel->setTextAlignment(ui::TextAlignment::center);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setBackgroundColor(ui::Color::clear());
    m_titleLabel->setText(title);
    // The height of 1e7 is in effect no limit, so the text wraps within width - 44 and reports the
    // height it needs.
    ui::Size fitted = m_titleLabel->sizeThatFits({ width - 44, 1e7 });
    m_titleLabel->setFrame(ui::Rect(0, 0, fitted.width, fitted.height));
    // Adds 30 to the text height but never goes below 44: a text 50 high gives a box of 80, one 10
    // high gives 44.
    setFrame(ui::Rect(0, 0, width, std::max(fitted.height + 30, 44.0)));
    XQActionSheetButton::setMaskTo(*this, XQActionSheetButton::topCorners);
    addSubview(m_titleLabel);
    // Must follow setFrame(), because the centre is worked out from the bounds set there.
    m_titleLabel->setCenter(ui::Point { bounds().width() / 2, bounds().height() / 2 });
    // A tap on the title is taken here, so that it does not close the sheet.
    addGestureRecognizer(ui::TapGestureRecognizer::create([](ui::TapGestureRecognizer&) {}));
}

void XQActionSheetTitleView::resizeForPortraitOrientation()
{
    double width = ui::Screen::main().bounds().width();
    // The box keeps the height build() found for the text; only its width follows the screen.
    setFrame(ui::Rect(0, 0, width - 16, frame().height()));
    m_titleLabel->setFrame(ui::Rect(0, 0, width - 24, 44));
    XQActionSheetButton::setMaskTo(*this, XQActionSheetButton::topCorners);
}

void XQActionSheetTitleView::resizeForLandscapeOrientation()
{
    double height = ui::Screen::main().bounds().height();
    setFrame(ui::Rect(0, 0, height - 16, frame().height()));
    m_titleLabel->setFrame(ui::Rect(0, 0, height - 44, 44));
    XQActionSheetButton::setMaskTo(*this, XQActionSheetButton::topCorners);
}
