#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

// A dark rounded text box that fades in at the top, in the middle or at the bottom of a view and
// fades out by itself after `duration` seconds. Each toast is shown once; several may overlap.
// Main thread only.
class XQToast : public ui::View {
public:
    static constexpr double maximumTextWidth = 280;
    // From the top ("top") or the bottom (any other position but "middle") edge.
    static constexpr double edgeDistance = 40;
    static constexpr double fadeDuration = 0.3;

    // `position`: "top", "middle"; anything else means bottom. Not yet in a view; alpha 0.
    XQToast(const std::string& text, double duration, std::string position);
    static std::shared_ptr<XQToast> initWithText(
        const std::string& text, double duration, std::string position);
    ~XQToast() override;

    void showInView(const std::shared_ptr<ui::View>& view);
    // `additionalOffy` moves a top toast down and a bottom toast up (a tab layout's bars).
    void showInView(const std::shared_ptr<ui::View>& view, double additionalOffy);
    void showAnimation();
    void hideAnimation();

    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    const std::string& position() const { return m_position; }
    void setPosition(std::string position) { m_position = std::move(position); }
    const std::shared_ptr<ui::Label>& textLabel() const { return m_label; }

private:
    double m_duration;
    std::string m_position;
    std::shared_ptr<ui::Label> m_label;
};
