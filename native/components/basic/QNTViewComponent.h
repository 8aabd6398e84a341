#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

namespace ui {
class BlurView;
enum class BlurEffectStyle;
}

// "view" and "div": a plain flexbox container, which can show a blurred backdrop below its
// content and children ("blur-style"). Tags nobody registered are made of this class too.
class QNTViewComponent : public QNTComponent {
public:
    // A component the engine makes for itself (of `className`, a registered subclass): made by the
    // page's component manager under a new unique ref, type "view", no attributes.
    static std::shared_ptr<QNTViewComponent> componentWithPageContext(
        const std::shared_ptr<QNTPageContext>& pageContext, const char* className = "QNTViewComponent");

    void setAttribute(const base::Value& changed) override;
    // Of its first attributes, while they are compact (see keepsCompactAttributes), it replays
    // only "blur-style".
    void _setInitializedAttribute() override;
    void viewDidLayoutSubviews() override;

    // Made on first use, below the content and every child.
    void setEffectStyle(ui::BlurEffectStyle style);
    const std::shared_ptr<ui::BlurView>& effectView() const { return m_effectView; }

private:
    std::shared_ptr<ui::BlurView> m_effectView;
};
