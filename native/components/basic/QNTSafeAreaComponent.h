#pragma once

#include "native/core/QNTComponent.h"

#include <memory>

class QNTSafeAreaView;

// "safe-area": a container whose padding is the device's safe-area insets where it sits, so its
// children lay out inside the safe area.
class QNTSafeAreaComponent : public QNTComponent {
public:
    void loadView() override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<QNTSafeAreaView>& safeAreaView() const { return m_safeAreaView; }

private:
    std::shared_ptr<QNTSafeAreaView> m_safeAreaView;
};
