#pragma once

#include "native/components/lists/QNTFormComponent.h"
#include "native/components/lists/QNTFormProtocol.h"
#include "native/core/QNTComponent.h"

#include <cstdint>
#include <memory>

class QNTSlider;

// "slider": a QNTSlider from "min" to "max" (0 to 100) that reports whole values, snapped to
// "step" when the step fits the range: "changing" {"value"} while the thumb moves and "change"
// {"value"} when the touch ends. "value" sets it without an event; reads of "value" answer the
// creation value until the page sets it again. Track colours "backgroundColor" (right of the
// thumb) and "activeColor" (left), thumb "blockSize" (12 to 28) and "blockColor". A form field:
// "name", the reported value, reset to the minimum. Main thread.
class QNTSliderComponent : public QNTComponent, public QNTFormProtocol {
public:
    // Made on first use: 0 to 100 at 0, tracks "#ebebeb" and "#006bff".
    const std::shared_ptr<QNTSlider>& slider() const;
    int64_t step() const { return m_step; }

    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    void _setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    ui::Size intrinsicContentSize() const override;

    // The reported value: the slider's value truncated toward zero, or snapped to the step (the
    // thumb moving to it).
    int64_t getValue() const;
    void valueChanged();
    void didEndTouch();

    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;

private:
    void report(const char* event);

    mutable std::shared_ptr<QNTSlider> m_slider;
    int64_t m_step { 0 };
};
