#pragma once

#include "platform/ui/AnimationValue.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

class Animation;
class Layer;

// The recording behind View::animate: while a block runs, layers report each animatable change
// here and get an animation from the value shown before to the new model value. The animations
// of one block share its completion.
class AnimationBlock {
public:
    struct Parameters {
        double duration = 0;
        double delay = 0;
        AnimationOptions options;
        bool spring = false;
        double dampingRatio = 1;
        double initialVelocity = 0;
    };

    // The innermost recording block; null outside blocks, inside performWithoutAnimation and
    // while animations are disabled.
    static AnimationBlock* current();
    const Parameters& parameters() const { return m_parameters; }

    static void run(const Parameters& parameters, const std::function<void()>& animations,
        std::function<void(bool)> completion);
    static void runWithoutAnimation(const std::function<void()>& changes);
    static bool enabled();
    static void setEnabled(bool enabled);

    // A layer changed `keyPath` (its model already holds the new value) from `from`.
    void record(Layer& layer, std::string_view keyPath, const std::optional<AnimationValue>& from);

private:
    struct Group;
    AnimationBlock(const Parameters& parameters, std::shared_ptr<Group> group)
        : m_parameters(parameters)
        , m_group(std::move(group))
    {
    }

    struct Recorded {
        const Layer* layer;
        std::string keyPath;
        std::shared_ptr<Animation> animation;
        std::optional<AnimationValue> from;
    };

    Parameters m_parameters;
    std::shared_ptr<Group> m_group;
    std::vector<Recorded> m_recorded;
};

} // namespace ui
