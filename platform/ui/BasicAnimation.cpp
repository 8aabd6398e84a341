/*
 * Fills in the missing ends of a key path animation from the layer's states when it is prepared,
 * then writes the interpolated value into a state for each progress it is applied at.
 */
#include "platform/ui/BasicAnimation.h"

#include "platform/ui/Layer.h"

namespace ui {

std::shared_ptr<BasicAnimation> BasicAnimation::create(std::string keyPath)
{
    return std::make_shared<BasicAnimation>(std::move(keyPath));
}

std::shared_ptr<Animation> BasicAnimation::clone() const
{
    return std::shared_ptr<BasicAnimation>(new BasicAnimation(*this));
}

// An end that is already set stays as it is, so preparing twice does not move it.
void BasicAnimation::prepare(const LayerState& model, const LayerState& presentation)
{
    if (!m_from)
        m_from = presentation.valueForKeyPath(m_keyPath);
    if (!m_to)
        m_to = model.valueForKeyPath(m_keyPath);
}

std::optional<AnimationValue> BasicAnimation::valueAt(double progress) const
{
    if (!m_from || !m_to)
        return std::nullopt;
    return interpolate(*m_from, *m_to, progress);
}

void BasicAnimation::apply(LayerState& state, double progress) const
{
    if (auto value = valueAt(progress))
        state.setValueForKeyPath(m_keyPath, *value);
}

} // namespace ui
