#pragma once

#include "modules/data/document/XQDocumentKind.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ScrollView;
}
class XQQLPreviewCon;

// What the previewer tells the module that opened it.
class PreviewControllerCallBackDelegate {
public:
    virtual ~PreviewControllerCallBackDelegate() = default;
    // Once the previewer's view has loaded: whether its document can be shown.
    virtual void PreviewCallBack(bool canPreview) = 0;
    // The user closed a full-screen preview (its Done button); the dismissal has finished.
    virtual void previewControllerDidDismiss(XQQLPreviewCon& previewer) = 0;
};

// The document previewer: shows one file, PDF pages (Poppler), an image or plain text, in a
// scrolling view; any other type shows an empty page. Plain text is read off the main thread and
// laid out in slices, up to a limit past which a note says how much is shown (XQTextPreviewView). Shown full
// screen it has a Done button that dismisses it; placed inline it is only the document.
class XQQLPreviewCon : public ui::ViewController {
public:
    XQQLPreviewCon() = default;
    ~XQQLPreviewCon() override;
    static std::shared_ptr<XQQLPreviewCon> create() { return std::make_shared<XQQLPreviewCon>(); }

    bool autorotation() const { return m_autorotation; }
    void setAutorotation(bool autorotation) { m_autorotation = autorotation; }
    // The document's file path.
    const std::string& previewUrl() const { return m_previewUrl; }
    void setPreviewUrl(std::string path) { m_previewUrl = std::move(path); }
    std::shared_ptr<PreviewControllerCallBackDelegate> cbDelegate() const { return m_cbDelegate.lock(); }
    void setCbDelegate(std::weak_ptr<PreviewControllerCallBackDelegate> delegate)
    {
        m_cbDelegate = std::move(delegate);
    }
    // Full screen: a Done button over the document. Set before the view loads.
    void setShowsDoneButton(bool shows) { m_showsDoneButton = shows; }

    // Whether the previewer shows files of this one's type.
    static bool canPreviewItem(const std::string& path);
    XQDocumentKind kind() const { return m_kind; }
    // What shows the document (tests look at it): none until the view loads, or for a type not shown.
    const std::shared_ptr<ui::View>& contentView() const { return m_content; }
    // What the Done button does: dismisses the previewer, then tells the delegate.
    void done();

    bool shouldAutorotate() const override { return m_autorotation; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void layOutContent();

    bool m_autorotation = false;
    bool m_showsDoneButton = false;
    bool m_dismissing = false;
    std::string m_previewUrl;
    std::weak_ptr<PreviewControllerCallBackDelegate> m_cbDelegate;
    XQDocumentKind m_kind = XQDocumentKind::None;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<ui::View> m_content;
    std::shared_ptr<ui::Button> m_doneButton;
};
