#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <map>
#include <optional>

namespace ui {

// A thumb on a horizontal track choosing a value between minimumValue and maximumValue. Dragging
// starts on the thumb (or within 10 points of it); a continuous slider sends ValueChanged on every
// change while dragging, another once when the finger lifts. While it follows a finger it keeps
// other views' recognisers from beginning. The thumb is a round white knob unless a thumb image is
// set for the current state (a state without one uses the normal state's); an image thumb takes
// the image's size.
class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {});
    ~Slider() override;
    static std::shared_ptr<Slider> create(const Rect& frame = {}) { return std::make_shared<Slider>(frame); }

    float value() const { return m_value; }
    // Clamped to the range; sends nothing.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_minimum; }
    void setMinimumValue(float value);
    float maximumValue() const { return m_maximum; }
    void setMaximumValue(float value);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    std::optional<Color> minimumTrackTintColor() const { return m_minimumTrackTint; }
    void setMinimumTrackTintColor(std::optional<Color> color);
    std::optional<Color> maximumTrackTintColor() const { return m_maximumTrackTint; }
    void setMaximumTrackTintColor(std::optional<Color> color);
    std::optional<Color> thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(std::optional<Color> color);

    // Null restores the round knob for that state.
    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    std::shared_ptr<Image> currentThumbImage() const;
    const std::shared_ptr<ImageView>& thumbView() const { return m_thumb; }

    static constexpr double thumbSize = 28;
    static constexpr double trackHeight = 2;
    static constexpr double height = 31;
    // Subclasses may draw a track of their own height.
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value) const;
    // The thumb's size now: the current thumb image's, else the knob's.
    Size currentThumbSize() const;

    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override { return { NoIntrinsicMetric, height }; }
    void layoutSubviews() override;
    void tintColorDidChange() override { applyColors(); }

    bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
    bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    void stateDidChange() override { applyThumb(); }

private:
    void applyColors();
    void applyThumb();
    float valueForThumbCenter(double x) const;

    float m_value = 0;
    float m_minimum = 0;
    float m_maximum = 1;
    bool m_continuous = true;
    float m_valueAtTrackingStart = 0;
    double m_grabOffset = 0; // finger x minus thumb centre x when the drag began
    std::optional<Color> m_minimumTrackTint;
    std::optional<Color> m_maximumTrackTint;
    std::optional<Color> m_thumbTint;
    std::shared_ptr<View> m_minimumTrack;
    std::shared_ptr<View> m_maximumTrack;
    std::map<unsigned, std::shared_ptr<Image>> m_thumbImages;
    std::shared_ptr<ImageView> m_thumb;
};

} // namespace ui
