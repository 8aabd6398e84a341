#pragma once

#include "native/core/QNTComponent.h"

// A component that only holds children; it lays out its subtree on its own.
class QNTContainerComponent : public QNTComponent {
public:
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
};
