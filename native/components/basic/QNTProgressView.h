#pragma once

#include "platform/ui/View.h"

#include <memory>

// A horizontal bar growing from the left edge over a track: the view's background is the track,
// a child view at its left edge the bar, fraction x the view's width wide (animated over
// animateDuration when the last change asked for it).
class QNTProgressView : public ui::View {
public:
    explicit QNTProgressView(const ui::Rect& frame = {});

    double progress() const { return m_progress; }
    void setProgress(float progress) { setProgress(progress, false); }
    // A fraction equal to the current one changes nothing.
    void setProgress(float progress, bool animated);
    void setTrackTintColor(const ui::Color& color);
    void setProgressTintColor(const ui::Color& color);
    double animateDuration() const { return m_animateDuration; }
    void setAnimateDuration(double seconds) { m_animateDuration = seconds; }
    const std::shared_ptr<ui::View>& bar() const { return m_bar; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> m_bar;
    double m_progress { 0 };
    double m_animateDuration { 0.5 };
    bool m_animated { false };
};
