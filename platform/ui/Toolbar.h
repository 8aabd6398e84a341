#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class BarButtonItem;
class Button;

// A bar of items laid out from left to right: buttons for titled items (or the system Cancel and
// Done items), fixed spaces of their item's width and flexible spaces that share what is left.
// A tap on an item's button (or item->trigger()) runs its action.
class Toolbar : public View {
public:
    static constexpr double defaultHeight = 44;

    enum class Kind { Button, FixedSpace, FlexibleSpace };
    struct Item {
        Kind kind = Kind::Button;
        std::shared_ptr<BarButtonItem> button; // Button kind
        double width = 0; // FixedSpace kind
    };
    static Item fixedSpace(double width) { return { Kind::FixedSpace, nullptr, width }; }
    static Item flexibleSpace() { return { Kind::FlexibleSpace, nullptr, 0 }; }
    static Item button(std::shared_ptr<BarButtonItem> item) { return { Kind::Button, std::move(item), 0 }; }
    // The platform's own Cancel and Done items ("Cancel", and "Done" in bold).
    static std::shared_ptr<BarButtonItem> systemCancelItem(std::function<void(BarButtonItem&)> action);
    static std::shared_ptr<BarButtonItem> systemDoneItem(std::function<void(BarButtonItem&)> action);

    explicit Toolbar(const Rect& frame = {});
    static std::shared_ptr<Toolbar> create(const Rect& frame = {})
    {
        return std::make_shared<Toolbar>(frame);
    }
    ~Toolbar() override;

    const std::vector<Item>& items() const { return m_items; }
    void setItems(std::vector<Item> items);
    // The button showing the item at `index` (null for spaces).
    std::shared_ptr<Button> buttonForItemAtIndex(size_t index) const;

    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    std::vector<Item> m_items;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

} // namespace ui
