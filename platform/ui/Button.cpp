/*
 * Keeps a title, title colour, image and background image per control state and shows the ones for
 * the current state. Setters, state changes and tint changes all end in updateContent, which
 * copies the current values into the label and the image view and asks for layout. Layout then
 * runs placeContent to put image and title side by side by the content alignment, and each
 * rectangle gets its own insets last. The background image has no view and is drawn by the button
 * itself.
 */
#include "platform/ui/Button.h"

#include <algorithm>

namespace ui {

namespace {

    constexpr double defaultFontSize = 15;
    const Color disabledSystemTitleColor { 0.6, 0.6, 0.6, 1 };

} // namespace

Button::Button(ButtonType type, const Rect& frame)
    : Control(frame)
    , m_type(type)
    , m_titleLabel(Label::create())
    , m_imageView(std::make_shared<ImageView>())
{
    m_titleLabel->setFont(Font::systemFont(defaultFontSize));
    m_titleLabel->setTextAlignment(TextAlignment::center);
    // Both views stay hidden until updateContent finds something for them to show.
    m_titleLabel->setHidden(true);
    m_imageView->setHidden(true);
    m_imageView->setContentMode(ContentMode::Center);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    setOpaque(false);
}

Button::~Button() = default;

// The state is matched as a whole, then the normal state is tried. A combined state without an
// entry of its own does not try the states it is made of.
template <class T> std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    auto it = values.find(state);
    if (it == values.end())
        it = values.find(ControlStateNormal);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

// No title removes the entry, so another state goes back to the normal title. An empty string is
// kept as an entry and hides the title in that state.
void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    if (title)
        m_titles[state] = std::move(*title);
    else
        m_titles.erase(state);
    updateContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors[state] = *color;
    else
        m_titleColors.erase(state);
    updateContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return lookup(m_titleColors, state);
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    updateContent();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    return lookup(m_images, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        m_backgroundImages[state] = std::move(image);
    else
        m_backgroundImages.erase(state);
    updateContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(nullptr);
}

std::string Button::currentTitle() const
{
    return titleForState(state()).value_or(std::string());
}

Color Button::currentTitleColor() const
{
    // A colour set for the state, or for the normal state, wins over the defaults of both button
    // types, even while disabled.
    if (auto color = titleColorForState(state()))
        return *color;
    if (m_type == ButtonType::Custom)
        return Color::white();
    // Tested before the highlight, so a button that is both disabled and highlighted is grey.
    if (!isEnabled())
        return disabledSystemTitleColor;
    // The highlight keeps the tint's hue and scales its alpha: 1 becomes 0.2, and 0.5 becomes 0.1.
    Color tint = tintColor();
    if (isHighlighted())
        return Color(tint.red(), tint.green(), tint.blue(), tint.alpha() * 0.2);
    return tint;
}

std::shared_ptr<Image> Button::currentImage() const
{
    return imageForState(state());
}

std::shared_ptr<Image> Button::currentBackgroundImage() const
{
    return backgroundImageForState(state());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::stateDidChange()
{
    updateContent();
}

void Button::tintColorDidChange()
{
    updateContent();
}

void Button::updateContent()
{
    std::string title = currentTitle();
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(currentTitleColor());
    m_titleLabel->setHidden(title.empty());
    auto image = currentImage();
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    setNeedsLayout();
    setNeedsDisplay();
    // The size that fits may have changed with the content, and a parent may place its views by
    // it.
    if (auto parent = superview())
        parent->setNeedsLayout();
}

// Measured from the label, so it is as current as the last updateContent. Without text the size is
// zero, and the label adds no height to the button.
Size Button::titleSize() const
{
    if (m_titleLabel->text().empty())
        return {};
    return m_titleLabel->sizeThatFits({});
}

Size Button::imageSize() const
{
    auto image = currentImage();
    return image ? image->size() : Size {};
}

// Image and title are aligned as one group. In a content 100 wide, centred, an image of 20 and a
// title of 50 make a group of 70: it starts at 50 - 35 = 15 and the title at 35. A title of 200 is
// cut to 80.
void Button::placeContent(const Rect& content, Rect& image, Rect& title) const
{
    Size imageSize = this->imageSize();
    Size titleSize = this->titleSize();
    bool fill = contentHorizontalAlignment() == ContentHorizontalAlignment::Fill;
    // The title gets what the image leaves; with Fill it takes all of that.
    titleSize.width = fill ? std::max(0.0, content.width() - imageSize.width)
                           : std::min(titleSize.width, std::max(0.0, content.width() - imageSize.width));
    double group = imageSize.width + titleSize.width;
    double x = content.minX();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Center:
        x = content.midX() - group / 2;
        break;
    case ContentHorizontalAlignment::Right:
        x = content.maxX() - group;
        break;
    // Fill also starts at the left edge, as the widened title already reaches the right one.
    default:
        break;
    }
    // Gives the top edge and the height; only Fill changes the height.
    auto placeY = [&](double height) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
            return std::pair { content.minY(), height };
        case ContentVerticalAlignment::Bottom:
            return std::pair { content.maxY() - height, height };
        case ContentVerticalAlignment::Fill:
            return std::pair { content.minY(), content.height() };
        default:
            return std::pair { content.midY() - height / 2, height };
        }
    };
    auto [imageY, imageH] = placeY(imageSize.height);
    // The title's height is capped at the content's but the image's is not, so a taller image that
    // is centred sticks out equally above and below.
    auto [titleY, titleH] = placeY(std::min(titleSize.height, content.height()));
    image = { x, imageY, imageSize.width, imageH };
    title = { x + imageSize.width, titleY, titleSize.width, titleH };
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const
{
    Rect image, title;
    placeContent(contentRect, image, title);
    // Applied after the placing, so these insets change the title's rectangle without shifting the
    // image.
    return title.inset(m_titleInsets);
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const
{
    Rect image, title;
    placeContent(contentRect, image, title);
    return image.inset(m_imageInsets);
}

// The offered size plays no part, nor do the title's and image's own insets; only the content
// insets add to the result.
Size Button::sizeThatFits(const Size&) const
{
    Size image = imageSize();
    Size title = titleSize();
    return { image.width + title.width + m_contentInsets.left + m_contentInsets.right,
        std::max(image.height, title.height) + m_contentInsets.top + m_contentInsets.bottom };
}

Size Button::intrinsicContentSize() const
{
    return sizeThatFits({});
}

void Button::layoutSubviews()
{
    Control::layoutSubviews();
    Rect content = contentRectForBounds(bounds());
    m_imageView->setFrame(imageRectForContentRect(content));
    m_titleLabel->setFrame(titleRectForContentRect(content));
}

// The background fills the whole rectangle, untouched by the content insets.
void Button::draw(cairo_t* cr, const Rect& rect)
{
    if (auto background = currentBackgroundImage())
        background->draw(cr, backgroundRectForBounds(rect));
}

} // namespace ui
