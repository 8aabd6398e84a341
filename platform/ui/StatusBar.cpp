/*
 * Draws the time, signal bars, network name and battery with cairo, and works out from the clock
 * how far a show, hide or colour change has gone. No step-by-step state is kept: hiddenDidChange
 * and styleDidChange record a start time, and draw derives opacity, offset and colour from the
 * time elapsed since then. Whether the bar is hidden, and in which style, is read from the
 * application at each query; the shared instance holds just what the transitions and texts need.
 */
#include "platform/ui/StatusBar.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewControllerSystem.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

namespace ui {

namespace {

    constexpr double fontSize = 12;
    // The left edge stays clear of the corner, where windows show their own content.
    constexpr double leftMargin = 14;
    constexpr double rightMargin = 6;
    constexpr double batteryWidth = 22;
    constexpr double batteryHeight = 10;

    void setColor(cairo_t* cr, const Color& color, double alpha)
    {
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha() * alpha);
    }

    std::unique_ptr<TextLayout> makeText(const std::string& text, const Color& color, bool bold)
    {
        auto layout = std::make_unique<TextLayout>();
        layout->setText(text);
        layout->setFont(bold ? Font::boldSystemFont(fontSize) : Font::systemFont(fontSize));
        layout->setTextColor(color);
        return layout;
    }

    // Draws the text from `x`, vertically centred in the bar.
    void drawText(cairo_t* cr, const TextLayout& text, const Size& size, double x, double barHeight)
    {
        text.draw(cr, Rect { x, (barHeight - size.height) / 2, size.width, size.height });
    }

} // namespace

StatusBar& StatusBar::shared()
{
    static StatusBar bar;
    return bar;
}

void StatusBar::hiddenDidChange(bool hidden, std::optional<StatusBarAnimation> animation)
{
    // A repeated report of the same state must not restart a running animation.
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    m_animation = animation.value_or(ViewControllerSystem::state().lastAnimation);
    m_changeTime = base::RunLoop::main().now();
}

double StatusBar::shownFraction() const
{
    // The application's state is the truth; the animation only tells how far the bar has gone.
    bool hidden = Application::shared().isStatusBarHidden();
    // When the application's state differs from the last one reported here, there is no start time
    // for that change, so the bar jumps straight to its final state. A negative time means that no
    // change has been recorded.
    if (hidden != m_hidden || m_animation == StatusBarAnimation::None || m_changeTime < 0)
        return hidden ? 0 : 1;
    // 0.1 s into a hide, done is 0.1 / 0.25 = 0.4 and 0.6 of the bar still shows.
    double done = std::clamp((base::RunLoop::main().now() - m_changeTime) / animationDuration, 0.0, 1.0);
    return hidden ? 1 - done : done;
}

// Both start colours must be taken before the time fields are overwritten, because contentColorNow
// reads the old fade through them. One is kept for each appearance, as the appearance is known
// only when a colour is asked for.
void StatusBar::styleDidChange(StatusBarStyle previous, double duration)
{
    // A fade still running goes on from the colour it shows now.
    m_fadeFrom[0] = contentColorNow(previous, InterfaceStyle::Light);
    m_fadeFrom[1] = contentColorNow(previous, InterfaceStyle::Dark);
    // An infinite duration would hold done at 0 and leave the old colour in place, so it counts as
    // no fade.
    bool fades = duration > 0 && std::isfinite(duration);
    m_styleChangeTime = fades ? base::RunLoop::main().now() : -1;
    m_styleFadeDuration = fades ? duration : 0;
}

Color StatusBar::contentColorNow(StatusBarStyle style, InterfaceStyle appearance) const
{
    Color target = contentColor(style, appearance);
    // The negative start time also guards the division below, since it is set together with a zero
    // duration.
    if (m_styleChangeTime < 0)
        return target;
    double done
        = std::clamp((base::RunLoop::main().now() - m_styleChangeTime) / m_styleFadeDuration, 0.0, 1.0);
    if (done >= 1)
        return target;
    const Color& from = m_fadeFrom[appearance == InterfaceStyle::Dark ? 1 : 0];
    // Linear per channel: black to white at done 0.5 gives 0.5 in red, green and blue.
    auto mix = [done](double a, double b) { return a + (b - a) * done; };
    return { mix(from.red(), target.red()), mix(from.green(), target.green()),
        mix(from.blue(), target.blue()), mix(from.alpha(), target.alpha()) };
}

Color StatusBar::shownContentColor(InterfaceStyle appearance) const
{
    return contentColorNow(Application::shared().statusBarStyle(), appearance);
}

double StatusBar::visibility() const
{
    double shown = shownFraction();
    if (Application::shared().isStatusBarHidden() == m_hidden && m_animation == StatusBarAnimation::Fade)
        return shown;
    // A sliding bar stays opaque until it is entirely gone, since slideOffset does the moving.
    return shown > 0 ? 1 : 0;
}

double StatusBar::slideOffset() const
{
    if (Application::shared().isStatusBarHidden() != m_hidden || m_animation != StatusBarAnimation::Slide)
        return 0;
    // With a 20-point bar of which 0.6 shows, the offset is -(1 - 0.6) * 20 = -8.
    return -(1 - shownFraction()) * Screen::main().statusBarHeight();
}

std::string StatusBar::timeText() const
{
    if (m_fixedTime)
        return *m_fixedTime;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Room for five characters and the terminating null.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string StatusBar::networkText() const
{
    return m_networkText.value_or(Screen::main().profile().carrier);
}

void StatusBar::setBatteryLevel(double level)
{
    // Keeps the battery's fill inside its outline and the percentage between 0 and 100.
    m_batteryLevel = std::clamp(level, 0.0, 1.0);
}

Color StatusBar::contentColor(StatusBarStyle style, InterfaceStyle appearance)
{
    switch (style) {
    case StatusBarStyle::LightContent:
        return Color::white();
    case StatusBarStyle::DarkContent:
        return Color::black();
    case StatusBarStyle::Default:
        break;
    }
    return appearance == InterfaceStyle::Dark ? Color::white() : Color::black();
}

void StatusBar::draw(cairo_t* cr, InterfaceStyle style) const
{
    const Screen& screen = Screen::main();
    double height = screen.statusBarHeight();
    double alpha = visibility();
    if (height <= 0 || alpha <= 0)
        return;
    double width = screen.bounds().width();
    Color color = shownContentColor(style);

    cairo_save(cr);
    // The translation comes before the clip, so the clip rectangle slides along with the content.
    cairo_translate(cr, 0, slideOffset());
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    // Everything is collected in a group and painted once with the alpha below, so the bar fades
    // as one picture.
    cairo_push_group(cr);

    // The time in the middle.
    auto time = makeText(timeText(), color, true);
    Size timeSize = time->sizeThatFits({ width, height });
    double timeLeft = (width - timeSize.width) / 2;
    drawText(cr, *time, timeSize, timeLeft, height);

    // The network on the left: four signal bars, then its name when it fits before the time.
    setColor(cr, color, 1);
    double x = leftMargin;
    for (int bar = 0; bar < 4; ++bar) {
        // Heights 3, 5, 7 and 9 on a common bottom edge 4 points below the middle. Each bar is 3
        // wide and x advances by 4, which leaves a one-point space.
        double barHeight = 3 + bar * 2;
        cairo_rectangle(cr, x, height / 2 + 4 - barHeight, 3, barHeight);
        x += 4;
    }
    cairo_fill(cr);
    auto network = makeText(networkText(), color, false);
    Size networkSize = network->sizeThatFits({ width, height });
    // A name that doesn't fit is left out whole; it needs 4 points after the bars and 6 before the
    // time.
    if (x + 4 + networkSize.width <= timeLeft - 6)
        drawText(cr, *network, networkSize, x + 4, height);

    // The battery on the right: its outline, its level, its cap, and the percentage before it.
    double right = width - rightMargin;
    double top = (height - batteryHeight) / 2;
    double left = right - batteryWidth;
    setColor(cr, color, 1);
    cairo_set_line_width(cr, 1);
    // The half-point shift puts the edges of the one-point line on whole points. The body takes 20
    // of the 22 points and the cap the other 2.
    cairo_rectangle(cr, left + 0.5, top + 0.5, batteryWidth - 3, batteryHeight - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, right - 2, top + 3, 2, batteryHeight - 6);
    cairo_fill(cr);
    // The fill is 15 points wide at full charge, and 7.5 at level 0.5.
    cairo_rectangle(cr, left + 2, top + 2, (batteryWidth - 7) * m_batteryLevel, batteryHeight - 4);
    cairo_fill(cr);
    // Adding 0.5 before the cast rounds to the nearest percent: 0.456 becomes 46.1 and shows as
    // 46%.
    auto percent = makeText(std::to_string(static_cast<int>(m_batteryLevel * 100 + 0.5)) + "%", color, false);
    Size percentSize = percent->sizeThatFits({ width, height });
    drawText(cr, *percent, percentSize, left - 4 - percentSize.width, height);

    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    // Undoes the translation and the clip, so the caller's context is back as it was.
    cairo_restore(cr);
}

void StatusBar::resetForTesting()
{
    // Taking the application's state, not a fixed value, keeps the next hiddenDidChange from
    // seeing a false change. The old fade colours may stay, as they aren't read while the style's
    // start time is negative.
    m_hidden = Application::shared().isStatusBarHidden();
    m_animation = StatusBarAnimation::None;
    m_changeTime = -1;
    m_fixedTime.reset();
    m_networkText.reset();
    m_batteryLevel = 1;
    m_styleChangeTime = -1;
    m_styleFadeDuration = 0;
}

} // namespace ui
