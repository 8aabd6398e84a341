#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ImageView;
class TapGestureRecognizer;
}

// A full-screen, zoomable (1 to 3 times) preview of a picked library image, pushed onto the image
// picker so that the user confirms the choice with Done before it is returned. The picture fills
// the width at its own aspect ratio, centred on black; a double tap zooms to 2 and back, a single
// tap shows or hides the navigation bar and the status bar together. Done calls `completion`;
// the picker's back navigation returns to its list (the interactive pop is off meanwhile). An
// address without a readable picture gives a black screen with a working Done. Main thread.
class XQImagePickerPreviewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    XQImagePickerPreviewController();
    ~XQImagePickerPreviewController() override;

    // A photo-library address ("assets-library://...") or a file URL.
    const std::string& assetURL() const { return m_assetURL; }
    void setAssetURL(std::string url) { m_assetURL = std::move(url); }
    const std::function<void()>& completion() const { return m_completion; }
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void handleTap();
    void handleDoubleTap();
    void doneBtnClicked();

    // ui::ScrollViewDelegate
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

    // Null until a picture was loaded.
    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }
    bool didScale() const { return m_didScale; }

private:
    void setInteractivePopEnabled(bool enabled);

    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    bool m_didScale = false;
    bool m_navigationBarHidden = false;
    std::string m_assetURL;
    std::function<void()> m_completion;
};
