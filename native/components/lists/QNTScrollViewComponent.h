#pragma once

#include "native/components/lists/QNTScrollViewBaseComponent.h"

#include <memory>

class QNTScrollView;

// "scroll-view": a flexbox container whose children scroll inside a keyboard-avoiding scroll
// view. Children keep their size along the main axis (no shrinking); the content grows along the
// scrolling axis to the children's extent (with their trailing margins).
class QNTScrollViewComponent : public QNTScrollViewBaseComponent {
public:
    QNTScrollViewComponent();

    std::shared_ptr<ui::ScrollView> scrollView() override;
    const QNTStyleDictionary& defaultStyle() const override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void viewDidLayoutSubviews() override;
    bool runsDelayedRequestItself() const override { return true; }

private:
    std::shared_ptr<QNTScrollView> m_scrollView;
    mutable QNTStyleDictionary m_defaultStyle;
};
