#include "XQEngine/foundation/XQAnimation.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, int>, 11> typeNames { {
    { "none", XQAnimation::None },
    { "push", XQAnimation::Push },
    { "movein", XQAnimation::MoveIn },
    { "fade", XQAnimation::Fade },
    { "flip", XQAnimation::Flip },
    { "reveal", XQAnimation::Reveal },
    { "ripple", XQAnimation::Ripple },
    { "curl", XQAnimation::Curl },
    { "un_curl", XQAnimation::UnCurl },
    { "suck", XQAnimation::Suck },
    { "cube", XQAnimation::Cube },
} };

constexpr std::array<std::pair<std::string_view, int>, 4> subtypeNames { {
    { "from_right", XQAnimation::FromRight },
    { "from_left", XQAnimation::FromLeft },
    { "from_top", XQAnimation::FromTop },
    { "from_bottom", XQAnimation::FromBottom },
} };

template <size_t N>
int lookUp(
    const std::array<std::pair<std::string_view, int>, N>& table, const base::Value& name, int defaultValue)
{
    if (!name.is_string())
        return defaultValue;
    std::string lowered = lowercaseString(name.get<std::string>());
    for (const auto& [text, number] : table) {
        if (text == lowered)
            return number;
    }
    return defaultValue;
}

std::string_view layerTypeName(int type)
{
    switch (type) {
    case XQAnimation::MoveIn:
        return ui::Transition::typeMoveIn;
    case XQAnimation::Fade:
        return ui::Transition::typeFade;
    case XQAnimation::Flip:
        return ui::Transition::typeFlip;
    case XQAnimation::Reveal:
        return ui::Transition::typeReveal;
    case XQAnimation::Ripple:
        return ui::Transition::typeRipple;
    case XQAnimation::Curl:
        return ui::Transition::typePageCurl;
    case XQAnimation::UnCurl:
        return ui::Transition::typePageUnCurl;
    case XQAnimation::Suck:
        return ui::Transition::typeSuck;
    case XQAnimation::Cube:
        return ui::Transition::typeCube;
    default: // none, push and unknown codes
        return ui::Transition::typePush;
    }
}

std::string_view layerSubtypeName(int subtype, bool reversed)
{
    switch (subtype) {
    case XQAnimation::FromRight:
        return reversed ? ui::Transition::subtypeFromLeft : ui::Transition::subtypeFromRight;
    case XQAnimation::FromLeft:
        return reversed ? ui::Transition::subtypeFromRight : ui::Transition::subtypeFromLeft;
    case XQAnimation::FromTop:
        return reversed ? ui::Transition::subtypeFromTop : ui::Transition::subtypeFromBottom;
    case XQAnimation::FromBottom:
        return reversed ? ui::Transition::subtypeFromBottom : ui::Transition::subtypeFromTop;
    default:
        return ui::Transition::subtypeFromRight;
    }
}

} // namespace

int XQAnimation::getAnimationType(const base::Value& name, int defaultValue)
{
    return lookUp(typeNames, name, defaultValue);
}

int XQAnimation::getAnimationSubType(const base::Value& name, int defaultValue)
{
    return lookUp(subtypeNames, name, defaultValue);
}

XQAnimation::XQAnimation(int type, int subtype, double duration)
    : m_type(type)
    , m_subtype(subtype)
    , m_duration(duration)
{
}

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
    if (delegate)
        transition->setDelegate(std::move(delegate));
    view.layer()->addAnimation(transition, std::string(ui::Transition::key));
}
