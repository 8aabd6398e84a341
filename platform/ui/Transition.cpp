/*
 * Checks transition names against the known constants and creates or copies transitions; create()
 * does not validate its arguments.
 */
#include "platform/ui/Transition.h"

#include <array>

namespace ui {

bool Transition::isKnownType(std::string_view type)
{
    static constexpr std::array types { typeFade, typePush, typeMoveIn, typeReveal, typeFlip, typeRipple,
        typePageCurl, typePageUnCurl, typeSuck, typeCube };
    for (auto known : types)
        if (known == type)
            return true;
    return false;
}

// An empty subtype, which create() uses by default, returns false here.
bool Transition::isKnownSubtype(std::string_view subtype)
{
    return subtype == subtypeFromLeft || subtype == subtypeFromRight || subtype == subtypeFromTop
        || subtype == subtypeFromBottom;
}

std::shared_ptr<Transition> Transition::create(std::string type, std::string subtype)
{
    return std::make_shared<Transition>(std::move(type), std::move(subtype));
}

std::shared_ptr<Animation> Transition::clone() const
{
    // Uses new because the copy constructor is protected and std::make_shared could not call it.
    return std::shared_ptr<Transition>(new Transition(*this));
}

} // namespace ui
