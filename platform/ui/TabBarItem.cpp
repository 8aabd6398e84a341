#include "platform/ui/TabBarItem.h"

namespace ui {

std::shared_ptr<TabBarItem> TabBarItem::create(
    std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
{
    auto item = std::make_shared<TabBarItem>();
    item->m_title = std::move(title);
    item->m_image = std::move(image);
    item->m_selectedImage = std::move(selectedImage);
    return item;
}

void TabBarItem::changed() const
{
    if (m_changeHandler)
        m_changeHandler();
}

void TabBarItem::setTitle(std::string title)
{
    if (m_title == title)
        return;
    m_title = std::move(title);
    changed();
}

void TabBarItem::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    changed();
}

void TabBarItem::setSelectedImage(std::shared_ptr<Image> image)
{
    m_selectedImage = std::move(image);
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> badge)
{
    m_badge = std::move(badge);
    changed();
}

void TabBarItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

} // namespace ui
