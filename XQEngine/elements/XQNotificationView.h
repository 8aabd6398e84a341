#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class BlurView;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

// An in-app notice in the manner of a system banner: a rounded, blurred card in a window of its
// own just above the status bar, the application's icon and name in a top strip and the notice's
// title, subtitle and content below. It slides down from above the screen, stays for the
// notice's duration and slides back up. A tap posts "kEventsNoticeClickedNotification" and
// closes it; a vertical drag holds it, an upward fling dismisses it. Main thread only.
class XQNotificationView : public ui::Window {
public:
    // The shown record: a message notice (type 0) or a local notification (type 1).
    struct Notice {
        int64_t type = 0;
        base::Value extra; // null: none
        std::optional<std::string> title;
        std::optional<std::string> subtitle;
        std::optional<std::string> content;
        double duration = 0; // seconds; below 1 means 5
    };

    static constexpr const char* noticeClickedNotification = "kEventsNoticeClickedNotification";
    static constexpr double slideDuration = 0.3;
    static constexpr double defaultDuration = 5;

    XQNotificationView();
    static std::shared_ptr<XQNotificationView> init();
    ~XQNotificationView() override;

    void showNotification(const Notice& notice);
    void hide();
    // Hides at once, without animation, and cancels the timed hide.
    void remove();
    // The banner's resting top.
    int64_t getOffy() const;

    void handleTapGesture(ui::TapGestureRecognizer& recognizer);
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);
    void draw(cairo_t* cr, const ui::Rect& rect) override;

    int64_t upSideHeight() const { return m_upSideHeight; }
    int64_t downSideHeight() const { return m_downSideHeight; }
    int64_t edge() const { return m_edge; }
    int64_t width() const { return m_width; }
    const Notice& notification() const { return m_notice; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<ui::Label>& appNameView() const { return m_appNameView; }
    const std::shared_ptr<ui::Label>& titleView() const { return m_titleView; }
    const std::shared_ptr<ui::Label>& subtitleView() const { return m_subtitleView; }
    const std::shared_ptr<ui::Label>& contentView() const { return m_contentView; }

private:
    void build();
    void scheduleHide();
    void cancelHide();

    int64_t m_upSideHeight = 36;
    int64_t m_downSideHeight = 36;
    int64_t m_edge = 10;
    int64_t m_width = 0;
    std::shared_ptr<ui::BlurView> m_blurView;
    std::shared_ptr<ui::ImageView> m_iconView;
    std::shared_ptr<ui::Label> m_appNameView;
    std::shared_ptr<ui::Label> m_titleView;
    std::shared_ptr<ui::Label> m_subtitleView;
    std::shared_ptr<ui::Label> m_contentView;
    Notice m_notice;
};
