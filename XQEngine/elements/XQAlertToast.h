#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

// A centred card with a bold title and a message over a lightly dimmed full-window background,
// shown in the application window and hidden on request (it does not hide by itself); title and
// message may change while it shows. Main thread only.
class XQAlertToast : public ui::View {
public:
    static constexpr double fadeDuration = 0.2;

    explicit XQAlertToast(const ui::Rect& frame = {});
    static std::shared_ptr<XQAlertToast> create(const ui::Rect& frame = {});
    ~XQAlertToast() override;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);

    // Nothing while it is already in a view.
    void show();
    void hide();
    void layoutSubviews() override;

    std::shared_ptr<ui::View> containerView() const { return m_containerView.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return m_titleLabel.lock(); }
    std::shared_ptr<ui::Label> messageLabel() const { return m_messageLabel.lock(); }

private:
    std::string m_title;
    std::string m_message;
    std::weak_ptr<ui::View> m_containerView;
    std::weak_ptr<ui::Label> m_titleLabel;
    std::weak_ptr<ui::Label> m_messageLabel;
};
