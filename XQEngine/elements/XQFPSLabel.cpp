/*
 * Counts display-link ticks and turns them into a rate once at least a second has passed. Ticks
 * flow from the link into handleDisplayLink, which owns the running count and the start time of
 * the current interval.
 */
#include "XQEngine/elements/XQFPSLabel.h"

#include "platform/base/DisplayLink.h"
#include "platform/ui/Font.h"

#include <cmath>
#include <cstdio>

XQFPSLabel::XQFPSLabel()
{
    setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    setFont(ui::Font::systemFont(14));
    setTextColor(ui::Color::white());
    setTextAlignment(ui::TextAlignment::center);
    layer()->setCornerRadius(5);
    setClipsToBounds(true);
}

XQFPSLabel::~XQFPSLabel() = default;

std::shared_ptr<XQFPSLabel> XQFPSLabel::create()
{
    auto label = std::make_shared<XQFPSLabel>();
    label->startDisplayLink();
    return label;
}

// Runs after construction because sharedAs needs a shared pointer that already owns the label.
void XQFPSLabel::startDisplayLink()
{
    // The link's callback holds the label, as the platform's display link holds its target.
    auto self = sharedAs<XQFPSLabel>();
    m_displayLink = base::DisplayLink::create(
        [self](base::DisplayLink&, double timestamp) { self->handleDisplayLink(timestamp); },
        base::RunLoopMode::Common);
}

void XQFPSLabel::handleDisplayLink(double timestamp)
{
    // Zero marks "no tick yet": the first tick only sets the start time and is not counted.
    if (m_lastTime == 0) {
        m_lastTime = timestamp;
        return;
    }
    ++m_count;
    double elapsed = timestamp - m_lastTime;
    if (elapsed < 1)
        return;
    m_lastTime = timestamp;
    char text[32];
    // Dividing by the real interval evens out late ticks: 60 ticks in 1.2 seconds show "50 FPS".
    std::snprintf(text, sizeof text, "%.f FPS", static_cast<double>(m_count) / elapsed);
    setText(text);
    m_count = 0;
}

void XQFPSLabel::FPSstopDisplayLink()
{
    if (m_displayLink)
        m_displayLink->invalidate();
    m_displayLink.reset();
    removeFromSuperview();
}
