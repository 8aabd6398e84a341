#pragma once

#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

class QNTProgressView;

// "progress": a progress bar set by "percent", or by "value" against "max", animated with
// "active"; "activeend" follows every animated change after the bar's animation time.
class QNTProgressComponent : public QNTComponent {
public:
    void loadContentView() override;
    void viewDidLoad() override;
    void setAttribute(const base::Value& changed) override;

    const std::shared_ptr<QNTProgressView>& progressView() const { return m_progressView; }
    bool active() const { return m_active; }
    double max() const { return m_max; }

    void setProgressValue(double fraction);

private:
    std::shared_ptr<QNTProgressView> m_progressView;
    bool m_active { false };
    std::optional<std::string> m_activeMode;
    double m_max { 100 };
};
