#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

// The title block above an action sheet's rows: a grey centred text of any number of lines in a
// box of the sheet's width, its top corners rounded. A tap on it is taken here and closes nothing.
class XQActionSheetTitleView : public ui::View {
public:
    XQActionSheetTitleView();
    static std::shared_ptr<XQActionSheetTitleView> initWithTitle(const std::string& title);
    ~XQActionSheetTitleView() override;

    void resizeForPortraitOrientation();
    void resizeForLandscapeOrientation();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }

private:
    void build(const std::string& title);

    std::shared_ptr<ui::Label> m_titleLabel;
};
