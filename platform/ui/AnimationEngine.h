#pragma once

#include <memory>
#include <vector>

namespace base {
class DisplayLink;
}

namespace ui {

class Layer;

// Drives layer animations from the run loop's display link: while any layer has animations a
// link runs and every tick advances them (started and stopped callbacks, removal of finished
// ones); with none left the link stops. Main thread only.
class AnimationEngine {
public:
    static AnimationEngine& shared();

    void layerDidAddAnimation(const std::shared_ptr<Layer>& layer);
    size_t activeLayerCount() const { return m_layers.size(); }

    // Runs one tick at the loop's current time (the display link calls it).
    void tick(double now);

private:
    AnimationEngine() = default;
    void startLink();

    std::vector<std::weak_ptr<Layer>> m_layers;
    std::shared_ptr<base::DisplayLink> m_link;
};

} // namespace ui
