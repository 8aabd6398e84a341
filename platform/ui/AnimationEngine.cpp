#include "platform/ui/AnimationEngine.h"

#include "platform/base/DisplayLink.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <algorithm>

namespace ui {

AnimationEngine& AnimationEngine::shared()
{
    static AnimationEngine* engine = new AnimationEngine;
    return *engine;
}

void AnimationEngine::layerDidAddAnimation(const std::shared_ptr<Layer>& layer)
{
    if (!layer)
        return;
    if (!layer->m_trackedByEngine) {
        layer->m_trackedByEngine = true;
        m_layers.push_back(layer);
    }
    startLink();
}

void AnimationEngine::startLink()
{
    // A fresh link on every addition: it keeps to the same frame grid, and it also recovers when
    // the run loop dropped the previous one (a test resetting the loop).
    if (m_link)
        m_link->invalidate();
    m_link = base::DisplayLink::create(
        [](base::DisplayLink&, double) { AnimationEngine::shared().tick(base::RunLoop::main().now()); });
}

void AnimationEngine::tick(double now)
{
    auto layers = m_layers;
    for (const auto& entry : layers)
        if (auto layer = entry.lock())
            layer->advanceAnimations(now);
    std::erase_if(m_layers, [](const std::weak_ptr<Layer>& entry) {
        auto layer = entry.lock();
        if (layer && layer->hasRunningAnimations())
            return false;
        if (layer)
            layer->m_trackedByEngine = false;
        return true;
    });
    if (m_layers.empty() && m_link) {
        m_link->invalidate();
        m_link = nullptr;
    }
}

} // namespace ui
