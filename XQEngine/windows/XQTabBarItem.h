#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Font;
class Image;
class ImageView;
class Label;
}
class XQTabBarItem;
class XQTabBarItemBadgeView;

// What a tab item asks of its bar.
class XQTabBarItemDelegate {
public:
    virtual ~XQTabBarItemDelegate() = default;
    virtual bool shouldSelectTabBarItem(XQTabBarItem& /*item*/) { return true; }
    virtual void didSelectTabBarItem(XQTabBarItem& /*item*/) { }
};

// One item of the engine's tab bar: a title under an icon, icons loaded from URLs (an animated
// GIF plays) and allowed to stick out above the bar, title colours for the normal and the
// selected state, and a badge (a number or text on a red rounded plate, or a small red dot).
// Main thread only.
class XQTabBarItem : public ui::View {
public:
    // Made through initWithTitle, which adds the parts.
    XQTabBarItem();
    static std::shared_ptr<XQTabBarItem> initWithTitle(std::optional<std::string> title,
        std::shared_ptr<ui::Image> image = nullptr, std::shared_ptr<ui::Image> selectedImage = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    std::shared_ptr<XQTabBarItemDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<XQTabBarItemDelegate>& delegate) { m_delegate = delegate; }

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<ui::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<ui::Image> image);
    const std::shared_ptr<ui::Image>& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(std::shared_ptr<ui::Image> image);
    // Each arrival of data (a cached copy may come first) replaces the icon; no data, no change.
    void loadImageWithURL(const std::string& url, double scale);
    void loadSelectedImageWithURL(const std::string& url, double scale);

    const std::optional<ui::Color>& color() const { return m_color; }
    void setColor(std::optional<ui::Color> color);
    const std::optional<ui::Color>& selectedColor() const { return m_selectedColor; }
    void setSelectedColor(std::optional<ui::Color> color);
    // Icon top in points; negative: centred above the title (or touching it from above).
    int64_t iconOffset() const { return m_iconOffset; }
    void setIconOffset(int64_t offset) { m_iconOffset = offset; }
    // Gap between the title's bottom and the item's bottom; negative: 2 points.
    int64_t textOffset() const { return m_textOffset; }
    void setTextOffset(int64_t offset);
    std::shared_ptr<ui::Font> font() const;
    // None is ignored.
    void setFont(std::shared_ptr<ui::Font> font);

    // Made on first use.
    const std::shared_ptr<ui::Label>& titleLabel();
    const std::shared_ptr<ui::ImageView>& imageView();
    const std::shared_ptr<ui::Button>& button();
    const std::shared_ptr<XQTabBarItemBadgeView>& badgeView() const { return m_badgeView; }
    ui::Point badgePosition() const { return m_badgePosition; }
    ui::Size badgeSize() const { return m_badgeSize; }

    // Keys, applied in this order: "color", "fontSize", "x", "y", "radius" (a plate of 2r x 2r,
    // its font 2r − 2 points when that is below 12 and no "fontSize" was given), "text" (the
    // badge is hidden exactly when it is "0"; its width fits the text plus 10, at least its
    // height).
    void setBadgeAttribute(const base::Value& attribute);
    // A colour paints the plate; any other text is an image file shown instead (no clipping).
    void setBadgeBackground(const std::optional<std::string>& background);

    void onButtonAction();
    // An icon that sticks out above the item takes taps on its part above the item.
    std::shared_ptr<ui::View> hitTest(const ui::Point& point, const ui::Event* event) override;
    void layoutSubviews() override;

    static constexpr double defaultFontSize = 10;
    static constexpr double defaultTextGap = 2;

private:
    void initBadgeView();
    void applyState();

    bool m_selected = false;
    std::weak_ptr<XQTabBarItemDelegate> m_delegate;
    std::optional<std::string> m_title;
    std::shared_ptr<ui::Image> m_image;
    std::shared_ptr<ui::Image> m_selectedImage;
    std::optional<ui::Color> m_color;
    std::optional<ui::Color> m_selectedColor;
    int64_t m_iconOffset = -1;
    int64_t m_textOffset = 0;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::Button> m_button;
    std::shared_ptr<XQTabBarItemBadgeView> m_badgeView;
    ui::Point m_badgePosition;
    ui::Size m_badgeSize;
    bool m_badgeFontSizeGiven = false;
};
