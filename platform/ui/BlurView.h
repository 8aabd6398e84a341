#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace ui {

enum class BlurEffectStyle { ExtraLight, Light, Dark, Regular, Prominent };

// Stands in for the platform's blurring effect view: it blurs nothing and shows a translucent
// tint of its style instead. Content goes into contentView, which fills it.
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

private:
    std::optional<BlurEffectStyle> m_effect;
    std::shared_ptr<View> m_contentView;
};

} // namespace ui
