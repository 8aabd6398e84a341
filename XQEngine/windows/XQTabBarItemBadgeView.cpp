/*
 * Supplies the plate view behind a tab item's badge and creates its text label the first time it
 * is asked for.
 */
#include "XQEngine/windows/XQTabBarItemBadgeView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

XQTabBarItemBadgeView::XQTabBarItemBadgeView(const ui::Rect& frame)
    : ui::ImageView(frame)
{
}

std::shared_ptr<XQTabBarItemBadgeView> XQTabBarItemBadgeView::create()
{
    return std::make_shared<XQTabBarItemBadgeView>();
}

const std::shared_ptr<ui::Label>& XQTabBarItemBadgeView::textView()
{
    if (!m_textView) {
        // The label starts at the plate's current size, and its flexible width and height make it
        // follow when the item later resizes the plate.
        m_textView = ui::Label::create(ui::Rect(ui::Point(), bounds().size));
        m_textView->setBackgroundColor(ui::Color::clear());
        m_textView->setFont(ui::Font::boldSystemFont(defaultFontSize));
        m_textView->setTextAlignment(ui::TextAlignment::center);
        m_textView->setTextColor(ui::Color::white());
        m_textView->setUserInteractionEnabled(false);
        m_textView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        addSubview(m_textView);
    }
    return m_textView;
}
