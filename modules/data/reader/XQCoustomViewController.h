#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

namespace ui {
class ImageView;
}
class XQPageTextView;

// The controller of one page of the book reader's ring: the page's text over its background
// colour or background image, nothing else. Ten of them serve a book of any length; the reader
// swaps a page's text in as the reader turns to it.
class XQCoustomViewController : public ui::ViewController {
public:
    XQCoustomViewController() = default;
    ~XQCoustomViewController() override;
    static std::shared_ptr<XQCoustomViewController> create()
    {
        return std::make_shared<XQCoustomViewController>();
    }

    // The ring slot, 0 to 9.
    int32_t tagId() const { return m_tagId; }
    void setTagId(int32_t tagId) { m_tagId = tagId; }
    // The page's size (w, h), set before the view loads.
    ui::Size viewSize() const { return m_viewSize; }
    void setViewSize(const ui::Size& size) { m_viewSize = size; }

    // Frame (0, 0, w, h - 2) each; the text view lies over the image view. Loaded with the view.
    const std::shared_ptr<ui::ImageView>& bgImgView();
    const std::shared_ptr<XQPageTextView>& showTextView();

    void loadView() override;

private:
    int32_t m_tagId = 0;
    ui::Size m_viewSize;
    std::shared_ptr<ui::ImageView> m_bgImgView;
    std::shared_ptr<XQPageTextView> m_showTextView;
};
