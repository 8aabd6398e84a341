/*
 * One card window is built once and refilled for every notice. showNotification stores the notice,
 * fits the labels from top to bottom, places the window just above the screen and slides it down,
 * then starts a timer that calls hide. A tap or the start of a drag cancels that timer, and a drag
 * that doesn't dismiss the card starts it again. Instances come from init, because the views and
 * gesture recognisers are set up there and not in the constructor.
 */
#include "XQEngine/elements/XQNotificationView.h"

#include "XQEngine/elements/XQElementWindows.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* hideKey = "hide";
constexpr double cardRadius = 14;

} // namespace

XQNotificationView::XQNotificationView()
    : ui::Window(ui::Rect())
{
}

std::shared_ptr<XQNotificationView> XQNotificationView::init()
{
    // build runs after make_shared because it calls sharedAs, which needs a shared pointer that
    // already owns the banner.
    auto banner = std::make_shared<XQNotificationView>();
    banner->build();
    return banner;
}

XQNotificationView::~XQNotificationView()
{
    // Without a key this drops every delayed call registered for this object, so none stays queued
    // under the address of a destroyed banner.
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQNotificationView::build()
{
    ui::Rect screen = ui::Screen::main().bounds();
    // The shorter side is used, so the card is equally wide in both orientations. On a 390 by 844
    // screen it is 374 points, which leaves 8 on each side in portrait and 235 in landscape.
    m_width = static_cast<int64_t>(std::trunc(std::min(screen.width(), screen.height()) - 16));
    const double width = static_cast<double>(m_width);
    const double up = static_cast<double>(m_upSideHeight);
    const double edge = static_cast<double>(m_edge);
    setWindowLevel(ui::WindowLevelStatusBar + 1);
    setBackgroundColor(ui::Color::clear());
    setFrame(ui::Rect((screen.width() - width) / 2, 0, width, 72));
    layer()->setShadowOffset(ui::Size { 0, 2 });
    layer()->setShadowColor(ui::Color::black());
    layer()->setShadowRadius(15);
    layer()->setShadowOpacity(0.25);

    m_blurView = std::make_shared<ui::BlurView>(ui::BlurEffectStyle::Regular, bounds());
    m_blurView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Clipping is set on the blur view and not on the window, whose shadow has to show outside the
    // rounded card.
    m_blurView->setClipsToBounds(true);
    m_blurView->layer()->setCornerRadius(cardRadius);
    // Decoration only: taps and drags belong to the banner's own recognisers.
    m_blurView->setUserInteractionEnabled(false);
    addSubview(m_blurView);

    m_iconView = ui::ImageView::create(XQElementWindows::applicationIcon());
    // With a strip of 36 and an edge of 10 the icon is 16 points square. The name then starts at
    // 36 and ends 70 points before the card's right side.
    double icon = up - 2 * edge;
    m_iconView->setFrame(ui::Rect(edge, edge, icon, icon));
    addSubview(m_iconView);

    m_appNameView = ui::Label::create();
    m_appNameView->setFont(ui::Font::systemFont(13));
    m_appNameView->setTextColor(XQColor::labelBlackColor());
    m_appNameView->setText(XQAppUtils::getAppName().value_or(""));
    double nameX = icon + 2 * edge;
    m_appNameView->setFrame(ui::Rect(nameX, edge, width - 70 - nameX, up - 2 * edge));
    addSubview(m_appNameView);

    auto textFont = ui::Font::systemFont(15, ui::FontWeight::medium);
    // The zero heights are placeholders until a notice is shown. The title's top is kept, since
    // showNotification reads it back from the frame, while the tops of the other two labels are
    // worked out anew each time.
    m_titleView = ui::Label::create(ui::Rect(edge, up, width - 2 * edge, 0));
    m_titleView->setFont(textFont);
    m_subtitleView = ui::Label::create(ui::Rect(edge, up + edge, width - 2 * edge, 0));
    m_subtitleView->setFont(textFont);
    m_contentView = ui::Label::create(ui::Rect(edge, up + edge, width - 2 * edge, 0));
    m_contentView->setFont(ui::Font::systemFont(15));
    m_contentView->setNumberOfLines(2);
    for (const auto& label : { m_titleView, m_subtitleView, m_contentView })
        addSubview(label);

    // The window holds its recognisers, so a strong reference in their callbacks would form a
    // cycle and keep the banner alive.
    std::weak_ptr<XQNotificationView> weak = sharedAs<XQNotificationView>();
    addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::TapGestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handleTapGesture(recognizer);
    }));
    addGestureRecognizer(ui::PanGestureRecognizer::create([weak](ui::PanGestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handlePanGesture(recognizer);
    }));
}

int64_t XQNotificationView::getOffy() const
{
    double top = XQViewLayout::globalSafeAreaInsets().top;
    // A top inset of 47 gives 47. An inset of 20 or less, or 20.9 after truncation, gives the
    // plain edge of 10.
    return std::trunc(top) > 20 ? static_cast<int64_t>(std::trunc(top)) : m_edge;
}

void XQNotificationView::showNotification(const Notice& notice)
{
    m_notice = notice;
    if (m_notice.duration < 1)
        m_notice.duration = defaultDuration;
    // A timer left from the previous notice would otherwise close this one early.
    cancelHide();
    const double width = static_cast<double>(m_width);
    const double edge = static_cast<double>(m_edge);
    const double up = static_cast<double>(m_upSideHeight);

    // Only the height comes from the measurement. The width follows from the card with equal
    // margins, so x = 10 on a 374 point card gives 354. A missing text is set as empty, which
    // clears the previous notice's text.
    auto fitLine = [&](ui::Label& label, const std::optional<std::string>& text, double top) {
        label.setText(text.value_or(""));
        double x = label.frame().x();
        ui::Size fitted = label.sizeThatFits({ 0, 0 });
        label.setFrame(ui::Rect(x, top, width - 2 * x, fitted.height));
    };
    fitLine(*m_titleView, m_notice.title, m_titleView->frame().y());
    // Each label starts where the one above ends, so the title must be fitted before the subtitle,
    // and the subtitle before the content.
    fitLine(*m_subtitleView, m_notice.subtitle, m_titleView->frame().maxY());
    m_contentView->setText(m_notice.content.value_or(""));
    double x = m_contentView->frame().x();
    double contentWidth = width - 2 * x;
    double contentHeight = m_contentView->sizeThatFits({ contentWidth, 1e7 }).height;
    m_contentView->setFrame(ui::Rect(x, m_subtitleView->frame().maxY(), contentWidth, contentHeight));

    // The edge plus 4 becomes 14 points of space under the content. Heights of 18, 18 and 36 give
    // 86 here and a card of 122, while the content ends at 108.
    m_downSideHeight = static_cast<int64_t>(std::trunc(m_titleView->frame().height() + edge + 4
        + m_subtitleView->frame().height() + m_contentView->frame().height()));
    const double height = up + static_cast<double>(m_downSideHeight);
    setFrame(ui::Rect(frame().x(), -height, width, height));
    setHidden(false);
    setNeedsDisplay();

    auto self = sharedAs<XQNotificationView>();
    double top = static_cast<double>(getOffy());
    ui::View::animate(
        slideDuration,
        [this, top] {
            ui::Rect moved = frame();
            moved.origin.y = top;
            setFrame(moved);
        },
        [self](bool) { self->setHidden(false); });
    // The time runs from the start of the slide, so the 0.3 seconds of sliding in count towards
    // the duration.
    scheduleHide();
}

// The call is registered under this object and hideKey, the pair cancelHide looks for. Its weak
// reference lets the banner be destroyed while the timer is pending.
void XQNotificationView::scheduleHide()
{
    std::weak_ptr<XQNotificationView> weak = sharedAs<XQNotificationView>();
    base::RunLoop::main().performAfter(
        m_notice.duration,
        [weak] {
            if (auto self = weak.lock())
                self->hide();
        },
        this, base::RunLoopMode::Common, hideKey);
}

void XQNotificationView::cancelHide()
{
    base::RunLoop::main().cancelDelayedCalls(this, hideKey);
}

// A pending timed hide is not cancelled here; the gesture handlers do that themselves. The
// transform left by a drag is reset only once the window is hidden, so the reset isn't seen.
void XQNotificationView::hide()
{
    auto self = sharedAs<XQNotificationView>();
    ui::View::animate(
        slideDuration,
        [this] {
            ui::Rect moved = frame();
            moved.origin.y = -moved.height();
            setFrame(moved);
        },
        [self](bool) {
            self->setHidden(true);
            self->setTransform(ui::AffineTransform::identity());
        });
}

void XQNotificationView::remove()
{
    cancelHide();
    setHidden(true);
}

void XQNotificationView::handleTapGesture(ui::TapGestureRecognizer& recognizer)
{
    if (recognizer.state() != ui::GestureRecognizerState::Ended)
        return;
    base::Value info = base::Value::object();
    info["type"] = m_notice.type;
    // The "value" key is left out when there is no extra, so observers must allow for its absence.
    if (!m_notice.extra.is_null())
        info["value"] = m_notice.extra;
    base::NotificationCenter::defaultCenter().post(noticeClickedNotification, nullptr, std::move(info));
    cancelHide();
    hide();
}

void XQNotificationView::handlePanGesture(ui::PanGestureRecognizer& recognizer)
{
    const double height = static_cast<double>(m_upSideHeight + m_downSideHeight);
    double dy = recognizer.translationInView(this).y;
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
        cancelHide();
        break;
    case ui::GestureRecognizerState::Changed:
        // The transform still holds the last accepted drag, so both values count against the
        // height. With a height of 122 and 60 already applied, 61 passes and 62 is ignored. Upward
        // drags give negative sums and pass.
        if (std::trunc(dy + transform().ty) < height)
            setTransform(ui::AffineTransform::translation(0, dy));
        break;
    // Every state other than Began and Changed lands here, so a cancelled drag also ends in a hide
    // or a return to rest.
    default: {
        double vy = recognizer.velocityInView(this).y;
        // Both an upward velocity and enough distance are needed. For a height of 122 the limit is
        // -30.5, so the truncated top must be -31 or less.
        if (vy < 0 && std::trunc(frame().y()) < -0.25 * height) {
            hide();
            break;
        }
        // Began cancelled the timer, so it is started again with the full duration once the card
        // is back in place.
        auto self = sharedAs<XQNotificationView>();
        ui::View::animate(
            slideDuration, [this] { setTransform(ui::AffineTransform::identity()); },
            [self](bool) { self->scheduleHide(); });
        break;
    }
    }
}

void XQNotificationView::draw(cairo_t*, const ui::Rect&)
{
    // The blur view carries the card's look on current systems: the card's own fill is clear.
}
