#pragma once

#include "native/components/lists/QNTInputBaseComponent.h"

#include <memory>

class QNTTextField;

// "input": one line of text in a QNTTextField (system font of 13 points, return key Done).
class QNTInputComponent : public QNTInputBaseComponent {
public:
    // Made on first use with a zero frame and the page context.
    const std::shared_ptr<QNTTextField>& textView();
    std::shared_ptr<ui::View> inputView() override;
    void setStyle(const QNTStyleDictionary& style) override;

private:
    std::shared_ptr<QNTTextField> m_textView;
};
