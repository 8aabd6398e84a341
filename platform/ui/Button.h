#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// System buttons draw their title in the tint colour; custom ones in white unless told otherwise.
enum class ButtonType { Custom, System };

// A control with a title, an image and a background image per state. A state without a value of
// its own uses the normal state's. The image sits left of the title; the two are placed together
// by the content alignment inside the bounds less contentEdgeInsets, then moved by their own insets.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
    ~Button() override;
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, const Rect& frame = {})
    {
        return std::make_shared<Button>(type, frame);
    }

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // For the current state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    // The views that show the title and the image (hidden while they have nothing to show).
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    // The platform's layout hooks: where the background, content, title and image go.
    Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(m_contentInsets); }
    Rect titleRectForContentRect(const Rect& contentRect) const;
    Rect imageRectForContentRect(const Rect& contentRect) const;

    // Image and title side by side plus the content insets.
    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    void tintColorDidChange() override;

protected:
    void stateDidChange() override;

private:
    template <class T> static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    void updateContent();
    Size titleSize() const;
    Size imageSize() const;
    // The rectangles of the image and the title before their own insets.
    void placeContent(const Rect& contentRect, Rect& image, Rect& title) const;

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
};

} // namespace ui
