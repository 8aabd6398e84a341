#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "modules/data/document/XQQLPreviewCon.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// The document preview module: shows a document file (PDF, image or plain text) full screen over
// the window until the user closes it, or inline at a rectangle of the page until the page closes
// it. One previewer at most per module instance. The preview result (whether the file's type can
// be shown) goes to the callback of the latest full-screen open; a full-screen preview closed by
// the user raises {"eventType": "finish"} on the listener.
//
// open and addEventListener are of the older form (parameters with "cbId"); openDocView,
// closeDocView, hideDocView and showDocView of the newer (a method context). Page paths go
// through the engine's confinement for reading: a path the page may not read counts as no file. Disposing the
// module closes what it opened (the preview on screen and its document).
class XQDocReader : public XQModule, public PreviewControllerCallBackDelegate {
public:
    XQDocReader() = default;
    ~XQDocReader() override;
    void dispose() override;

    void open(const base::Value& param);
    void addEventListener(const base::Value& param);
    void jsmethod_openDocView(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_closeDocView(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_hideDocView(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_showDocView(const std::shared_ptr<XQModuleMethodContext>& context);

    // PreviewControllerCallBackDelegate
    void PreviewCallBack(bool canPreview) override;
    void previewControllerDidDismiss(XQQLPreviewCon& previewer) override;

    // The previewer while a preview is open (tests look at it).
    const std::shared_ptr<XQQLPreviewCon>& qlpreVC() const { return m_qlpreVC; }

private:
    // The resolved path of "path" when a file exists there; nothing otherwise.
    std::optional<std::string> existingFile(const base::Value& param) const;
    std::shared_ptr<XQQLPreviewCon> makePreviewer(
        const std::string& path, bool autorotation, bool fullScreen);
    // The controller a full-screen preview is presented from: the page's window, else the top of
    // the key window's presented controllers.
    std::shared_ptr<ui::ViewController> presenter() const;
    void closePreviewer();

    int64_t m_openId = 0;
    int64_t m_eventListenerCbid = 0;
    std::shared_ptr<XQQLPreviewCon> m_qlpreVC;
    std::string m_pathUrl;
    bool m_inline = false;
};
