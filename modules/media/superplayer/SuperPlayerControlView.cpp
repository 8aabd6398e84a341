/*
 * Draws the default controls laid over a player: a top bar with back button, title and four
 * optional buttons, and a bottom bar with the time text and the full screen button. Title,
 * progress and hidden buttons are set from outside, while taps on back and full screen go out
 * through the callbacks in m_actions. Whether an optional button is disabled is stored nowhere but
 * in its hidden flag, which the getters and the layout both read.
 */
#include "modules/media/superplayer/SuperPlayerControlView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double barHeight = 40;
constexpr double buttonSize = 40;

std::string clockText(double seconds)
{
    // Negative, zero and NaN times all show as 00:00, since none is greater than zero. Fractions
    // are cut, not rounded, and minutes run past 59 without an hour part: 75.9 gives "01:15" and
    // 3725 gives "62:05".
    long long whole = seconds > 0 ? std::llround(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::shared_ptr<ui::Button> barButton(const std::string& title)
{
    auto button
        = ui::Button::create(ui::ButtonType::Custom, ui::Rect { { 0, 0 }, { buttonSize, buttonSize } });
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    return button;
}

} // namespace

// Does nothing by default, so a control view without a time display need not override it.
void SuperPlayerControlView::setProgress(double, double)
{
}

SuperPlayerDefaultControlView::SuperPlayerDefaultControlView(const ui::Rect& frame)
    : SuperPlayerControlView(frame)
    , m_topBar(ui::View::create())
    , m_bottomBar(ui::View::create())
    , m_backButton(barButton("<"))
    , m_titleLabel(ui::Label::create())
    , m_danmakuButton(barButton("D"))
    , m_captureButton(barButton("C"))
    , m_moreButton(barButton("..."))
    , m_pipButton(barButton("P"))
    , m_timeLabel(ui::Label::create())
    , m_fullScreenButton(barButton("[ ]"))
{
    setBackgroundColor(ui::Color::clear());
    auto shade = ui::Color { 0, 0, 0, 0.4 };
    m_topBar->setBackgroundColor(shade);
    m_bottomBar->setBackgroundColor(shade);
    m_titleLabel->setTextColor(ui::Color::white());
    m_titleLabel->setFont(ui::Font::systemFont(15));
    m_timeLabel->setTextColor(ui::Color::white());
    m_timeLabel->setFont(ui::Font::systemFont(12));
    m_timeLabel->setText(clockText(0) + " / " + clockText(0));
    // The list type is spelled out because the members are pointers to different classes, and a
    // braced list needs one common element type.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>> {
             m_backButton, m_titleLabel, m_danmakuButton, m_captureButton, m_moreButton, m_pipButton })
        m_topBar->addSubview(view);
    m_bottomBar->addSubview(m_timeLabel);
    m_bottomBar->addSubview(m_fullScreenButton);
    addSubview(m_topBar);
    addSubview(m_bottomBar);
    // The callback is looked up at the tap, so one set or replaced after construction takes
    // effect, and an empty one makes the tap do nothing. The same holds for the full screen
    // button.
    m_backButton->addTarget(
        [this](ui::Control&) {
            if (m_actions.back)
                m_actions.back();
        },
        ui::ControlEventTouchUpInside);
    m_fullScreenButton->addTarget(
        [this](ui::Control&) {
            if (m_actions.fullScreen)
                m_actions.fullScreen();
        },
        ui::ControlEventTouchUpInside);
}

std::shared_ptr<SuperPlayerDefaultControlView> SuperPlayerDefaultControlView::create()
{
    return std::make_shared<SuperPlayerDefaultControlView>();
}

void SuperPlayerDefaultControlView::setTitle(const std::string& title)
{
    SuperPlayerControlView::setTitle(title);
    m_titleLabel->setText(title);
}

// For example, 75 and 200 seconds give "01:15 / 03:20".
void SuperPlayerDefaultControlView::setProgress(double currentTime, double duration)
{
    m_timeLabel->setText(clockText(currentTime) + " / " + clockText(duration));
}

// Disabling hides the button instead of greying it out, and the next layout closes the gap it
// leaves. The other three setters work the same way.
void SuperPlayerDefaultControlView::setDisableDanmakuBtn(bool disable)
{
    m_danmakuButton->setHidden(disable);
}

void SuperPlayerDefaultControlView::setDisableCaptureBtn(bool disable)
{
    m_captureButton->setHidden(disable);
}

void SuperPlayerDefaultControlView::setDisableMoreBtn(bool disable)
{
    m_moreButton->setHidden(disable);
}

void SuperPlayerDefaultControlView::setDisablePipBtn(bool disable)
{
    m_pipButton->setHidden(disable);
}

bool SuperPlayerDefaultControlView::disableDanmakuBtn() const
{
    return m_danmakuButton->isHidden();
}

bool SuperPlayerDefaultControlView::disableCaptureBtn() const
{
    return m_captureButton->isHidden();
}

bool SuperPlayerDefaultControlView::disableMoreBtn() const
{
    return m_moreButton->isHidden();
}

bool SuperPlayerDefaultControlView::disablePipBtn() const
{
    return m_pipButton->isHidden();
}

void SuperPlayerDefaultControlView::setFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    // A page may have moved the top bar out of sight, so entering full screen brings it back to
    // the top edge. Leaving full screen does not touch its position.
    if (fullScreen) {
        ui::Rect top = m_topBar->frame();
        top.origin.y = 0;
        m_topBar->setFrame(top);
    }
}

void SuperPlayerDefaultControlView::layoutSubviews()
{
    SuperPlayerControlView::layoutSubviews();
    ui::Rect area = bounds();
    double width = area.size.width;
    // The top bar keeps a y of its own (a page may move it out of sight); only its width follows.
    ui::Rect top = m_topBar->frame();
    m_topBar->setFrame(ui::Rect { { 0, top.origin.y }, { width, barHeight } });
    m_backButton->setFrame(ui::Rect { { 0, 0 }, { buttonSize, buttonSize } });
    double right = width;
    // Buttons are packed from the right edge inwards, and hidden ones take no room. At width 320
    // with all shown they start at 280, 240, 200 and 160, leaving the title 120 wide; with capture
    // hidden, danmaku moves to 200 and the title gets 160.
    for (const auto& button : { m_pipButton, m_moreButton, m_captureButton, m_danmakuButton }) {
        if (button->isHidden())
            continue;
        right -= buttonSize;
        button->setFrame(ui::Rect { { right, 0 }, { buttonSize, buttonSize } });
    }
    // The width is held at zero for narrow views: at 150 with four buttons, right ends at -10 and
    // the difference would be negative.
    m_titleLabel->setFrame(ui::Rect { { buttonSize, 0 }, { std::max(0.0, right - buttonSize), barHeight } });
    m_bottomBar->setFrame(ui::Rect { { 0, area.size.height - barHeight }, { width, barHeight } });
    // Starts 8 in from the left and ends where the full screen button begins: at width 320 it
    // spans 8 to 280.
    m_timeLabel->setFrame(ui::Rect { { 8, 0 }, { std::max(0.0, width - buttonSize - 8), barHeight } });
    m_fullScreenButton->setFrame(ui::Rect { { width - buttonSize, 0 }, { buttonSize, buttonSize } });
}
