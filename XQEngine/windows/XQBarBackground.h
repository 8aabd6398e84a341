#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <variant>

namespace ui {
class BlurView;
class Image;
class ImageView;
}

// What fills a bar: nothing, a colour or an image (stretched over the bar).
using XQBarFill = std::variant<std::monostate, ui::Color, std::shared_ptr<ui::Image>>;

// The background of the engine's navigation bar: a colour or image that may reach up under the
// status bar, a blur layer over it and a hairline at the bottom edge. Subview order: background,
// blur, hairline. Main thread only.
class XQBarBackground : public ui::View {
public:
    // Made through create(), which adds the subviews.
    explicit XQBarBackground(const ui::Rect& frame = {});
    static std::shared_ptr<XQBarBackground> create();

    // The hairline loses its default colour; an image is shown without background colour, a
    // colour without image; nothing further for no fill.
    void setBackground(const XQBarFill& background);
    // The hairline shows a 1 x 1 image of the colour (none: no hairline).
    void setShadow(const std::optional<ui::Color>& shadow);
    void setBlurEffectEnabled(bool enabled);
    bool blurEffectEnabled() const;

    const std::shared_ptr<ui::ImageView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<ui::ImageView>& shadowView() const { return m_shadowView; }
    const std::shared_ptr<ui::BlurView>& visualEffectView() const { return m_visualEffectView; }

    void layoutSubviews() override;

    // "#ddd", "#222" in the dark appearance.
    static ui::Color defaultHairlineColor();
    static constexpr double hairlineHeight = 0.5;

private:
    std::shared_ptr<ui::ImageView> m_backgroundView;
    std::shared_ptr<ui::BlurView> m_visualEffectView;
    std::shared_ptr<ui::ImageView> m_shadowView;
};
