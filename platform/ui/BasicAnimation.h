#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/AnimationValue.h"

#include <optional>
#include <string>

namespace ui {

// Moves one key path (LayerState::valueForKeyPath) from a value to another. A missing from value
// is the presentation value when the animation is added, a missing to value the model value.
class BasicAnimation : public Animation {
public:
    static std::shared_ptr<BasicAnimation> create(std::string keyPath);
    explicit BasicAnimation(std::string keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }
    std::shared_ptr<Animation> clone() const override;

    const std::string& keyPath() const { return m_keyPath; }
    const std::optional<AnimationValue>& fromValue() const { return m_from; }
    void setFromValue(std::optional<AnimationValue> value) { m_from = std::move(value); }
    const std::optional<AnimationValue>& toValue() const { return m_to; }
    void setToValue(std::optional<AnimationValue> value) { m_to = std::move(value); }

    // The value shown at a progress (both ends known once added).
    std::optional<AnimationValue> valueAt(double progress) const;

    void prepare(const LayerState& model, const LayerState& presentation) override;
    void apply(LayerState& state, double progress) const override;

protected:
    BasicAnimation(const BasicAnimation&) = default;

private:
    std::string m_keyPath;
    std::optional<AnimationValue> m_from;
    std::optional<AnimationValue> m_to;
};

} // namespace ui
