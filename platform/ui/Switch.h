#pragma once

#include "platform/ui/Control.h"

#include <optional>

namespace ui {

// An on/off switch of the platform's fixed size (51 x 31). A tap inside flips it and sends
// ValueChanged (before TouchUpInside); setOn changes it without sending anything.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});
    ~Switch() override;
    static std::shared_ptr<Switch> create() { return std::make_shared<Switch>(); }

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    static constexpr double toggleAnimationDuration = 0.25;

    // The track when on (green by default) and the thumb (white by default); off, the track is a
    // faint grey.
    std::optional<Color> onTintColor() const { return m_onTint; }
    void setOnTintColor(std::optional<Color> color);
    std::optional<Color> thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(std::optional<Color> color);

    static constexpr Size switchSize { 51, 31 };
    // The thumb, in the switch's coordinates.
    Rect thumbRect() const;
    const std::shared_ptr<View>& thumbView() const { return m_thumb; }

    Size sizeThatFits(const Size&) const override { return switchSize; }
    Size intrinsicContentSize() const override { return switchSize; }
    void layoutSubviews() override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;

protected:
    void stateDidChange() override;

private:
    void applyAppearance();

    bool m_on = false;
    std::optional<Color> m_onTint;
    std::optional<Color> m_thumbTint;
    std::shared_ptr<View> m_track;
    std::shared_ptr<View> m_thumb;
};

} // namespace ui
