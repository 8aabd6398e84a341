#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Label;
}

// A toast in the look of the progress HUD: a dark rounded box with an optional icon view (a
// glyph, an image, the spinning ring), a title and a subtitle, which hides itself after
// `duration` seconds (0 keeps it up). showInView may be called again at any time and restarts it.
// Main thread only.
class XQProgressToast : public ui::View {
public:
    static constexpr double boxSide = 140;
    static constexpr double iconSide = 40;
    static constexpr double maximumTextWidth = 280;
    static constexpr double appearDuration = 0.3;

    explicit XQProgressToast(const ui::Rect& frame = {});
    static std::shared_ptr<XQProgressToast> initWithFrame(const ui::Rect& frame = {});
    ~XQProgressToast() override;

    const std::shared_ptr<ui::View>& iconView() const { return m_iconView; }
    // Replaces the icon in the box (null: none).
    void setIconView(std::shared_ptr<ui::View> iconView);
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::string& subtitle() const { return m_subtitle; }
    void setSubtitle(std::string subtitle);
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // 0 fade, 1 zoom.
    int32_t animationType() const { return m_animationType; }
    void setAnimationType(int32_t type) { m_animationType = type; }
    // Kept only: the box is always centred.
    int32_t position() const { return m_position; }
    void setPosition(int32_t position) { m_position = position; }

    void showInView(const std::shared_ptr<ui::View>& view);
    void hide();
    void layoutSubviews() override;

    const std::shared_ptr<ui::View>& centerView() const { return m_centerView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return m_subTitleLabel; }

private:
    std::shared_ptr<ui::View> m_centerView;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::Label> m_subTitleLabel;
    std::shared_ptr<ui::View> m_iconView;
    int32_t m_animationType = 0;
    int32_t m_position = 1;
    std::string m_title;
    std::string m_subtitle;
    double m_duration = 0;
};
