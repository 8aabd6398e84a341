#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

class QNTScrollViewBaseComponent;

// "sticky": a container pinned at "offset-top" (0 by default) below the top of the visible area of
// its scroll component while its container ("container-id", else its parent) is in view. It
// registers with the enclosing scroll component on its first layout that finds one.
class QNTStickyComponent : public QNTComponent {
public:
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    void setAttribute(const base::Value& changed) override;
    void viewDidLayoutSubviews() override;

    std::shared_ptr<QNTComponent> containerComponent() const { return m_containerComponent.lock(); }
    std::shared_ptr<QNTComponent> scrollView() const { return m_scrollView.lock(); }
    std::shared_ptr<QNTComponent> findScrollComponent() const;

private:
    std::weak_ptr<QNTComponent> m_containerComponent;
    std::weak_ptr<QNTComponent> m_scrollView;
};
