#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace ui {

enum class ProgressViewStyle { Default, Bar };

// A bar filled from the left by `progress` (0 to 1). The fill takes the progress tint (the view's
// tint by default), the rest the track tint.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    ~ProgressView() override;
    static std::shared_ptr<ProgressView> create(ProgressViewStyle style = ProgressViewStyle::Default)
    {
        return std::make_shared<ProgressView>(style);
    }

    ProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(ProgressViewStyle style);
    float progress() const { return m_progress; }
    // Clamped to 0...1; animated moves the fill over barAnimationDuration.
    void setProgress(float progress, bool animated = false);
    static constexpr double barAnimationDuration = 0.25;

    std::optional<Color> progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(std::optional<Color> color);
    std::optional<Color> trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(std::optional<Color> color);

    // The fill, in the view's coordinates.
    Rect progressRect() const;
    const std::shared_ptr<View>& fillView() const { return m_fill; }

    static constexpr double barHeight = 2;
    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override { return { NoIntrinsicMetric, barHeight }; }
    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    void applyColors();

    ProgressViewStyle m_style;
    float m_progress = 0;
    std::optional<Color> m_progressTint;
    std::optional<Color> m_trackTint;
    std::shared_ptr<View> m_fill;
};

} // namespace ui
