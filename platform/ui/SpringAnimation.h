#pragma once

#include "platform/ui/BasicAnimation.h"

namespace ui {

// A basic animation timed by a damped spring: x'' = -stiffness/mass * x - damping/mass * x',
// starting one whole distance from rest with initialVelocity (distances per second) towards it.
// The timing function is not used. An unset duration is the settling duration; at the end of the
// duration the value is the end value exactly.
class SpringAnimation : public BasicAnimation {
public:
    static std::shared_ptr<SpringAnimation> create(std::string keyPath);
    // The spring of a block animation: damping ratio 1 settles without overshoot, lower ratios
    // oscillate; stiffness is chosen so that it settles within `duration`.
    static std::shared_ptr<SpringAnimation> withDampingRatio(
        std::string keyPath, double duration, double dampingRatio, double initialVelocity);
    explicit SpringAnimation(std::string keyPath)
        : BasicAnimation(std::move(keyPath))
    {
    }
    std::shared_ptr<Animation> clone() const override;

    double mass() const { return m_mass; }
    void setMass(double mass) { m_mass = mass > 0 ? mass : 1; }
    double stiffness() const { return m_stiffness; }
    void setStiffness(double stiffness) { m_stiffness = stiffness > 0 ? stiffness : 100; }
    double damping() const { return m_damping; }
    void setDamping(double damping) { m_damping = damping >= 0 ? damping : 10; }
    double initialVelocity() const { return m_initialVelocity; }
    void setInitialVelocity(double velocity) { m_initialVelocity = velocity; }

    // Seconds until the spring stays within 0.1 % of the distance from rest.
    double settlingDuration() const;
    // The fraction of the change after `seconds`.
    double springProgress(double seconds) const;

    double curve(double fraction) const override;
    void prepare(const LayerState& model, const LayerState& presentation) override;

protected:
    SpringAnimation(const SpringAnimation&) = default;

private:
    double m_mass = 1;
    double m_stiffness = 100;
    double m_damping = 10;
    double m_initialVelocity = 0;
};

} // namespace ui
