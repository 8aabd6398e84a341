/*
 * Shows a short text in a padded box that fades in over a view and removes itself again. The
 * constructor measures the text and sizes the box; showInView places it, starts the fade-in and
 * schedules hideAnimation, and the end of the fade-out takes the toast out of its parent. The
 * scheduled blocks hold a shared pointer to the toast, so the caller need not keep it, but a
 * shared_ptr must own it before it is shown.
 */
#include "XQEngine/elements/XQToast.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <cmath>

XQToast::XQToast(const std::string& text, double duration, std::string position)
    : m_duration(duration)
    , m_position(std::move(position))
    , m_label(ui::Label::create())
{
    auto font = ui::Font::boldSystemFont(14);
    m_label->setFont(font);
    m_label->setNumberOfLines(0);
    m_label->setText(text);
    ui::Size measured = m_label->sizeThatFits({ maximumTextWidth, 1e7 });
    m_label->setFrame(ui::Rect(9, 8, measured.width, measured.height));
    m_label->setBackgroundColor(ui::Color::clear());
    m_label->setTextColor(ui::Color::white());
    m_label->setTextAlignment(ui::TextAlignment::center);
    m_label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    // The box leaves the label's offset free on both sides: text measured as 100 by 17 gives 118
    // by 33.
    setFrame(ui::Rect(0, 0, measured.width + 18, measured.height + 16));
    setAutoresizingMask(
        ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    layer()->setCornerRadius(5);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(ui::Color(0.5, 0.5, 0.5, 0.5));
    setBackgroundColor(ui::Color(0.2, 0.2, 0.2, 0.75));
    setAlpha(0);
    addSubview(m_label);
}

std::shared_ptr<XQToast> XQToast::initWithText(const std::string& text, double duration, std::string position)
{
    return std::make_shared<XQToast>(text, duration, std::move(position));
}

XQToast::~XQToast()
{
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQToast::showInView(const std::shared_ptr<ui::View>& view)
{
    showInView(view, 0);
}

void XQToast::showInView(const std::shared_ptr<ui::View>& view, double additionalOffy)
{
    if (!view)
        return;
    ui::Size size = bounds().size;
    ui::Size host = view->bounds().size;
    // With a host 640 high and a toast 33 high, the bottom position is 640 - 33 - 40 = 567. The
    // extra offset does not affect "middle".
    double y;
    if (m_position == "top")
        y = additionalOffy + edgeDistance;
    else if (m_position == "middle")
        y = (host.height - size.height) / 2;
    else
        y = host.height - size.height - edgeDistance - additionalOffy;
    y = std::trunc(y);
    setFrame(ui::Rect((host.width - size.width) / 2, y, size.width, size.height));
    view->addSubview(shared());
    showAnimation();
    // The toast keeps itself until it has faded out.
    auto self = sharedAs<XQToast>();
    // The delay counts from the start of the fade-in, so with a duration of 2 the fade-out starts
    // at 2 s and the toast is removed at about 2.3 s.
    base::RunLoop::main().performAfter(
        m_duration, [self] { self->hideAnimation(); }, this, base::RunLoopMode::Common, "hideAnimation");
}

void XQToast::showAnimation()
{
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseIn;
    ui::View::animate(fadeDuration, 0, options, [this] { setAlpha(1); });
}

void XQToast::hideAnimation()
{
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    auto self = sharedAs<XQToast>();
    ui::View::animate(
        fadeDuration, 0, options, [this] { setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}
