/*
 * Turns the animation names that pages use into a platform layer transition and plays it on a
 * view. Names go through two lookup tables to become enum kinds, which a caller stores in an
 * XQAnimation together with a duration and a reverse flag. When the animation is played, two
 * switches map the stored kinds to the platform's type and side names, and the resulting
 * transition is added to the view's layer.
 */
#include "XQEngine/foundation/XQAnimation.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

using Type = XQAnimation::Type;
using SubType = XQAnimation::SubType;

// Keys must be lower-case, because lookUp lowers only the page's text before comparing. The array
// size must equal the number of rows: a larger one leaves entries with empty names that would
// match an empty text.
constexpr std::array<std::pair<std::string_view, Type>, 11> typeNames { {
    { "none", Type::None },
    { "push", Type::Push },
    { "movein", Type::MoveIn },
    { "fade", Type::Fade },
    { "flip", Type::Flip },
    { "reveal", Type::Reveal },
    { "ripple", Type::Ripple },
    { "curl", Type::Curl },
    { "un_curl", Type::UnCurl },
    { "suck", Type::Suck },
    { "cube", Type::Cube },
} };

constexpr std::array<std::pair<std::string_view, SubType>, 4> subtypeNames { {
    { "from_right", SubType::FromRight },
    { "from_left", SubType::FromLeft },
    { "from_top", SubType::FromTop },
    { "from_bottom", SubType::FromBottom },
} };

template <typename Kind, size_t N>
Kind lookUp(
    const std::array<std::pair<std::string_view, Kind>, N>& table, const base::Value& name, Kind defaultValue)
{
    if (!name.is_string())
        return defaultValue;
    // "From_Left" becomes "from_left" and matches; " from_left" with a leading space does not, as
    // nothing is trimmed, and yields the default.
    std::string lowered = lowercaseString(name.get<std::string>());
    for (const auto& [text, kind] : table) {
        if (text == lowered)
            return kind;
    }
    return defaultValue;
}

std::string_view layerTypeName(Type type)
{
    switch (type) {
    case Type::MoveIn:
        return ui::Transition::typeMoveIn;
    case Type::Fade:
        return ui::Transition::typeFade;
    case Type::Flip:
        return ui::Transition::typeFlip;
    case Type::Reveal:
        return ui::Transition::typeReveal;
    case Type::Ripple:
        return ui::Transition::typeRipple;
    case Type::Curl:
        return ui::Transition::typePageCurl;
    case Type::UnCurl:
        return ui::Transition::typePageUnCurl;
    case Type::Suck:
        return ui::Transition::typeSuck;
    case Type::Cube:
        return ui::Transition::typeCube;
    default: // none, push and values outside the list
        return ui::Transition::typePush;
    }
}

// Reversing swaps the two sides within a pair. FromTop gives subtypeFromBottom normally and
// subtypeFromTop when reversed.
std::string_view layerSubtypeName(SubType subtype, bool reversed)
{
    switch (subtype) {
    case SubType::FromRight:
        return reversed ? ui::Transition::subtypeFromLeft : ui::Transition::subtypeFromRight;
    case SubType::FromLeft:
        return reversed ? ui::Transition::subtypeFromRight : ui::Transition::subtypeFromLeft;
    case SubType::FromTop:
        return reversed ? ui::Transition::subtypeFromTop : ui::Transition::subtypeFromBottom;
    case SubType::FromBottom:
        return reversed ? ui::Transition::subtypeFromBottom : ui::Transition::subtypeFromTop;
    // A value cast from outside the enum lands here, where the reverse flag has no effect.
    default:
        return ui::Transition::subtypeFromRight;
    }
}

} // namespace

XQAnimation::Type XQAnimation::getAnimationType(const base::Value& name, Type defaultValue)
{
    return lookUp(typeNames, name, defaultValue);
}

XQAnimation::SubType XQAnimation::getAnimationSubType(const base::Value& name, SubType defaultValue)
{
    return lookUp(subtypeNames, name, defaultValue);
}

XQAnimation::XQAnimation(Type type, SubType subtype, double duration)
    : m_type(type)
    , m_subtype(subtype)
    , m_duration(duration)
{
}

// The fields are read at the time of the call, so later setter calls do not alter a transition
// already returned.
std::shared_ptr<ui::Transition> XQAnimation::layerTransition() const
{
    auto transition = ui::Transition::create(
        std::string(layerTypeName(m_type)), std::string(layerSubtypeName(m_subtype, m_reverse)));
    transition->setDuration(m_duration);
    return transition;
}

void XQAnimation::addToView(ui::View& view, std::shared_ptr<ui::AnimationDelegate> delegate) const
{
    auto transition = layerTransition();
    // The delegate is attached before the layer receives the transition, so it is in place when
    // the animation begins.
    if (delegate)
        transition->setDelegate(std::move(delegate));
    view.layer()->addAnimation(transition, std::string(ui::Transition::key));
}
