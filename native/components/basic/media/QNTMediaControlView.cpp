/*
 * Builds and lays out the media control bar, and translates between seconds and the slider's 0 to
 * 100 scale. The player view pushes times, the buffered share and the playing state in through
 * setters. Touches go the other way: a handler updates the bar first and then tells the delegate,
 * if one is still alive. The total time links both directions, since slider positions mean nothing
 * until it is set, and reset clears it for a new source.
 */
#include "native/components/basic/media/QNTMediaControlView.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "native/components/basic/QNTProgressView.h"
#include "native/components/lists/QNTSlider.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<ui::Button> iconButton(const char* normalIcon, const char* selectedIcon, double fontSize)
{
    auto button = ui::Button::create(ui::ButtonType::Custom);
    // Both icons are set up front, so switching the selected state is enough to change the
    // picture.
    button->setTitle(QNTIconFont::iconCodeWithType(normalIcon), ui::ControlStateNormal);
    button->setTitle(QNTIconFont::iconCodeWithType(selectedIcon), ui::ControlStateSelected);
    button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    if (auto font = QNTIconFont::iconFontWithSize(fontSize))
        button->titleLabel()->setFont(font);
    button->sizeToFit();
    return button;
}

std::shared_ptr<ui::Label> timeLabel(const char* text)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->sizeToFit();
    return label;
}

} // namespace

QNTMediaControlView::QNTMediaControlView(const ui::Rect& frame, bool showFullScreenBtn)
    : ui::View(frame)
    , m_showFullScreenBtn(showFullScreenBtn)
{
    setBackgroundColor(ui::Color(0, 0, 0, 0.5));

    m_playBtn = iconButton("play", "pause", 23);
    // The handlers hold a plain this: no shared pointer to the bar exists during construction, and
    // holding one would make a cycle through the button the bar owns.
    m_playBtn->addTarget([this](ui::Control&) { onPlayBtnAction(); }, ui::ControlEventTouchUpInside);

    m_currentTimeLabel = timeLabel("00:00");
    m_totalTimeLabel = timeLabel("-:-");

    m_progressView = std::make_shared<QNTProgressView>();
    m_progressView->setProgressTintColor(XQColor::colorFromNSString("#aaa").value_or(ui::Color::white()));
    m_progressView->setTrackTintColor(XQColor::colorFromNSString("#ccc").value_or(ui::Color::white()));

    m_slider = QNTSlider::create();
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(100);
    m_slider->setThumbSize(15);
    // The part of the track not yet played is clear so that the buffered share drawn behind it
    // shows through.
    m_slider->setMaximumTrackTintColor(ui::Color::clear());
    m_slider->setMinimumTrackTintColor(XQColor::colorFromNSString("#ddd"));
    // A drag may end inside, outside or by cancellation. All three must be reported, or a player
    // paused for the drag would not resume.
    m_slider->addTarget([this](ui::Control&) { onSliderEndTouch(); },
        ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    m_slider->addTarget([this](ui::Control&) { onSliderValueChanged(); }, ui::ControlEventValueChanged);

    if (m_showFullScreenBtn) {
        m_fullScreenBtn = iconButton("fullScreen", "exitFullScreen", 18);
        m_fullScreenBtn->addTarget(
            [this](ui::Control&) { onFullScreenBtnAction(); }, ui::ControlEventTouchUpInside);
    }
}

std::shared_ptr<QNTMediaControlView> QNTMediaControlView::create(
    const ui::Rect& frame, bool showFullScreenBtn)
{
    auto bar = std::make_shared<QNTMediaControlView>(frame, showFullScreenBtn);
    bar->addSubview(bar->m_playBtn);
    bar->addSubview(bar->m_currentTimeLabel);
    bar->addSubview(bar->m_totalTimeLabel);
    // The progress view is added before the slider so that it lies beneath it.
    bar->addSubview(bar->m_progressView);
    bar->addSubview(bar->m_slider);
    if (bar->m_fullScreenBtn)
        bar->addSubview(bar->m_fullScreenBtn);
    return bar;
}

// Places the controls from both ends and gives the slider what is left. With both labels 40 wide
// and no full-screen button, a bar of 320 has left = 100 and totalX = 264, so the track is 156. At
// 180 it would be 16, so the total goes and the track is 64. At 150 even that leaves 34, so the
// elapsed time goes too, left moves to 52 and the track is 82.
void QNTMediaControlView::layoutSubviews()
{
    ui::View::layoutSubviews();
    double width = bounds().width();
    double height = bounds().height();
    m_playBtn->setFrame(ui::Rect(8, 0, 36, height));
    double elapsedWidth = m_currentTimeLabel->intrinsicContentSize().width;
    double elapsedX = 36 + 16;
    m_currentTimeLabel->setFrame(ui::Rect(elapsedX, 0, elapsedWidth, height));
    double left = elapsedX + elapsedWidth + 8;
    double reserve = 16;
    if (m_fullScreenBtn) {
        m_fullScreenBtn->setFrame(ui::Rect(width - 8 - 36, 0, 36, height));
        reserve = 36 + 16;
    }
    double totalWidth = m_totalTimeLabel->intrinsicContentSize().width;
    double totalX = width - reserve - totalWidth;
    bool showsTotal = true;
    bool showsElapsed = true;
    // Captures by reference, so each call sees the flags and left edge as changed by the steps
    // before it.
    auto trackWidth = [&] { return (showsTotal ? totalX - 8 : width - reserve) - left; };
    if (trackWidth() < minimumSliderWidth)
        showsTotal = false;
    if (trackWidth() < minimumSliderWidth) {
        showsElapsed = false;
        left = elapsedX;
    }
    m_currentTimeLabel->setHidden(!showsElapsed);
    m_totalTimeLabel->setHidden(!showsTotal);
    m_totalTimeLabel->setFrame(ui::Rect(totalX, 0, totalWidth, height));
    // A bar not yet given a size would yield a negative width.
    double track = std::max(0.0, trackWidth());
    // The two heights differ but share a centre line: in a bar 44 high the tops are 20.5 and 8,
    // and both centres are at 22.
    m_progressView->setFrame(ui::Rect(left, (height - 3) / 2, track, 3));
    m_slider->setFrame(ui::Rect(left, (height - 28) / 2, track, 28));
}

std::string QNTMediaControlView::stringWithTime(unsigned seconds)
{
    char text[32];
    // 3599 gives "59:59" and 3600 gives "1:00:00".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", (seconds % 3600) / 60, seconds % 60);
    return text;
}

namespace {

// Whole seconds of a time that may be not a number, negative or too large.
unsigned wholeSeconds(double seconds)
{
    // Converting a double outside the range of unsigned is undefined in C++, so it is bounded
    // first.
    return base::boundedInteger<unsigned>(seconds, 0, 4'000'000'000u);
}

} // namespace

void QNTMediaControlView::updateCurrentTimeLabel(float seconds)
{
    // Rounds down while playing and up at the end, to agree with the total label, which rounds up.
    // With a total of 10.4, a time of 10.3 shows "00:10" and 10.4 shows "00:11".
    double shown = seconds < m_totalTime ? std::trunc(seconds) : std::ceil(seconds);
    m_currentTimeLabel->setText(stringWithTime(wholeSeconds(shown)));
    m_currentTimeLabel->sizeToFit();
    // The label's width decides where the slider begins.
    setNeedsLayout();
}

// Thirty seconds of 120 put the slider at 25.
void QNTMediaControlView::setCurrentTime(float seconds)
{
    // Before the total time is known the slider stays where it is.
    if (m_totalTime > 0 && std::isfinite(seconds))
        m_slider->setValue(seconds / m_totalTime * 100);
    updateCurrentTimeLabel(seconds);
}

void QNTMediaControlView::setTotalTime(float seconds)
{
    // The exact value is kept for slider arithmetic; only the label is rounded.
    m_totalTime = seconds;
    m_totalTimeLabel->setText(stringWithTime(wholeSeconds(std::ceil(seconds))));
    m_totalTimeLabel->sizeToFit();
    setNeedsLayout();
}

void QNTMediaControlView::reset()
{
    // With the total at 0, setCurrentTime leaves the slider alone until the next setTotalTime.
    m_totalTime = 0;
    m_slider->setValue(0);
    m_progressView->setProgress(0);
    m_playBtn->setSelected(false);
    m_currentTimeLabel->setText("00:00");
    m_currentTimeLabel->sizeToFit();
    m_totalTimeLabel->setText("-:-");
    m_totalTimeLabel->sizeToFit();
    setNeedsLayout();
}

void QNTMediaControlView::setPlaying(bool playing)
{
    m_playBtn->setSelected(playing);
}

void QNTMediaControlView::setFullScreen(bool fullScreen)
{
    if (m_fullScreenBtn)
        m_fullScreenBtn->setSelected(fullScreen);
}

void QNTMediaControlView::setProgressValue(double value)
{
    m_progressView->setProgress(static_cast<float>(value));
}

void QNTMediaControlView::onPlayBtnAction()
{
    // The state is flipped first, and the new state then picks the call: selected means the user
    // asked to play.
    m_playBtn->setSelected(!m_playBtn->isSelected());
    auto target = delegate();
    if (!target)
        return;
    if (m_playBtn->isSelected())
        target->onPlay();
    else
        target->onPause();
}

void QNTMediaControlView::onFullScreenBtnAction()
{
    // The button is not null here, as this handler is attached only when it was made.
    m_fullScreenBtn->setSelected(!m_fullScreenBtn->isSelected());
    auto target = delegate();
    if (!target)
        return;
    if (m_fullScreenBtn->isSelected())
        target->onFullScreen();
    else
        target->onExitFullScreen();
}

void QNTMediaControlView::onSliderValueChanged()
{
    double value = m_slider->value();
    // Shows the time under the thumb during a drag, 30 seconds for a value of 25 with a total of
    // 120, without moving the slider the user holds.
    updateCurrentTimeLabel(static_cast<float>(m_totalTime * value / 100));
    if (auto target = delegate())
        target->onSliderValueChanged(value);
}

void QNTMediaControlView::onSliderEndTouch()
{
    if (auto target = delegate())
        target->onSliderEndTouch(m_slider->value());
}
