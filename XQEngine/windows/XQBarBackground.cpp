/*
 * Draws a bar's background from three stacked views: a fill, a blur and a hairline. create() has
 * to be used to get a working view, since the constructor only makes the subviews and create()
 * attaches them. The setters then change the subviews directly, and layoutSubviews fits fill and
 * hairline to the current bounds.
 */
#include "XQEngine/windows/XQBarBackground.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQImageUtils.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/ImageView.h"

XQBarBackground::XQBarBackground(const ui::Rect& frame)
    : ui::View(frame)
    , m_backgroundView(std::make_shared<ui::ImageView>(ui::Rect(ui::Point(), frame.size)))
    , m_visualEffectView(
          std::make_shared<ui::BlurView>(ui::BlurEffectStyle::Regular, ui::Rect(ui::Point(), frame.size)))
    , m_shadowView(std::make_shared<ui::ImageView>())
{
    m_backgroundView->setBackgroundColor(XQColor::tabLayoutBackgroundColor());
    // The blur follows size changes through this mask, which is why layoutSubviews sets no frame
    // for it.
    m_visualEffectView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The blur covers the fill, so it must not take touches itself.
    m_visualEffectView->setUserInteractionEnabled(false);
    m_visualEffectView->setHidden(true);
    m_shadowView->setBackgroundColor(defaultHairlineColor());
}

// A view joins its subviews once a shared pointer owns it (the subviews keep it as superview).
std::shared_ptr<XQBarBackground> XQBarBackground::create()
{
    auto background = std::make_shared<XQBarBackground>();
    background->addSubview(background->m_backgroundView);
    background->addSubview(background->m_visualEffectView);
    background->addSubview(background->m_shadowView);
    return background;
}

ui::Color XQBarBackground::defaultHairlineColor()
{
    return ui::Color::dynamic(ui::Color(0xdd / 255.0, 0xdd / 255.0, 0xdd / 255.0),
        ui::Color(0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0));
}

void XQBarBackground::setBackground(const XQBarFill& background)
{
    // Done before the kind of fill is looked at, so even an empty fill removes the hairline's
    // default colour. A hairline image from setShadow stays.
    m_shadowView->setBackgroundColor(ui::Color::clear());
    if (const auto* image = std::get_if<std::shared_ptr<ui::Image>>(&background)) {
        m_backgroundView->setImage(*image);
        m_backgroundView->setBackgroundColor(std::nullopt);
    } else if (const auto* color = std::get_if<ui::Color>(&background)) {
        m_backgroundView->setBackgroundColor(*color);
        m_backgroundView->setImage(nullptr);
    }
}

void XQBarBackground::setShadow(const std::optional<ui::Color>& shadow)
{
    // The colour is cleared so that only the image decides what the hairline shows.
    m_shadowView->setBackgroundColor(ui::Color::clear());
    m_shadowView->setImage(XQImageUtils::imageWithColor(shadow));
}

void XQBarBackground::setBlurEffectEnabled(bool enabled)
{
    m_visualEffectView->setHidden(!enabled);
}

bool XQBarBackground::blurEffectEnabled() const
{
    return !m_visualEffectView->isHidden();
}

void XQBarBackground::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect bounds = this->bounds();
    m_backgroundView->setFrame(ui::Rect(ui::Point(), bounds.size));
    // Keeps the hairline inside the bottom edge: with a height of 44 it starts at 43.5.
    m_shadowView->setFrame(ui::Rect(0, bounds.height() - hairlineHeight, bounds.width(), hairlineHeight));
}
