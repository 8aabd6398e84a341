/*
 * Builds one tab item from a title label, an icon view and, on top of both, a button as large as
 * the item. Values are kept in members: applyState chooses the colour and icon for the current
 * selection state, and layoutSubviews works out the frames from the icon size, the measured title
 * height and the offsets. A tap goes from the button to the delegate, first as a question and then
 * as a notice; the item does not select itself. The badge exists only after a badge setter has
 * needed it, so layout has to cope without one.
 */
#include "XQEngine/windows/XQTabBarItem.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "XQEngine/windows/XQTabBarItemBadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>

XQTabBarItem::XQTabBarItem() = default;

std::shared_ptr<XQTabBarItem> XQTabBarItem::initWithTitle(std::optional<std::string> title,
    std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> selectedImage)
{
    auto item = std::make_shared<XQTabBarItem>();
    // The parts join the item once a shared pointer owns it: title, icon, and the button over both.
    item->titleLabel();
    item->imageView();
    item->button();
    // The setters reach the label and icon view through getters that create them on demand.
    // Creating all three parts beforehand fixes their stacking, so no setter can add a label or
    // icon over the button.
    item->setTitle(std::move(title));
    item->setImage(std::move(image));
    item->setSelectedImage(std::move(selectedImage));
    item->setIconOffset(-1);
    return item;
}

// Parts -------------------------------------------------------------------------------------------------

const std::shared_ptr<ui::Label>& XQTabBarItem::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = ui::Label::create();
        m_titleLabel->setFont(ui::Font::systemFont(defaultFontSize));
        m_titleLabel->setTextColor(XQColor::labelBlackColor());
        m_titleLabel->setTextAlignment(ui::TextAlignment::center);
        m_titleLabel->setBackgroundColor(ui::Color::clear());
        m_titleLabel->setLineBreakMode(ui::LineBreakMode::clip);
        // Zero lifts the line limit, so the title height measured in layoutSubviews may cover
        // several lines.
        m_titleLabel->setNumberOfLines(0);
        addSubview(m_titleLabel);
    }
    return m_titleLabel;
}

const std::shared_ptr<ui::ImageView>& XQTabBarItem::imageView()
{
    if (!m_imageView) {
        m_imageView = ui::ImageView::create();
        m_imageView->setBackgroundColor(ui::Color::clear());
        addSubview(m_imageView);
    }
    return m_imageView;
}

const std::shared_ptr<ui::Button>& XQTabBarItem::button()
{
    if (!m_button) {
        m_button = ui::Button::create(ui::ButtonType::Custom);
        // The item owns its button; the action cannot outlive it.
        m_button->addTarget([this](ui::Control&) { onButtonAction(); }, ui::ControlEventTouchUpInside);
        addSubview(m_button);
    }
    return m_button;
}

// Values --------------------------------------------------------------------------------------------------

void XQTabBarItem::setTitle(std::optional<std::string> title)
{
    // The member keeps the difference between no title and an empty one; the label shows both as
    // empty text, and layoutSubviews treats both as untitled.
    m_title = std::move(title);
    titleLabel()->setText(m_title.value_or(""));
    setNeedsLayout();
}

void XQTabBarItem::setImage(std::shared_ptr<ui::Image> image)
{
    m_image = std::move(image);
    applyState();
    setNeedsLayout();
}

void XQTabBarItem::setSelectedImage(std::shared_ptr<ui::Image> image)
{
    m_selectedImage = std::move(image);
    applyState();
    setNeedsLayout();
}

void XQTabBarItem::loadImageWithURL(const std::string& url, double scale)
{
    // The load holds the item weakly: a pending request does not keep it alive, and a result that
    // arrives after it is gone is dropped. Taking the weak pointer needs an item already owned by
    // a shared pointer.
    std::weak_ptr<XQTabBarItem> weakSelf = sharedAs<XQTabBarItem>();
    XQBarImageLoader::loadImageWithURL(url, scale, [weakSelf](const std::shared_ptr<ui::Image>& image) {
        if (auto self = weakSelf.lock())
            self->setImage(image);
    });
}

void XQTabBarItem::loadSelectedImageWithURL(const std::string& url, double scale)
{
    std::weak_ptr<XQTabBarItem> weakSelf = sharedAs<XQTabBarItem>();
    XQBarImageLoader::loadImageWithURL(url, scale, [weakSelf](const std::shared_ptr<ui::Image>& image) {
        if (auto self = weakSelf.lock())
            self->setSelectedImage(image);
    });
}

void XQTabBarItem::setColor(std::optional<ui::Color> color)
{
    // None is a valid value: applyState then falls back to the default label colour. Colour does
    // not affect any frame, so no layout is requested.
    m_color = color;
    applyState();
}

void XQTabBarItem::setSelectedColor(std::optional<ui::Color> color)
{
    m_selectedColor = color;
    applyState();
}

void XQTabBarItem::setTextOffset(int64_t offset)
{
    m_textOffset = offset;
    setNeedsLayout();
}

std::shared_ptr<ui::Font> XQTabBarItem::font() const
{
    // Null until the title label has been made; this const getter does not create it.
    return m_titleLabel ? m_titleLabel->font() : nullptr;
}

void XQTabBarItem::setFont(std::shared_ptr<ui::Font> font)
{
    if (!font)
        return;
    titleLabel()->setFont(std::move(font));
    setNeedsLayout();
}

void XQTabBarItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applyState();
    setNeedsLayout();
}

// The title colour and the icon of the current state.
void XQTabBarItem::applyState()
{
    // Each selected value falls back to its normal counterpart on its own: a selected item with a
    // selected image but no selected colour shows that image with the normal title colour.
    std::optional<ui::Color> color = m_selected && m_selectedColor ? m_selectedColor : m_color;
    titleLabel()->setTextColor(color.value_or(XQColor::labelBlackColor()));
    imageView()->setImage(m_selected && m_selectedImage ? m_selectedImage : m_image);
}

// Taps ----------------------------------------------------------------------------------------------------

void XQTabBarItem::onButtonAction()
{
    // The locked pointer keeps the delegate alive across both calls. Without a delegate the tap
    // has no effect; with one, the delegate has to call setSelected, as the tab bar does in
    // setSelectedIndex.
    auto delegate = m_delegate.lock();
    if (!delegate || !delegate->shouldSelectTabBarItem(*this))
        return;
    delegate->didSelectTabBarItem(*this);
}

std::shared_ptr<ui::View> XQTabBarItem::hitTest(const ui::Point& point, const ui::Event* event)
{
    if (auto hit = ui::View::hitTest(point, event))
        return hit;
    // The ordinary test found nothing, so only points above the top edge are left to consider. For
    // an icon whose top is at -12, a point at y = -5 becomes y = 7 inside the icon; if x fits too,
    // the button is returned and the touch acts as a normal tap on the item.
    if (isHidden() || !isUserInteractionEnabled() || point.y >= 0 || !m_imageView)
        return nullptr;
    ui::Point inIcon = m_imageView->convertPointFromView(point, this);
    if (m_imageView->bounds().contains(inIcon))
        return m_button;
    return nullptr;
}

// Badge ---------------------------------------------------------------------------------------------------

void XQTabBarItem::initBadgeView()
{
    // The starting plate is a circle, 20 by 20 with corner radius 10. The position's x counts from
    // the item's horizontal middle, its y from the top.
    m_badgePosition = ui::Point { 5, 5 };
    m_badgeSize = ui::Size { 20, 20 };
    m_badgeView = XQTabBarItemBadgeView::create();
    m_badgeView->setBackgroundColor(ui::Color(1, 0, 0));
    m_badgeView->layer()->setCornerRadius(10);
    m_badgeView->setClipsToBounds(true);
    // The badge is added after the button and so lies over it; without touches of its own it lets
    // taps through to the button.
    m_badgeView->setUserInteractionEnabled(false);
    addSubview(m_badgeView);
}

void XQTabBarItem::setBadgeAttribute(const base::Value& attribute)
{
    // Keys that are absent keep their earlier values, so repeated calls build on one another.
    if (!m_badgeView)
        initBadgeView();
    const auto& label = m_badgeView->textView();
    if (auto text = stringValueForKey(attribute, "color")) {
        if (auto color = XQColor::colorFromNSString(*text))
            label->setTextColor(*color);
    }
    bool fontSizeGiven = objectForKey(attribute, "fontSize") != nullptr;
    if (fontSizeGiven)
        label->setFont(ui::Font::boldSystemFont(
            static_cast<double>(integerValueForKey(attribute, "fontSize", base::NumberKind::Length, 12))));
    if (objectForKey(attribute, "x"))
        m_badgePosition.x
            = numberValueForKey(attribute, "x", base::NumberKind::Coordinate, m_badgePosition.x);
    if (objectForKey(attribute, "y"))
        m_badgePosition.y
            = numberValueForKey(attribute, "y", base::NumberKind::Coordinate, m_badgePosition.y);
    if (objectForKey(attribute, "radius")) {
        double radius = numberValueForKey(attribute, "radius", base::NumberKind::Length, 10);
        m_badgeView->layer()->setCornerRadius(radius);
        // Radius 4 gives an 8 by 8 plate and, as 8 is below 12, a 6 point font. The width set here
        // is provisional; it is worked out again from the text below.
        m_badgeSize = ui::Size { 2 * radius, 2 * radius };
        if (!fontSizeGiven && 2 * radius < XQTabBarItemBadgeView::defaultFontSize)
            label->setFont(ui::Font::boldSystemFont(2 * radius - 2));
    }
    // Without a "text" key the current text is set again, so the width still follows a changed
    // font or radius.
    std::string text = stringValueForKey(attribute, "text", label->text());
    label->setText(text);
    m_badgeView->setHidden(text == "0");
    // Measured only after font and text are final. On a plate 20 high, text 6 wide gives max(20,
    // 16) = 20, and text 24 wide gives 34.
    double textWidth = label->sizeThatFits(ui::Size {}).width;
    m_badgeSize.width = std::max(m_badgeSize.height, textWidth + 10);
    setNeedsLayout();
}

void XQTabBarItem::setBadgeBackground(const std::optional<std::string>& background)
{
    if (!background)
        return;
    if (!m_badgeView)
        initBadgeView();
    // Colour and image replace each other: each branch clears what the other one set. Text that is
    // neither a valid colour nor a loadable image leaves the plate as it was.
    if (XQColor::isValidColor(*background)) {
        m_badgeView->setBackgroundColor(XQColor::colorFromNSString(*background));
        m_badgeView->setImage(nullptr);
        m_badgeView->setClipsToBounds(true);
    } else if (auto image = XQBarImageLoader::imageWithContentsOfFile(*background)) {
        m_badgeView->setBackgroundColor(ui::Color::clear());
        m_badgeView->setImage(image);
        m_badgeView->setClipsToBounds(false);
    }
    setNeedsLayout();
}

// Layout --------------------------------------------------------------------------------------------------

void XQTabBarItem::layoutSubviews()
{
    ui::View::layoutSubviews();
    double width = bounds().width();
    double height = bounds().height();
    double gap = m_textOffset >= 0 ? static_cast<double>(m_textOffset) : defaultTextGap;
    ui::Size icon = m_image ? m_image->size() : ui::Size();
    double titleHeight = titleLabel()->sizeThatFits(bounds().size).height;
    bool hasTitle = m_title && !m_title->empty();
    // The gap counts only when there is a title. Height 49, title height 12 and text offset 3 put
    // the title's top at 34.
    double titleTop = hasTitle ? height - titleHeight - gap : height - titleHeight;

    // The title fills the whole item only when there is no normal image and the text offset is
    // negative; an offset of zero or more keeps it at the bottom even without an icon.
    if (m_image || m_textOffset >= 0)
        titleLabel()->setFrame(ui::Rect(0, titleTop, width, titleHeight));
    else
        titleLabel()->setFrame(ui::Rect(ui::Point(), bounds().size));

    double iconTop;
    // With the title's top at 34, an icon 24 high is centred at (34 - 24) / 2 = 5, while one 50
    // high starts at -16 and sticks out above the item.
    if (m_iconOffset >= 0)
        iconTop = static_cast<double>(m_iconOffset);
    else if (icon.height < titleTop)
        iconTop = (titleTop - icon.height) / 2;
    else
        iconTop = titleTop - icon.height;
    // The size comes from the normal image even while the selected one is shown, so the icon's
    // frame does not change with selection.
    imageView()->setFrame(ui::Rect((width - icon.width) / 2, iconTop, icon.width, icon.height));

    if (m_badgeView)
        m_badgeView->setFrame(ui::Rect(
            width / 2 + m_badgePosition.x, m_badgePosition.y, m_badgeSize.width, m_badgeSize.height));
    button()->setFrame(ui::Rect(ui::Point(), bounds().size));
}
