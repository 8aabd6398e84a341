#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace ui {
class Toolbar;
class ViewController;
}

// The bottom sheet every picker mode is shown in: it dims its host view and slides up a panel with
// a toolbar (Cancel and Done) above a 216-point picker area. Cancel runs the cancel handler, Done
// the done handler with the picker view; either then slides the panel away and takes the sheet
// out of its host, which releases it and its picker. A tap on the dimmed area does nothing. Main
// thread.
class QNTPickerContainerView : public ui::View {
public:
    static constexpr double toolbarHeight = 44;
    static constexpr double pickerHeight = 216;
    static constexpr double animationDuration = 0.2;

    explicit QNTPickerContainerView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTPickerContainerView> create()
    {
        return std::make_shared<QNTPickerContainerView>();
    }

    // The sliding panel and its toolbar, made on first use.
    const std::shared_ptr<ui::View>& contentView();
    const std::shared_ptr<ui::Toolbar>& toolbar();
    const std::shared_ptr<ui::View>& pickerView() const { return m_pickerView; }
    // Also puts the view into the panel (a former picker view leaves it).
    void setPickerView(std::shared_ptr<ui::View> pickerView);
    void setCancelBlock(std::function<void()> block) { m_cancelBlock = std::move(block); }
    void setDoneBlock(std::function<void(const std::shared_ptr<ui::View>&)> block)
    {
        m_doneBlock = std::move(block);
    }

    // Covers the controller's view and slides the panel up; nothing when the sheet is shown already.
    void showInViewController(ui::ViewController& viewController);
    // Slides the panel down, then leaves the host.
    void removeView();
    // Only the first of the two buttons pressed while the sheet is up counts.
    void cancelAction();
    void doneAction();
    bool isClosing() const { return m_closing; }
    // The action of the sheet's pan recogniser: keeps pans from the page below.
    void defaultGesture() { }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::Toolbar> m_toolbar;
    std::shared_ptr<ui::View> m_pickerView;
    std::function<void()> m_cancelBlock;
    std::function<void(const std::shared_ptr<ui::View>&)> m_doneBlock;
    // Set once the panel slides away: the buttons answer only once, and layout leaves it moving.
    bool m_closing = false;
};
