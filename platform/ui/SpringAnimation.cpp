/*
 * Computes the progress of a damped spring in closed form and feeds it to a basic animation as its
 * curve. withDampingRatio derives the spring constants from a wanted duration, while prepare goes
 * the other way and derives an unset duration from the constants. Both paths end in curve, which
 * turns a fraction of the duration into seconds for springProgress.
 */
#include "platform/ui/SpringAnimation.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::shared_ptr<SpringAnimation> SpringAnimation::create(std::string keyPath)
{
    return std::make_shared<SpringAnimation>(std::move(keyPath));
}

std::shared_ptr<SpringAnimation> SpringAnimation::withDampingRatio(
    std::string keyPath, double duration, double dampingRatio, double initialVelocity)
{
    auto spring = create(std::move(keyPath));
    // The lower bound keeps decay above zero, so the division for omega stays finite.
    double ratio = std::clamp(dampingRatio, 0.05, 10.0);
    double length = duration > 0 ? duration : defaultDuration;
    // Choose the natural frequency so that the slowest decaying part has fallen to about 1e-4
    // of the distance by the end: exp(-9.2) ~ 1e-4.
    double decay = ratio <= 1 ? ratio : ratio - std::sqrt(ratio * ratio - 1);
    // Ratio 1 over 0.5 s gives omega 18.4, stiffness 338.56 and damping 36.8. Above 1 the slower
    // root counts: ratio 1.25 gives decay 1.25 - 0.75 = 0.5.
    double omega = 9.2 / (decay * length);
    spring->setMass(1);
    spring->setStiffness(omega * omega);
    spring->setDamping(2 * ratio * omega);
    spring->setInitialVelocity(initialVelocity);
    spring->setDuration(length);
    return spring;
}

std::shared_ptr<Animation> SpringAnimation::clone() const
{
    return std::shared_ptr<SpringAnimation>(new SpringAnimation(*this));
}

double SpringAnimation::springProgress(double t) const
{
    if (t <= 0)
        return 0;
    // Distance from rest x, starting at 1 and moving with -initialVelocity.
    double omega = std::sqrt(m_stiffness / m_mass);
    double zeta = m_damping / (2 * std::sqrt(m_stiffness * m_mass));
    double v0 = -m_initialVelocity;
    double x;
    // Close to critical damping, omegaD and r2 - r1 approach zero and the other two formulas would
    // divide by them.
    if (std::fabs(zeta - 1) < 1e-6) {
        x = std::exp(-omega * t) * (1 + (omega + v0) * t);
    } else if (zeta < 1) {
        double omegaD = omega * std::sqrt(1 - zeta * zeta);
        double b = (zeta * omega + v0) / omegaD;
        x = std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + b * std::sin(omegaD * t));
    } else {
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -omega * (zeta - root);
        double r2 = -omega * (zeta + root);
        double c2 = (v0 - r1) / (r2 - r1);
        double c1 = 1 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - x;
}

// A crossing of the rest position can look settled for a moment, so the search stops only after a
// full second inside the band. A spring that keeps swinging ends the search at 60 seconds.
double SpringAnimation::settlingDuration() const
{
    // Step through time and remember when the spring last was outside the band.
    const double step = 1.0 / 240;
    double lastOutside = 0;
    for (double t = 0; t < 60; t += step) {
        if (std::fabs(1 - springProgress(t)) > 0.001)
            lastOutside = t;
        else if (t - lastOutside > 1)
            break;
    }
    return lastOutside + step;
}

double SpringAnimation::curve(double fraction) const
{
    // The spring only approaches its rest position, so the end value is forced here.
    if (fraction >= 1)
        return 1;
    return springProgress(fraction * effectiveDuration());
}

void SpringAnimation::prepare(const LayerState& model, const LayerState& presentation)
{
    // The result is stored in the animation, so later changes to the spring's constants don't
    // alter a duration already filled in.
    if (duration() <= 0)
        setDuration(settlingDuration());
    BasicAnimation::prepare(model, presentation);
}

} // namespace ui
