/*
 * Builds one page view of the book reader, a background image with the text view over it, and
 * hands out both parts. Each accessor loads the view first, so asking for a part before the page
 * is shown works, but the page size must be set by then.
 */
#include "modules/data/reader/XQCoustomViewController.h"

#include "modules/data/reader/XQPageTextView.h"
#include "platform/ui/ImageView.h"

XQCoustomViewController::~XQCoustomViewController()
{
    if (m_showTextView)
        m_showTextView->removeFromSuperview();
    if (m_bgImgView)
        m_bgImgView->removeFromSuperview();
}

void XQCoustomViewController::loadView()
{
    auto view = ui::View::create(ui::Rect(0, 0, m_viewSize.width, m_viewSize.height));
    view->setClipsToBounds(true);
    ui::Rect content(0, 0, m_viewSize.width, m_viewSize.height - 2);
    m_bgImgView = std::make_shared<ui::ImageView>(content);
    m_bgImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Touches pass through the image to the page beneath.
    m_bgImgView->setUserInteractionEnabled(false);
    view->addSubview(m_bgImgView);
    m_showTextView = XQPageTextView::create(content);
    view->addSubview(m_showTextView);
    setView(view);
}

const std::shared_ptr<ui::ImageView>& XQCoustomViewController::bgImgView()
{
    loadViewIfNeeded();
    return m_bgImgView;
}

const std::shared_ptr<XQPageTextView>& XQCoustomViewController::showTextView()
{
    loadViewIfNeeded();
    return m_showTextView;
}
