/*
 * Reads a style's transitions into a list of descriptions and answers from each whether, and how,
 * a change of a layer key is animated. The list is filled from the shorthand first, then the
 * longhands overwrite single fields by index. Setting a timing function also works out the curve
 * that animationForProperty later hands to the toolkit. The link between layer keys and CSS
 * property names is one constant table, consulted by containsAnimationForProperty.
 */
#include "native/core/css/QNTTransitionInfo.h"

#include "XQEngine/foundation/XQValueConversion.h"
#include "native/core/QNTStringUtils.h"
#include "platform/ui/BasicAnimation.h"

#include <algorithm>
#include <map>

namespace {

// Layer key path to the CSS properties whose change moves it.
const std::map<std::string, std::vector<std::string>, std::less<>>& animatableProperties()
{
    // Built once, on first use. A property may stand under several keys: background-color drives
    // both backgroundColor and contents. The transparent comparator lets a string_view be looked
    // up without building a string.
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        { "position",
            { "top", "right", "bottom", "left", "margin", "margin-top", "margin-right", "margin-bottom",
                "margin-left" } },
        { "bounds",
            { "width", "max-width", "min-width", "height", "max-height", "min-height", "padding",
                "padding-top", "padding-right", "padding-bottom", "padding-left" } },
        { "backgroundColor", { "background-color" } },
        // The drawn background and border: besides the shorthands, the longhands that change
        // what is drawn (a border's colour, width or corners).
        { "contents",
            { "background", "background-color", "background-position", "background-size", "background-image",
                "box-shadow", "border", "border-left", "border-top", "border-right", "border-bottom",
                "border-color", "border-width", "border-radius", "border-left-color", "border-top-color",
                "border-right-color", "border-bottom-color", "border-left-width", "border-top-width",
                "border-right-width", "border-bottom-width", "border-top-left-radius",
                "border-top-right-radius", "border-bottom-right-radius", "border-bottom-left-radius" } },
        // The box shadow, which the view's own layer casts.
        { "shadow", { "box-shadow" } },
        { "opacity", { "opacity" } },
        { "transform", { "transform" } },
        { "anchorPoint", { "transform-origin" } },
    };
    return table;
}

// The i-th description, appending descriptions with defaults up to it.
QNTTransitionInfo& infoAt(std::vector<QNTTransitionInfo>& infos, size_t index)
{
    // The reference returned holds only until the vector next grows, so it has to be used at once.
    // Appended descriptions have a duration of 0 and animate nothing until one is set.
    while (infos.size() <= index)
        infos.emplace_back();
    return infos[index];
}

// Tells the fields apart by the number of words and by which of them begin with a digit. Fields
// the item does not give keep their defaults.
void readShorthandItem(QNTTransitionInfo& info, const std::string& item)
{
    using Info = QNTTransitionInfo;
    auto words = QNTString::componentsSeparatedByWhitespaceString(QNTString::trim(item));
    switch (words.size()) {
    case 0:
        // The caller still adds the untouched description to the list, which keeps later items at
        // their index for the longhands.
        return;
    case 1:
        if (Info::isNumberValue(words[0]))
            info.setDuration(Info::convertTimeInterval(words[0]));
        else if (Info::isTimingFunction(words[0]))
            info.setTimingFunction(words[0]);
        else
            info.setProperty(words[0]);
        return;
    case 2:
        // A leading time means that no property was named: "1s 200ms" is duration 1 and delay 0.2,
        // "1s ease" is duration and curve.
        if (Info::isNumberValue(words[0])) {
            info.setDuration(Info::convertTimeInterval(words[0]));
            if (Info::isNumberValue(words[1]))
                info.setDelay(Info::convertTimeInterval(words[1]));
            else
                info.setTimingFunction(words[1]);
        } else {
            info.setProperty(words[0]);
            if (Info::isNumberValue(words[1]))
                info.setDuration(Info::convertTimeInterval(words[1]));
            else
                info.setTimingFunction(words[1]);
        }
        return;
    case 3:
        if (Info::isNumberValue(words[0])) {
            info.setDuration(Info::convertTimeInterval(words[0]));
            info.setTimingFunction(words[1]);
            info.setDelay(Info::convertTimeInterval(words[2]));
        } else if (Info::isNumberValue(words[1])) {
            info.setProperty(words[0]);
            info.setDuration(Info::convertTimeInterval(words[1]));
            if (Info::isNumberValue(words[2]))
                info.setDelay(Info::convertTimeInterval(words[2]));
            else
                info.setTimingFunction(words[2]);
        }
        return;
    // Four words or more are taken in the fixed order property, duration, curve, delay, without
    // testing them; words after the fourth are ignored.
    default:
        info.setProperty(words[0]);
        info.setDuration(Info::convertTimeInterval(words[1]));
        info.setTimingFunction(words[2]);
        info.setDelay(Info::convertTimeInterval(words[3]));
        return;
    }
}

} // namespace

bool QNTTransitionInfo::isTimingFunction(std::string_view text)
{
    // The last two are matched by prefix because arguments follow the name.
    return text == "linear" || text == "ease" || text == "ease-in" || text == "ease-out"
        || text == "ease-in-out" || text == "step-start" || text == "step-end" || text.starts_with("steps")
        || text.starts_with("cubic-bezier");
}

bool QNTTransitionInfo::isNumberValue(std::string_view text)
{
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

double QNTTransitionInfo::convertTimeInterval(std::string_view text)
{
    double n = XQValueConversion::realFromString(text);
    return text.ends_with("ms") ? n / 1000 : n;
}

std::vector<std::string> QNTTransitionInfo::stringToArray(std::string_view text)
{
    // Tracking the depth keeps the commas of cubic-bezier(0, 0, 1, 1) inside one part. Text
    // without a comma gives exactly one part, even when it is empty.
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            --depth;
        else if (text[i] == ',' && depth == 0) {
            parts.push_back(QNTString::trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(QNTString::trim(text.substr(start)));
    return parts;
}

void QNTTransitionInfo::setTimingFunction(std::string text)
{
    m_timingFunction = std::move(text);
    // The parameter has been moved from, so the tests below must read the member.
    const std::string& t = m_timingFunction;
    if (t == "linear")
        m_mediaTimingFunction = ui::TimingFunction::linear();
    else if (t == "ease")
        m_mediaTimingFunction = ui::TimingFunction::defaultTiming();
    else if (t == "ease-in")
        m_mediaTimingFunction = ui::TimingFunction::easeIn();
    else if (t == "ease-out")
        m_mediaTimingFunction = ui::TimingFunction::easeOut();
    else if (t == "ease-in-out")
        m_mediaTimingFunction = ui::TimingFunction::easeInEaseOut();
    else if (t.starts_with("cubic-bezier(") && t.ends_with(")") && t.size() >= 14) {
        // The prefix takes 13 characters and the closing parenthesis one more; the size test above
        // keeps this subtraction from wrapping around.
        std::string_view inner = std::string_view(t).substr(13, t.size() - 14);
        std::vector<double> points;
        size_t start = 0;
        while (true) {
            size_t comma = inner.find(',', start);
            // At the last number comma is npos, so the count reaches far past the end and substr
            // cuts it to what remains.
            points.push_back(XQValueConversion::realFromString(inner.substr(start, comma - start)));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        if (points.size() == 4)
            m_mediaTimingFunction = ui::TimingFunction(points[0], points[1], points[2], points[3]);
    }
}

bool QNTTransitionInfo::containsAnimationForProperty(std::string_view layerKey) const
{
    // The negated comparison refuses a NaN as well as zero and negative durations. A delay alone
    // therefore animates nothing.
    if (!(m_duration > 0))
        return false;
    auto& table = animatableProperties();
    auto entry = table.find(layerKey);
    // Even "all" covers only the keys of the table; an unknown layer key is not animated.
    if (!m_property || *m_property == "all")
        return entry != table.end();
    if (*m_property == "none" || entry == table.end())
        return false;
    // The property must be listed under the key itself: "margin-left" animates position but not
    // bounds.
    return std::find(entry->second.begin(), entry->second.end(), *m_property) != entry->second.end();
}

std::shared_ptr<ui::BasicAnimation> QNTTransitionInfo::animationForProperty(std::string_view layerKey) const
{
    if (!containsAnimationForProperty(layerKey))
        return nullptr;
    auto animation = ui::BasicAnimation::create(std::string(layerKey));
    animation->setDuration(m_duration);
    animation->setBeginTime(m_delay);
    animation->setTimingFunction(m_mediaTimingFunction);
    return animation;
}

std::optional<std::vector<QNTTransitionInfo>> QNTTransitionInfo::transitionInfosWithStyle(
    const QNTStyleDictionary& style)
{
    std::optional<std::vector<QNTTransitionInfo>> infos;
    // Read before the longhands, so they win whatever the order in the style: "opacity 1s, width
    // 2s" with a transitionDuration of "3s" gives 3 for opacity and leaves 2 for width.
    if (const std::string* shorthand = QNTStyle::find(style, "transition")) {
        infos.emplace();
        for (auto& item : stringToArray(*shorthand)) {
            QNTTransitionInfo info;
            readShorthandItem(info, item);
            infos->push_back(std::move(info));
        }
    }
    auto longhand = [&](const char* name, auto set) {
        const std::string* value = QNTStyle::find(style, name);
        if (!value)
            return;
        if (!infos)
            infos.emplace();
        auto parts = stringToArray(*value);
        // Parts beyond the current list append new descriptions; with fewer parts, the later
        // descriptions stay as they were.
        for (size_t i = 0; i < parts.size(); ++i)
            set(infoAt(*infos, i), parts[i]);
    };
    longhand("transitionProperty",
        [](QNTTransitionInfo& info, const std::string& part) { info.setProperty(part); });
    longhand("transitionDuration", [](QNTTransitionInfo& info, const std::string& part) {
        info.setDuration(convertTimeInterval(part));
    });
    longhand("transitionTimingFunction",
        [](QNTTransitionInfo& info, const std::string& part) { info.setTimingFunction(part); });
    longhand("transitionDelay",
        [](QNTTransitionInfo& info, const std::string& part) { info.setDelay(convertTimeInterval(part)); });
    return infos;
}
