#pragma once

#include "native/core/QNTComponent.h"
#include "native/core/text/QNTLabel.h"

#include <memory>
#include <optional>

// "text" and "span": one styled label filling the content rectangle, measured for the layout and
// the source of the flex baseline. The label is the engine's own, so line height, alignment,
// decoration and shadow of the style reach the drawn text; a long press on a selectable text
// copies it to the general pasteboard.
class QNTTextComponent : public QNTComponent {
public:
    // Made on first use with a zero frame and the component's page context.
    const std::shared_ptr<QNTLabel>& label() const;

    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void setStyle(const QNTStyleDictionary& style) override;
    using QNTComponent::sizeThatFits;
    ui::Size sizeThatFits(const ui::Size& size) const override;
    // The ascender of the label's font, in points.
    std::optional<double> baseline() const override;
    void _onLongPress() override;

    bool userSelectEnabled() const;

private:
    void remeasureUnlessFixed();

    mutable std::shared_ptr<QNTLabel> m_label;
};
