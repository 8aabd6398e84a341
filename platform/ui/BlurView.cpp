#include "platform/ui/BlurView.h"

namespace ui {

BlurView::BlurView(std::optional<BlurEffectStyle> effect, const Rect& frame)
    : View(frame)
    , m_contentView(View::create({ {}, frame.size }))
{
    setOpaque(false);
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_contentView);
    setEffect(effect);
}

BlurView::~BlurView() = default;

Color BlurView::tintForStyle(BlurEffectStyle style)
{
    switch (style) {
    case BlurEffectStyle::ExtraLight:
        return { 0.97, 0.97, 0.97, 0.82 };
    case BlurEffectStyle::Light:
        return { 1, 1, 1, 0.3 };
    case BlurEffectStyle::Dark:
        return { 0.11, 0.11, 0.11, 0.73 };
    case BlurEffectStyle::Regular:
        return Color::dynamic({ 1, 1, 1, 0.3 }, { 0.11, 0.11, 0.11, 0.73 });
    case BlurEffectStyle::Prominent:
        return Color::dynamic({ 0.97, 0.97, 0.97, 0.82 }, { 0.11, 0.11, 0.11, 0.9 });
    }
    return Color::clear();
}

void BlurView::setEffect(std::optional<BlurEffectStyle> effect)
{
    m_effect = effect;
    setBackgroundColor(effect ? std::optional<Color>(tintForStyle(*effect)) : std::nullopt);
}

} // namespace ui
