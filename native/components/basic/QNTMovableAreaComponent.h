#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

namespace ui {
class PinchGestureRecognizer;
}

// "movable-area": the container of movable views. With "scale-area" on, a two-finger pinch
// anywhere on the area scales every movable view child together.
class QNTMovableAreaComponent : public QNTComponent {
public:
    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;
    ui::Size intrinsicContentSize() const override { return { 10, 10 }; }

    const std::shared_ptr<ui::PinchGestureRecognizer>& pinch() const { return m_pinch; }

private:
    void handlePinch(ui::PinchGestureRecognizer& pinch);

    std::shared_ptr<ui::PinchGestureRecognizer> m_pinch;
};
