#pragma once

#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTValue.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string_view>

// One corner's elliptic radius: horizontal then vertical, each a converted CSS length.
struct QNTBorderRadiusValue {
    QNTValue x;
    QNTValue y;
    bool operator==(const QNTBorderRadiusValue&) const = default;
};

// The border of one component: a style, width and colour per side, the overall style, width and
// colour, and an elliptic radius per corner. It accumulates over every style the component
// applies (absent properties leave their fields alone); each update reports whether the layout
// (a width changed) or the drawing must be done again. Main thread.
class QNTBorderInfo {
public:
    // Style codes: 0 none, 1 solid, 2 dotted, 3 dashed (QNTConvert::convertBorderStyle).
    enum Style : long { None = 0, Solid = 1, Dotted = 2, Dashed = 3 };

    explicit QNTBorderInfo(std::weak_ptr<const QNTUnitContext> pageContext = {});

    void updateWithStyle(const QNTStyleDictionary& style);

    static bool isValidBorderWidth(std::string_view text);
    static bool isValidBorderStyle(std::string_view text);
    // One or two lengths: x, then y (y = x when there is one).
    QNTBorderRadiusValue convertBorderRadiusValue(std::string_view text) const;

    long borderStyle() const { return m_borderStyle; }
    void setBorderStyle(long style) { m_borderStyle = style; }
    long borderTopStyle() const { return m_topStyle; }
    long borderRightStyle() const { return m_rightStyle; }
    long borderBottomStyle() const { return m_bottomStyle; }
    long borderLeftStyle() const { return m_leftStyle; }
    void setBorderTopStyle(long style) { m_topStyle = style; }
    void setBorderRightStyle(long style) { m_rightStyle = style; }
    void setBorderBottomStyle(long style) { m_bottomStyle = style; }
    void setBorderLeftStyle(long style) { m_leftStyle = style; }

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    double borderTopWidth() const { return m_topWidth; }
    double borderRightWidth() const { return m_rightWidth; }
    double borderBottomWidth() const { return m_bottomWidth; }
    double borderLeftWidth() const { return m_leftWidth; }
    void setBorderTopWidth(double width) { m_topWidth = width; }
    void setBorderRightWidth(double width) { m_rightWidth = width; }
    void setBorderBottomWidth(double width) { m_bottomWidth = width; }
    void setBorderLeftWidth(double width) { m_leftWidth = width; }

    // None: no colour (the sides then fall back to the overall colour when drawn).
    const std::optional<ui::Color>& borderColor() const { return m_borderColor; }
    const std::optional<ui::Color>& borderTopColor() const { return m_topColor; }
    const std::optional<ui::Color>& borderRightColor() const { return m_rightColor; }
    const std::optional<ui::Color>& borderBottomColor() const { return m_bottomColor; }
    const std::optional<ui::Color>& borderLeftColor() const { return m_leftColor; }
    void setBorderColor(std::optional<ui::Color> color) { m_borderColor = color; }
    void setBorderTopColor(std::optional<ui::Color> color) { m_topColor = color; }
    void setBorderRightColor(std::optional<ui::Color> color) { m_rightColor = color; }
    void setBorderBottomColor(std::optional<ui::Color> color) { m_bottomColor = color; }
    void setBorderLeftColor(std::optional<ui::Color> color) { m_leftColor = color; }

    const QNTBorderRadiusValue& borderTopLeftRadius() const { return m_topLeftRadius; }
    const QNTBorderRadiusValue& borderTopRightRadius() const { return m_topRightRadius; }
    const QNTBorderRadiusValue& borderBottomRightRadius() const { return m_bottomRightRadius; }
    const QNTBorderRadiusValue& borderBottomLeftRadius() const { return m_bottomLeftRadius; }
    void setBorderTopLeftRadius(const QNTBorderRadiusValue& value) { m_topLeftRadius = value; }
    void setBorderTopRightRadius(const QNTBorderRadiusValue& value) { m_topRightRadius = value; }
    void setBorderBottomRightRadius(const QNTBorderRadiusValue& value) { m_bottomRightRadius = value; }
    void setBorderBottomLeftRadius(const QNTBorderRadiusValue& value) { m_bottomLeftRadius = value; }

    // What the last updateWithStyle asked for.
    bool needsLayout() const { return m_needsLayout; }
    bool needsDisplay() const { return m_needsDisplay; }

private:
    enum class Role { None, Width, Style, Color };
    struct Roles {
        std::optional<std::string> width;
        std::optional<std::string> style;
        std::optional<std::string> color;
        size_t tokenCount = 0;
        bool firstIsWidth = false;
    };
    static Roles classify(std::string_view text);

    const QNTUnitContext* context() const;
    void applyWidths(std::string_view text, bool& layout, bool& display);
    void applyStyles(std::string_view text, bool& display);
    void applyColors(std::string_view text, bool& display);
    void applySide(int side, std::string_view text, bool& layout, bool& display);
    void applyRadius(std::string_view text, bool& display);

    std::weak_ptr<const QNTUnitContext> m_pageContext;
    long m_borderStyle = None;
    long m_topStyle = None;
    long m_rightStyle = None;
    long m_bottomStyle = None;
    long m_leftStyle = None;
    double m_borderWidth = 0;
    double m_topWidth = 0;
    double m_rightWidth = 0;
    double m_bottomWidth = 0;
    double m_leftWidth = 0;
    std::optional<ui::Color> m_borderColor;
    std::optional<ui::Color> m_topColor;
    std::optional<ui::Color> m_rightColor;
    std::optional<ui::Color> m_bottomColor;
    std::optional<ui::Color> m_leftColor;
    QNTBorderRadiusValue m_topLeftRadius;
    QNTBorderRadiusValue m_topRightRadius;
    QNTBorderRadiusValue m_bottomRightRadius;
    QNTBorderRadiusValue m_bottomLeftRadius;
    bool m_needsLayout = false;
    bool m_needsDisplay = false;
};
