#pragma once

#include "platform/ui/Slider.h"

#include <cstdint>
#include <memory>
#include <optional>

// The engine's slider: a thin track (3 points) and a round thumb whose diameter can be set. At the
// system size (28) the toolkit's own knob is used; any other size draws a filled circle in the
// thumb colour (white when none), once per change of size or colour, for the normal and the
// highlighted state. Used by "slider" and by the media control bar. Main thread.
class QNTSlider : public ui::Slider {
public:
    QNTSlider();
    static std::shared_ptr<QNTSlider> create() { return std::make_shared<QNTSlider>(); }

    int32_t defaultThumbSize() const { return m_defaultThumbSize; }
    int32_t thumbSize() const { return m_thumbSize; }
    // Nothing when equal to the current size; otherwise the circle of that diameter becomes the
    // thumb image.
    void setThumbSize(int32_t size);
    // The knob's tint; with a size of its own the circle is drawn again in the new colour.
    void setThumbTintColor(std::optional<ui::Color> color);

    ui::Rect trackRectForBounds(const ui::Rect& bounds) const override;
    // A filled circle of `size` points in `color` on a transparent ground, at the main screen's
    // scale.
    static std::shared_ptr<ui::Image> circleImageWithSize(double size, const ui::Color& color);

    static constexpr double qntTrackHeight = 3;

private:
    void drawThumb();

    int32_t m_defaultThumbSize { 28 };
    int32_t m_thumbSize { 28 };
    // What the thumb image was drawn with, so that an unchanged colour draws nothing.
    std::optional<ui::Color> m_drawnColor;
    int32_t m_drawnSize { 0 };
};
