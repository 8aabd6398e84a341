// A page's own camera and microphone requests (media capture) are answered by the device's
// permission manager, the way the system's prompt answers a native call: a resource not asked yet
// asks the user, one refused stays refused. Screen capture is not offered to pages.

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQPermissionManager.h"

namespace {

void decideMediaCapture(const web::PermissionRequest& request, web::PermissionDecisionHandler decide)
{
    if (request.kind != web::PermissionKind::MediaCapture || request.displayCapture
        || (!request.audio && !request.video)) {
        decide(false);
        return;
    }
    auto askMicrophone = [audio = request.audio, decide](bool cameraGranted) {
        if (!cameraGranted) {
            decide(false);
            return;
        }
        if (!audio) {
            decide(true);
            return;
        }
        XQPermissionManager::requestMicrophonePermission([decide](bool granted) { decide(granted); });
    };
    if (request.video)
        XQPermissionManager::requestCameraPermission(askMicrophone);
    else
        askMicrophone(true);
}

[[maybe_unused]] const bool installed
    = (XQWebView::systemPermissionPrompt().install(decideMediaCapture), true);

} // namespace
