#pragma once

#include "native/core/QNTComponent.h"

// "body": the root of every page. Its frame sets the page scroll view's content, so a body
// taller than the page scrolls.
class QNTBodyComponent : public QNTComponent {
public:
    void viewDidLayoutSubviews() override;
};
