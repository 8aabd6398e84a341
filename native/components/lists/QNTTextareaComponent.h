#pragma once

#include "native/components/lists/QNTInputBaseComponent.h"

#include <memory>

class QNTTextView;
namespace ui {
class Toolbar;
}

// "textarea": several lines of text in a QNTTextView (system font of 13 points, the plain return
// key), with a confirm bar (a Done button) above the keyboard unless "show-confirm-bar" is
// false, and a height that follows the text under "auto-height".
class QNTTextareaComponent : public QNTInputBaseComponent {
public:
    // Made on first use with a zero frame and the page context.
    const std::shared_ptr<QNTTextView>& textView();
    // Made on first use: the width of the screen, 44 high, one Done item that ends editing.
    const std::shared_ptr<ui::Toolbar>& toolbar();
    bool showConfirmBar() const { return m_showConfirmBar; }

    std::shared_ptr<ui::View> inputView() override;
    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;
    void setStyle(const QNTStyleDictionary& style) override;
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void doneAction();

private:
    std::shared_ptr<QNTTextView> m_textView;
    std::shared_ptr<ui::Toolbar> m_toolbar;
    bool m_showConfirmBar { false };
};
