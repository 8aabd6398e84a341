#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Label;
}
class XQProgressIndicatorView;

// The modal progress HUD: a dark rounded 140-point box with the spinning ring, a title and a
// subtitle, centred in a clear view that covers the area the caller chooses (a whole window's
// view makes it modal: the clear view takes the touches). The caller adds it to a view, then
// calls show; hide takes it out again. Main thread only.
class XQProgress : public ui::View {
public:
    static constexpr double boxSide = 140;
    static constexpr double appearDuration = 0.2;

    explicit XQProgress(const ui::Rect& frame = {});
    // Covers the view's bounds (it is not added to the view).
    static std::shared_ptr<XQProgress> initWithView(const ui::View& view);
    static std::shared_ptr<XQProgress> initWithFrame(const ui::Rect& frame);
    ~XQProgress() override;

    // 0 fade, 1 zoom.
    int32_t animationType() const { return m_animationType; }
    void setAnimationType(int32_t type) { m_animationType = type; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::string& subTitle() const { return m_subTitle; }
    void setSubTitle(std::string subTitle);

    // Nothing while already showing (new texts show at the next layout).
    void show();
    void hide();
    bool isShowing() const;
    void layoutSubviews() override;

    // The look the HUD and the icon toast share: a clear view with flexible margins holding a
    // black box at alpha 0.8 with corner radius 10, and white centred bold labels.
    static void styleOverlay(ui::View& overlay, ui::View& box);
    static std::shared_ptr<ui::Label> overlayLabel(double fontSize);

    const std::shared_ptr<ui::View>& centreView() const { return m_centreView; }
    const std::shared_ptr<XQProgressIndicatorView>& indicatorView() const { return m_indicatorView; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::Label>& subTitleLabel() const { return m_subTitleLabel; }

private:
    std::shared_ptr<ui::View> m_centreView;
    std::shared_ptr<XQProgressIndicatorView> m_indicatorView;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::Label> m_subTitleLabel;
    int32_t m_animationType = 0;
    std::string m_title;
    std::string m_subTitle;
};
