#pragma once

#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>

namespace ui {
class Label;
}

// "text" and "span": one styled label filling the content rectangle, measured for the layout and
// the source of the flex baseline. The label is the toolkit's for now; everything the component
// asks of it goes through the few functions of its private part, so the engine's own label can
// take its place there.
class QNTTextComponent : public QNTComponent {
public:
    // Made on first use with a zero frame.
    const std::shared_ptr<ui::Label>& label() const;

    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void setStyle(const QNTStyleDictionary& style) override;
    using QNTComponent::sizeThatFits;
    ui::Size sizeThatFits(const ui::Size& size) const override;
    // The ascender of the label's font, in points.
    std::optional<double> baseline() const override;
    void _onLongPress() override;

    bool userSelectEnabled() const { return m_userSelect; }

private:
    // The label's part: text, text style (answers whether the size may change), measurement.
    void setLabelText(const std::string& text);
    bool applyLabelStyle(const QNTStyleDictionary& style);
    ui::Size measureLabel(const ui::Size& size) const;
    void remeasureUnlessFixed();

    mutable std::shared_ptr<ui::Label> m_label;
    bool m_userSelect { false };
};
