/*
 * Turns the border entries of a style dictionary into widths, styles, colours and corner radii for
 * each side and corner, and reports whether the change calls for layout or for redrawing. An
 * update applies the shorthand first, then the properties for all sides, then the single sides and
 * their single properties, so the more specific entry wins whatever the dictionary's order. Values
 * that are not mentioned keep what earlier updates set. Lengths are converted against the page's
 * unit context, which is held weakly and looked up at each conversion.
 */
#include "native/core/drawing/QNTBorderInfo.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Used as an index into the side arrays and side names below, which must all keep this order.
enum Side { Top, Right, Bottom, Left };

bool isDigitOrPoint(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// One to four values spread in CSS order: one for all four; two: the first and third, then the
// second and fourth; three: first, second and fourth, third; four as they are. Sides come out as
// top, right, bottom, left; corners as top-left, top-right, bottom-right, bottom-left. More than
// four values take the first four when `firstFour`, else they are refused like none.
template <typename T> bool spread(const std::vector<T>& values, std::array<T, 4>& out, bool firstFour = false)
{
    switch (values.size()) {
    case 0:
        return false;
    case 1:
        out = { values[0], values[0], values[0], values[0] };
        return true;
    case 2:
        out = { values[0], values[1], values[0], values[1] };
        return true;
    case 3:
        out = { values[0], values[1], values[2], values[1] };
        return true;
    default:
        // Four values also arrive here and are taken as they are; only longer lists depend on
        // `firstFour`.
        if (values.size() > 4 && !firstFour)
            return false;
        out = { values[0], values[1], values[2], values[3] };
        return true;
    }
}

// The words of an all-sides value converted and spread over the four sides (top, right, bottom,
// left); the overall value becomes the top one. Any other count of words changes nothing.
template <typename T, typename Convert>
void spreadWords(std::string_view text, Convert convert, std::array<T*, 4> sides, T& overall)
{
    std::vector<T> values;
    for (const auto& word : QNTString::componentsSeparatedByWhitespaceString(text))
        values.push_back(convert(word));
    std::array<T, 4> spreadValues {};
    // The targets are written only after the count has been accepted, so a refused value leaves
    // the sides and the overall value as they were.
    if (!spread(values, spreadValues))
        return;
    for (size_t i = 0; i < 4; ++i)
        *sides[i] = spreadValues[i];
    overall = spreadValues[0];
}

} // namespace

QNTBorderInfo::QNTBorderInfo(std::weak_ptr<const QNTUnitContext> pageContext)
    : m_pageContext(std::move(pageContext))
{
}

const QNTUnitContext* QNTBorderInfo::context() const
{
    // The page outlives its components' styling on the main thread; a gone page converts as none.
    auto page = m_pageContext.lock();
    return page.get();
}

// Only the first character of a number is looked at, enough to tell a width from a style or colour
// word: "2px" and ".5px" pass, "-1px" does not.
bool QNTBorderInfo::isValidBorderWidth(std::string_view text)
{
    if (text == "thin" || text == "medium" || text == "thick")
        return true;
    return !text.empty() && isDigitOrPoint(text.front());
}

// An exact, case-sensitive match: "solid" passes, "Solid" does not.
bool QNTBorderInfo::isValidBorderStyle(std::string_view text)
{
    static constexpr std::array<std::string_view, 10> styles { "none", "hidden", "dotted", "dashed", "solid",
        "double", "groove", "ridge", "inset", "outset" };
    return std::find(styles.begin(), styles.end(), text) != styles.end();
}

// The first word is the horizontal and the second the vertical radius: "10px 5px" gives x from
// 10px and y from 5px, while "10px" alone is used for both. Further words are ignored and a text
// without words gives the default value.
QNTBorderRadiusValue QNTBorderInfo::convertBorderRadiusValue(std::string_view text) const
{
    auto parts = QNTString::componentsSeparatedByWhitespaceString(text);
    QNTBorderRadiusValue value;
    if (parts.empty())
        return value;
    value.x = QNTConvert::convertValue(parts[0], context());
    value.y = parts.size() > 1 ? QNTConvert::convertValue(parts[1], context()) : value.x;
    return value;
}

// Sorts the words of a shorthand into width, style and colour in whichever order they come. For
// "solid 2px red", "solid" fails as a width and takes the style, "2px" takes the width, and "red"
// gets the colour as the role left over. Only the first three words are looked at.
QNTBorderInfo::Roles QNTBorderInfo::classify(std::string_view text)
{
    Roles roles;
    auto tokens = QNTString::componentsSeparatedByWhitespaceString(text);
    roles.tokenCount = tokens.size();
    if (tokens.empty())
        return roles;
    auto test = [](Role role, const std::string& token) {
        switch (role) {
        case Role::Width:
            return isValidBorderWidth(token);
        case Role::Style:
            return isValidBorderStyle(token);
        case Role::Color:
            return XQColor::isValidColor(token);
        case Role::None:
            break;
        }
        return false;
    };
    auto take = [&roles](Role role, const std::string& token) {
        if (role == Role::Width)
            roles.width = token;
        else if (role == Role::Style)
            roles.style = token;
        else if (role == Role::Color)
            roles.color = token;
    };
    // Roles not yet given away, tried in this order. A role leaves the list once taken, so a
    // second width in "1px 2px" finds no match and is dropped.
    std::vector<Role> open { Role::Width, Role::Style, Role::Color };
    auto classifyToken = [&](const std::string& token) {
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (test(*it, token)) {
                // Copied before the erase, after which `it` no longer refers to this role.
                Role role = *it;
                take(role, token);
                open.erase(it);
                return role;
            }
        }
        return Role::None;
    };
    Role first = classifyToken(tokens[0]);
    roles.firstIsWidth = first == Role::Width;
    // An unrecognised first word ends the search, so later words are not used even if they would
    // match.
    if (first == Role::None || tokens.size() == 1)
        return roles;
    Role second = classifyToken(tokens[1]);
    // An unrecognised second word keeps the first role and drops the rest.
    if (second == Role::None || tokens.size() == 2)
        return roles;
    // Both recognised: the third token takes the role still open, untested.
    take(open.front(), tokens[2]);
    return roles;
}

// Takes the text of a value for all sides, or the single width found in the "border" shorthand.
void QNTBorderInfo::applyWidths(std::string_view text, bool& layout, bool& display)
{
    ui::EdgeInsets insets = QNTConvert::convertBorderWidthEdgeInsets(text, context());
    // Compared before the fields are overwritten: setting the same widths again asks for neither
    // layout nor redrawing.
    if (insets.top != m_topWidth || insets.right != m_rightWidth || insets.bottom != m_bottomWidth
        || insets.left != m_leftWidth) {
        layout = true;
        display = true;
    }
    m_topWidth = insets.top;
    m_rightWidth = insets.right;
    m_bottomWidth = insets.bottom;
    m_leftWidth = insets.left;
    // The overall width is the largest of the four, and at least 0 even if the converted widths
    // are negative.
    m_borderWidth = std::max({ insets.top, insets.right, insets.bottom, insets.left, 0.0 });
}

// Unlike widths, styles are not compared with their old values, so a redraw is requested even when
// nothing changed or the count of words was refused. Layout is left alone, as a style takes no
// space here.
void QNTBorderInfo::applyStyles(std::string_view text, bool& display)
{
    spreadWords<long>(text, QNTConvert::convertBorderStyle,
        { &m_topStyle, &m_rightStyle, &m_bottomStyle, &m_leftStyle }, m_borderStyle);
    display = true;
}

void QNTBorderInfo::applyColors(std::string_view text, bool& display)
{
    spreadWords<std::optional<ui::Color>>(text, XQColor::colorFromNSString,
        { &m_topColor, &m_rightColor, &m_bottomColor, &m_leftColor }, m_borderColor);
    display = true;
}

// Applies a shorthand for one side, such as "borderTop"; `side` must be a value of the Side enum.
// Roles the text does not name keep their current value, so "2px" changes the width and leaves
// style and colour alone.
void QNTBorderInfo::applySide(int side, std::string_view text, bool& layout, bool& display)
{
    Roles roles = classify(text);
    // An empty text neither changes the side nor sets a flag.
    if (roles.tokenCount == 0)
        return;
    display = true;
    // Three or more words request layout even if no width was recognised among them.
    if (roles.width || (roles.tokenCount == 2 && roles.firstIsWidth) || roles.tokenCount >= 3)
        layout = true;
    // Same order as the Side enum, so `side` picks the matching field in each array.
    std::array<double*, 4> widths { &m_topWidth, &m_rightWidth, &m_bottomWidth, &m_leftWidth };
    std::array<long*, 4> styles { &m_topStyle, &m_rightStyle, &m_bottomStyle, &m_leftStyle };
    std::array<std::optional<ui::Color>*, 4> colors { &m_topColor, &m_rightColor, &m_bottomColor,
        &m_leftColor };
    if (roles.width)
        *widths[side] = QNTConvert::convertBorderWidth(*roles.width, context());
    if (roles.style) {
        *styles[side] = QNTConvert::convertBorderStyle(*roles.style);
        // The overall style follows the side set last, not only the top one.
        m_borderStyle = *styles[side];
    }
    if (roles.color)
        *colors[side] = XQColor::colorFromNSString(*roles.color);
}

// Accepts one to four radii, or two such lists around a slash for horizontal and vertical radii.
// "10px 20px / 5px" spreads to 10, 20, 10, 20 across and 5, 5, 5, 5 down, so the top-left corner
// becomes 10 x 5 and the top-right 20 x 5.
void QNTBorderInfo::applyRadius(std::string_view text, bool& display)
{
    auto parts = QNTString::componentsSeparatedByString(text, "/");
    // The split drops empty pieces; count the slashes to tell "a / b" from "a" and from "a / b / c".
    size_t slashes = std::count(text.begin(), text.end(), '/');
    // Clockwise from the top left, the order in which spread() returns corners; bottom right comes
    // before bottom left.
    std::array<QNTBorderRadiusValue*, 4> corners { &m_topLeftRadius, &m_topRightRadius, &m_bottomRightRadius,
        &m_bottomLeftRadius };
    // Without a slash each word serves as both radii of its corner. More than four words leave the
    // corners unchanged, but a redraw is still requested.
    if (slashes == 0) {
        auto words = QNTString::componentsSeparatedByWhitespaceString(QNTString::trim(text));
        std::vector<QNTBorderRadiusValue> values;
        for (const auto& word : words)
            values.push_back(convertBorderRadiusValue(word));
        std::array<QNTBorderRadiusValue, 4> spreadValues {};
        if (spread(values, spreadValues)) {
            for (size_t i = 0; i < 4; ++i)
                *corners[i] = spreadValues[i];
        }
        display = true;
        return;
    }
    // A slash with nothing on one side of it, or more than one slash: nothing changes.
    if (slashes != 1 || parts.size() != 2)
        return;
    auto convertList = [this](const std::string& part) {
        std::vector<QNTValue> values;
        for (const auto& word : QNTString::componentsSeparatedByWhitespaceString(QNTString::trim(part)))
            values.push_back(QNTConvert::convertValue(word, context()));
        return values;
    };
    std::array<QNTValue, 4> horizontal {};
    std::array<QNTValue, 4> vertical {};
    // Both lists must spread before a corner is written, so a bad half cannot leave mixed radii.
    // Here a list longer than four is cut to its first four values instead of being refused.
    if (!spread(convertList(parts[0]), horizontal, true) || !spread(convertList(parts[1]), vertical, true))
        return;
    for (size_t i = 0; i < 4; ++i)
        *corners[i] = { horizontal[i], vertical[i] };
    display = true;
}

// Later steps overwrite earlier ones, so their order is the precedence: with "border" as "1px
// solid red" and "borderTopWidth" as "3px", the top ends at 3px and the other sides at 1px. The
// two flags describe this call only and are not added to those of an earlier one.
void QNTBorderInfo::updateWithStyle(const QNTStyleDictionary& style)
{
    // Every property read below starts with "border": a style without one (the keys are sorted)
    // changes nothing.
    if (auto first = style.lower_bound(std::string_view("border"));
        first == style.end() || !first->first.starts_with("border")) {
        // Cleared rather than left alone, or a request from the previous update would be seen
        // again.
        m_needsLayout = false;
        m_needsDisplay = false;
        return;
    }
    bool layout = false;
    bool display = false;
    // Only the roles found are applied. "1px" alone therefore leaves style and colour as they
    // were, whereas CSS would reset them.
    if (const std::string* border = QNTStyle::find(style, "border")) {
        Roles roles = classify(*border);
        if (roles.width)
            applyWidths(*roles.width, layout, display);
        if (roles.style)
            applyStyles(*roles.style, display);
        if (roles.color)
            applyColors(*roles.color, display);
    }
    // Comes after the shorthand and may hold one to four words, one for each side it is spread to.
    if (const std::string* value = QNTStyle::find(style, "borderWidth"))
        applyWidths(*value, layout, display);
    if (const std::string* value = QNTStyle::find(style, "borderStyle"))
        applyStyles(*value, display);
    if (const std::string* value = QNTStyle::find(style, "borderColor"))
        applyColors(*value, display);

    static constexpr std::array<std::string_view, 4> sideNames { "Top", "Right", "Bottom", "Left" };
    // The side shorthands come before the single side properties, so "borderTopColor" wins over a
    // colour in "borderTop".
    for (int side = Top; side <= Left; ++side) {
        if (const std::string* value = QNTStyle::find(style, "border" + std::string(sideNames[side])))
            applySide(side, *value, layout, display);
    }
    std::array<double*, 4> widths { &m_topWidth, &m_rightWidth, &m_bottomWidth, &m_leftWidth };
    std::array<long*, 4> styles { &m_topStyle, &m_rightStyle, &m_bottomStyle, &m_leftStyle };
    std::array<std::optional<ui::Color>*, 4> colors { &m_topColor, &m_rightColor, &m_bottomColor,
        &m_leftColor };
    // A single side width requests layout without comparing it with the old value, unlike
    // applyWidths.
    for (int side = Top; side <= Left; ++side) {
        std::string name = "border" + std::string(sideNames[side]);
        if (const std::string* value = QNTStyle::find(style, name + "Width")) {
            *widths[side] = QNTConvert::convertBorderWidth(*value, context());
            layout = true;
            display = true;
        }
    }
    // If several sides bring their own style, the overall style ends up as that of the last one in
    // the order top, right, bottom, left.
    for (int side = Top; side <= Left; ++side) {
        std::string name = "border" + std::string(sideNames[side]);
        if (const std::string* value = QNTStyle::find(style, name + "Style")) {
            *styles[side] = QNTConvert::convertBorderStyle(*value);
            m_borderStyle = *styles[side];
            display = true;
        }
    }
    for (int side = Top; side <= Left; ++side) {
        std::string name = "border" + std::string(sideNames[side]);
        if (const std::string* value = QNTStyle::find(style, name + "Color")) {
            *colors[side] = XQColor::colorFromNSString(*value);
            display = true;
        }
    }

    // Has to run before the single corners, which then replace their part of it.
    if (const std::string* value = QNTStyle::find(style, "borderRadius"))
        applyRadius(*value, display);
    // The names and the fields below are paired by index, so both arrays must keep the same corner
    // order.
    static constexpr std::array<std::string_view, 4> cornerNames { "borderTopLeftRadius",
        "borderTopRightRadius", "borderBottomRightRadius", "borderBottomLeftRadius" };
    std::array<QNTBorderRadiusValue*, 4> corners { &m_topLeftRadius, &m_topRightRadius, &m_bottomRightRadius,
        &m_bottomLeftRadius };
    for (size_t i = 0; i < 4; ++i) {
        if (const std::string* value = QNTStyle::find(style, cornerNames[i])) {
            *corners[i] = convertBorderRadiusValue(*value);
            display = true;
        }
    }
    // Written once at the end from the local flags, which the steps above only ever raise.
    m_needsLayout = layout;
    m_needsDisplay = display;
}
