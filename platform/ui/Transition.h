#pragma once

#include "platform/ui/Animation.h"

#include <string>
#include <string_view>

namespace ui {

// A transition of a layer's content: added to a layer (always under the key "transition"), it
// animates whatever change of the layer's subtree the caller makes in the same turn of the run
// loop. The toolkit keeps its timing and type for the renderer and tests; the model changes at
// once. Types: "fade", "push", "moveIn", "reveal", "oglFlip", "rippleEffect", "pageCurl",
// "pageUnCurl", "suckEffect", "cube" (other names are kept and play as "fade"); subtypes
// "fromLeft", "fromRight", "fromTop", "fromBottom" (none: the type's own default).
class Transition : public Animation {
public:
    static constexpr std::string_view key = "transition";

    static constexpr std::string_view typeFade = "fade";
    static constexpr std::string_view typePush = "push";
    static constexpr std::string_view typeMoveIn = "moveIn";
    static constexpr std::string_view typeReveal = "reveal";
    static constexpr std::string_view typeFlip = "oglFlip";
    static constexpr std::string_view typeRipple = "rippleEffect";
    static constexpr std::string_view typePageCurl = "pageCurl";
    static constexpr std::string_view typePageUnCurl = "pageUnCurl";
    static constexpr std::string_view typeSuck = "suckEffect";
    static constexpr std::string_view typeCube = "cube";
    static constexpr std::string_view subtypeFromLeft = "fromLeft";
    static constexpr std::string_view subtypeFromRight = "fromRight";
    static constexpr std::string_view subtypeFromTop = "fromTop";
    static constexpr std::string_view subtypeFromBottom = "fromBottom";

    static bool isKnownType(std::string_view type);
    static bool isKnownSubtype(std::string_view subtype);

    static std::shared_ptr<Transition> create(std::string type = "fade", std::string subtype = {});
    Transition(std::string type, std::string subtype)
        : m_type(std::move(type))
        , m_subtype(std::move(subtype))
    {
    }
    std::shared_ptr<Animation> clone() const override;

    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    const std::string& subtype() const { return m_subtype; }
    void setSubtype(std::string subtype) { m_subtype = std::move(subtype); }

    // The content change shows all at once in the model; nothing to apply.
    void apply(LayerState&, double) const override { }

protected:
    Transition(const Transition&) = default;

private:
    std::string m_type;
    std::string m_subtype;
};

} // namespace ui
