/*
 * Shows a centred box with an optional icon, title and subtitle over a given view and takes it
 * down again. Changing the icon or a text asks for a new layout; layoutSubviews then fills the
 * labels, decides which are hidden and sizes the box from what is present. showInView attaches the
 * toast, plays the appear animation and, for a positive duration, schedules hide under one key, so
 * that a later show or hide can cancel the pending call.
 */
#include "XQEngine/elements/XQProgressToast.h"

#include "XQEngine/elements/XQProgress.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace {

constexpr const char* progressHideKey = "hide";

} // namespace

XQProgressToast::XQProgressToast(const ui::Rect& frame)
    : ui::View(frame)
    , m_centerView(ui::View::create())
    , m_titleLabel(XQProgress::overlayLabel(15))
    , m_subTitleLabel(XQProgress::overlayLabel(12))
{
    XQProgress::styleOverlay(*this, *m_centerView);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::charWrap);
    m_subTitleLabel->setNumberOfLines(1);
    m_centerView->addSubview(m_titleLabel);
    m_centerView->addSubview(m_subTitleLabel);
    addSubview(m_centerView);
}

std::shared_ptr<XQProgressToast> XQProgressToast::initWithFrame(const ui::Rect& frame)
{
    return std::make_shared<XQProgressToast>(frame);
}

XQProgressToast::~XQProgressToast()
{
    // The delayed hide is registered with this object as its owner, so it is dropped before the
    // address stops being valid.
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQProgressToast::setIconView(std::shared_ptr<ui::View> iconView)
{
    if (m_iconView)
        m_iconView->removeFromSuperview();
    m_iconView = std::move(iconView);
    if (m_iconView)
        m_centerView->addSubview(m_iconView);
    setNeedsLayout();
}

void XQProgressToast::setTitle(std::string title)
{
    m_title = std::move(title);
    setNeedsLayout();
}

void XQProgressToast::setSubtitle(std::string subtitle)
{
    m_subtitle = std::move(subtitle);
    setNeedsLayout();
}

void XQProgressToast::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_titleLabel->setText(m_title);
    m_subTitleLabel->setText(m_subtitle);
    ui::Size size = bounds().size;
    bool hasTitle = !m_title.empty();
    bool hasSubtitle = !m_subtitle.empty();
    m_titleLabel->setHidden(!hasTitle);
    m_subTitleLabel->setHidden(!hasSubtitle);
    auto centerBox = [&](double width, double height) {
        m_centerView->setFrame(ui::Rect((size.width - width) / 2, (size.height - height) / 2, width, height));
    };
    if (m_iconView) {
        // In the 140-point box the icon spans y 30 to 70. With both texts the title takes 75 to 95
        // and the subtitle 100 to 116; a single text sits at 90 to 110.
        centerBox(boxSide, boxSide);
        ui::Rect icon((boxSide - iconSide) / 2, 30, iconSide, iconSide);
        double textWidth = boxSide - 32;
        if (hasTitle && hasSubtitle) {
            m_iconView->setFrame(icon);
            m_titleLabel->setFrame(ui::Rect(16, 75, textWidth, 20));
            m_subTitleLabel->setFrame(ui::Rect(16, 100, textWidth, 16));
        } else if (hasTitle || hasSubtitle) {
            m_iconView->setFrame(icon);
            (hasTitle ? m_titleLabel : m_subTitleLabel)->setFrame(ui::Rect(16, 90, textWidth, 20));
        } else {
            // An icon alone replaces the box set above with an 80-point one, the icon at (80 - 40)
            // / 2 = 20 on both axes.
            centerBox(80, 80);
            m_iconView->setFrame(ui::Rect((80 - iconSide) / 2, (80 - iconSide) / 2, iconSide, iconSide));
        }
        return;
    }
    if (!hasTitle && !hasSubtitle)
        return;
    // Without an icon the box fits one text; a subtitle beside a title is not shown.
    auto& label = hasTitle ? m_titleLabel : m_subTitleLabel;
    // Lasts for this pass only: the next layout sets the hidden flag from the text again.
    if (hasTitle)
        m_subTitleLabel->setHidden(true);
    ui::Size measured = label->sizeThatFits({ maximumTextWidth, 1e7 });
    label->setFrame(ui::Rect(10, 10, measured.width, measured.height));
    // The label keeps 10 points on each side; a measured width of 100.6 gives a box of 120.
    centerBox(std::trunc(measured.width + 20), std::trunc(measured.height + 20));
}

void XQProgressToast::showInView(const std::shared_ptr<ui::View>& view)
{
    // Without this, a hide left from an earlier show would cut the new one short. It runs before
    // the null check, so a null view also stops the countdown.
    base::RunLoop::main().cancelDelayedCalls(this, progressHideKey);
    if (!view)
        return;
    view->addSubview(shared());
    setNeedsLayout();
    if (m_animationType == 1) {
        m_centerView->setTransform(ui::AffineTransform::scale(0.5, 0.5));
        ui::View::animate(
            appearDuration, [this] { m_centerView->setTransform(ui::AffineTransform::identity()); });
    } else {
        m_centerView->setAlpha(0);
        ui::View::animate(appearDuration, [this] { m_centerView->setAlpha(1); });
    }
    if (m_duration > 0) {
        // Held weakly so that a pending hide does not keep a discarded toast alive.
        std::weak_ptr<ui::View> weak = shared();
        base::RunLoop::main().performAfter(
            m_duration,
            [weak] {
                if (auto self = std::static_pointer_cast<XQProgressToast>(weak.lock()))
                    self->hide();
            },
            this, base::RunLoopMode::Default, progressHideKey);
    }
}

void XQProgressToast::hide()
{
    base::RunLoop::main().cancelDelayedCalls(this, progressHideKey);
    removeFromSuperview();
}
