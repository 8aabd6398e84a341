#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace ui {

enum class BlurEffectStyle { ExtraLight, Light, Dark, Regular, Prominent };

// The platform's blurring effect view: with an effect it shows what lies behind it blurred (a
// Gaussian of blurRadius points, the renderer's box blur), under a translucent tint of its style;
// without one it is clear. Setting the effect inside an animation block fades the blur and the
// tint in or out (or from one tint to the other). Content goes into contentView, which fills it.
//
// What lies behind is what the renderer has drawn before the view: the surface being drawn on and,
// when the view is drawn into a group of its own (an opacity below 1, a shadow), that group.
class BlurView : public View {
public:
    explicit BlurView(std::optional<BlurEffectStyle> effect = BlurEffectStyle::Light, const Rect& frame = {});
    ~BlurView() override;
    static std::shared_ptr<BlurView> create(std::optional<BlurEffectStyle> effect = BlurEffectStyle::Light)
    {
        return std::make_shared<BlurView>(effect);
    }

    // None: no effect, a clear view.
    std::optional<BlurEffectStyle> effect() const { return m_effect; }
    void setEffect(std::optional<BlurEffectStyle> effect);
    const std::shared_ptr<View>& contentView() const { return m_contentView; }

    static Color tintForStyle(BlurEffectStyle style);
    // The blur's standard deviation, in points.
    static constexpr double blurRadius = 10;

    // View
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    std::optional<BlurEffectStyle> m_effect;
    // The tint over the blur; its opacity is how strongly the blur shows (1 with an effect).
    std::shared_ptr<View> m_tintView;
    std::shared_ptr<View> m_contentView;
};

} // namespace ui
