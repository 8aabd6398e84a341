#pragma once

#include <optional>

namespace ui {

// The appearance that dynamic colours resolve for.
enum class InterfaceStyle { Light, Dark };

// The process-wide current appearance (light until set); read from any thread.
InterfaceStyle currentInterfaceStyle();
void setCurrentInterfaceStyle(InterfaceStyle style);

// A colour of red, green, blue and alpha components, each a real where 0 is none and 1 is full.
// Components are kept as given, not clamped: drawing clamps them. A dynamic colour carries a
// light and a dark variant and answers its components for the current appearance.
class Color {
public:
    // Transparent black.
    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : m_light { red, green, blue, alpha }
    {
    }

    // A colour that is `light` in the light appearance and `dark` in the dark one (each resolved
    // for its own appearance when it is dynamic itself).
    static Color dynamic(const Color& light, const Color& dark);

    static constexpr Color white() { return { 1, 1, 1 }; }
    static constexpr Color black() { return { 0, 0, 0 }; }
    static constexpr Color clear() { return { 0, 0, 0, 0 }; }

    // The platform's appearance-dependent colours.
    static Color systemBackground(); // white, dark: black
    static Color secondarySystemBackground(); // #f2f2f7, dark: #1c1c1e
    static Color label(); // black, dark: white

    bool isDynamic() const { return m_dark.has_value(); }
    // The fixed colour for an appearance; a fixed colour resolves to itself.
    Color resolvedFor(InterfaceStyle style) const;
    Color resolved() const { return resolvedFor(currentInterfaceStyle()); }

    // Components for the current appearance.
    double red() const { return components().red; }
    double green() const { return components().green; }
    double blue() const { return components().blue; }
    double alpha() const { return components().alpha; }

    // Fixed colours are equal when their components are; dynamic ones when both variants are.
    bool operator==(const Color&) const = default;

private:
    struct Components {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 0;
        bool operator==(const Components&) const = default;
    };

    const Components& components() const;

    Components m_light;
    std::optional<Components> m_dark;
};

} // namespace ui
