/*
 * Shows a row of bar items as system buttons and shares the spare width among the flexible spaces.
 * setItems() rebuilds the buttons, and layoutSubviews() then measures and places them. m_buttons
 * runs parallel to m_items, with null where an item has no button, so both can be read with one
 * index.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"

#include <algorithm>

namespace ui {

Toolbar::Toolbar(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::dynamic(Color(0.97, 0.97, 0.97, 1), Color(0.11, 0.11, 0.12, 1)));
}

Toolbar::~Toolbar() = default;

std::shared_ptr<BarButtonItem> Toolbar::systemCancelItem(std::function<void(BarButtonItem&)> action)
{
    return BarButtonItem::create("Cancel", std::move(action), BarButtonItemStyle::Plain);
}

std::shared_ptr<BarButtonItem> Toolbar::systemDoneItem(std::function<void(BarButtonItem&)> action)
{
    return BarButtonItem::create("Done", std::move(action), BarButtonItemStyle::Done);
}

void Toolbar::setItems(std::vector<Item> items)
{
    for (auto& button : m_buttons) {
        if (button)
            button->removeFromSuperview();
    }
    m_buttons.clear();
    m_items = std::move(items);
    for (const auto& item : m_items) {
        if (item.kind != Kind::Button || !item.button) {
            // The null keeps the indices of the two vectors in step; without it, layout would pair
            // later buttons with the wrong items.
            m_buttons.push_back(nullptr);
            continue;
        }
        auto button = Button::create(ButtonType::System);
        button->setTitle(item.button->title());
        button->titleLabel()->setFont(item.button->style() == BarButtonItemStyle::Done
                ? Font::boldSystemFont(17)
                : Font::systemFont(17));
        if (item.button->tintColor())
            button->setTintColor(item.button->tintColor());
        // The button's action holds the item weakly, so the button does not keep it alive; m_items
        // does that while the item is shown.
        std::weak_ptr<BarButtonItem> weakItem = item.button;
        button->addTarget(
            [weakItem](Control&) {
                if (auto strong = weakItem.lock())
                    strong->trigger();
            },
            ControlEventTouchUpInside);
        addSubview(button);
        m_buttons.push_back(button);
    }
    setNeedsLayout();
}

std::shared_ptr<Button> Toolbar::buttonForItemAtIndex(size_t index) const
{
    return index < m_buttons.size() ? m_buttons[index] : nullptr;
}

// The first pass sums the fixed widths and counts the flexible spaces, since their share is known
// only after that. In a bar 320 wide with buttons of 60 and 50 around one flexible space, the
// space gets 210. When the items need more than the bar has, the share is 0 and the row runs past
// the right edge.
void Toolbar::layoutSubviews()
{
    View::layoutSubviews();
    Size size = bounds().size;
    double used = 0;
    size_t flexible = 0;
    std::vector<double> widths;
    for (size_t index = 0; index < m_items.size(); ++index) {
        const Item& item = m_items[index];
        double width = 0;
        // An item's own positive width wins over the button's fitted width plus 16.
        if (item.kind == Kind::FixedSpace)
            width = item.width;
        else if (item.kind == Kind::FlexibleSpace)
            ++flexible;
        else if (m_buttons[index])
            width = item.button && item.button->width() > 0 ? item.button->width()
                                                            : m_buttons[index]->sizeThatFits(size).width + 16;
        widths.push_back(width);
        used += width;
    }
    double share = flexible ? std::max(0.0, size.width - used) / static_cast<double>(flexible) : 0;
    double x = 0;
    for (size_t index = 0; index < m_items.size(); ++index) {
        double width = m_items[index].kind == Kind::FlexibleSpace ? share : widths[index];
        if (m_buttons[index])
            m_buttons[index]->setFrame(Rect(x, 0, width, size.height));
        x += width;
    }
}

void Toolbar::tintColorDidChange()
{
    setNeedsLayout();
}

} // namespace ui
