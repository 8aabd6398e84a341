/*
 * Resolves colours against one process-wide appearance. A dynamic colour holds two fixed variants,
 * and the choice between them is made at each component read, so stored colours follow a change of
 * appearance.
 */
#include "platform/ui/Color.h"

#include <atomic>

namespace ui {

namespace {
    // Relaxed ordering is enough because no other data is published through this value.
    std::atomic<InterfaceStyle> s_currentStyle { InterfaceStyle::Light };
} // namespace

InterfaceStyle currentInterfaceStyle()
{
    return s_currentStyle.load(std::memory_order_relaxed);
}

void setCurrentInterfaceStyle(InterfaceStyle style)
{
    s_currentStyle.store(style, std::memory_order_relaxed);
}

Color Color::dynamic(const Color& light, const Color& dark)
{
    // Resolving both sides first flattens nested dynamic colours, leaving one fixed set of
    // components per appearance.
    Color color = light.resolvedFor(InterfaceStyle::Light);
    color.m_dark = dark.resolvedFor(InterfaceStyle::Dark).m_light;
    return color;
}

Color Color::systemBackground()
{
    return dynamic(white(), black());
}

Color Color::secondarySystemBackground()
{
    return dynamic({ 242 / 255.0, 242 / 255.0, 247 / 255.0 }, { 28 / 255.0, 28 / 255.0, 30 / 255.0 });
}

Color Color::label()
{
    return dynamic(black(), white());
}

Color Color::resolvedFor(InterfaceStyle style) const
{
    Color color;
    color.m_light = style == InterfaceStyle::Dark && m_dark ? *m_dark : m_light;
    return color;
}

const Color::Components& Color::components() const
{
    if (m_dark && currentInterfaceStyle() == InterfaceStyle::Dark)
        return *m_dark;
    return m_light;
}

} // namespace ui
