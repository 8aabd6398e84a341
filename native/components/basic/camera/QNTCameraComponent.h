#pragma once

#include "native/components/basic/camera/QNTCameraView.h"
#include "native/core/QNTComponent.h"

#include <memory>

class QNTMethodContext;

// "camera": a live camera preview with photos and movies ("takePhoto", "startRecord",
// "stopRecord") in normal mode, or code reading in "scanCode" mode; events "initdone",
// "scancode", "stop" and "error". An adapter between the page and its QNTCameraView.
class QNTCameraComponent : public QNTComponent, public QNTCameraViewDelegate {
public:
    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;

    const std::shared_ptr<QNTCameraView>& cameraView() const { return m_cameraView; }

    void jsmethod_takePhoto(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_startRecord(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_stopRecord(const std::shared_ptr<QNTMethodContext>& context);

    void onInitDone() override;
    void onScanCode(const std::string& text) override;
    void onStop() override;
    void onError(const std::optional<std::string>& error) override;

private:
    bool listens(const std::string& name) const;

    std::shared_ptr<QNTCameraView> m_cameraView;
};
