/*
 * Builds the view for one file when the controller's view loads, then keeps it fitted inside a
 * scroll view. viewDidLoad picks the content by the file's kind and tells the delegate whether
 * there is something to show, so the path, the Done button flag and the delegate must be set
 * before that. m_kind and m_content are set together, and layOutContent relies on the kind to cast
 * the content. It runs again on each layout pass and whenever the text view reports a new height.
 */
#include "modules/data/document/XQQLPreviewCon.h"

#include "modules/data/document/XQPDFPagesView.h"
#include "modules/data/document/XQTextPreviewView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace {

constexpr double barHeight = 44;
constexpr double textMargin = 16;

} // namespace

XQQLPreviewCon::~XQQLPreviewCon() = default;

// Judges by type alone: a damaged PDF passes here, yet viewDidLoad reports that it cannot be
// shown.
bool XQQLPreviewCon::canPreviewItem(const std::string& path)
{
    return XQDocumentKinds::kindOfFile(path) != XQDocumentKind::None;
}

void XQQLPreviewCon::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::white());
    view()->setClipsToBounds(true);
    m_scrollView = std::make_shared<ui::ScrollView>();
    m_scrollView->setBackgroundColor(ui::Color(0.94, 0.94, 0.96));
    view()->addSubview(m_scrollView);

    m_kind = XQDocumentKinds::kindOfFile(m_previewUrl);
    switch (m_kind) {
    case XQDocumentKind::PDF: {
        auto pages = XQPDFPagesView::create();
        // A PDF that Poppler cannot open leaves m_content empty, which is turned into kind None
        // below.
        if (pages->load(m_previewUrl))
            m_content = pages;
        break;
    }
    case XQDocumentKind::Image:
        if (auto image = ui::Image::fromFile(m_previewUrl)) {
            auto imageView = ui::ImageView::create(image);
            imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
            m_content = imageView;
        }
        break;
    case XQDocumentKind::Text: {
        // Read off the main thread and laid out a few blocks at a time: the page stays answered.
        auto text = XQTextPreviewView::create();
        // The content is owned by this controller, so a strong pointer in its handler would keep
        // both alive for ever.
        std::weak_ptr<XQQLPreviewCon> weak = std::static_pointer_cast<XQQLPreviewCon>(shared());
        text->setHeightHandler([weak] {
            if (auto self = weak.lock())
                self->layOutContent();
        });
        text->load(m_previewUrl);
        m_scrollView->setBackgroundColor(ui::Color::white());
        m_content = text;
        break;
    }
    case XQDocumentKind::None:
        break;
    }
    // A known type whose file failed to load counts as not shown, so the delegate hears false and
    // layOutContent never casts a missing view.
    if (!m_content)
        m_kind = XQDocumentKind::None;
    else
        m_scrollView->addSubview(m_content);

    if (m_showsDoneButton) {
        m_doneButton = ui::Button::create(ui::ButtonType::System);
        m_doneButton->setTitle("Done");
        std::weak_ptr<XQQLPreviewCon> weak = std::static_pointer_cast<XQQLPreviewCon>(shared());
        m_doneButton->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock())
                    self->done();
            },
            ui::ControlEventTouchUpInside);
        view()->addSubview(m_doneButton);
    }
    layOutContent();

    // Told last, when content and layout are in place. For text this comes before the file has
    // been read, so it speaks for the type only.
    if (auto delegate = cbDelegate())
        delegate->PreviewCallBack(m_kind != XQDocumentKind::None);
}

void XQQLPreviewCon::viewDidLayoutSubviews()
{
    layOutContent();
}

void XQQLPreviewCon::layOutContent()
{
    // A layout pass can come before viewDidLoad has made the scroll view.
    if (!m_scrollView)
        return;
    ui::Rect bounds = view()->bounds();
    double top = 0;
    if (m_doneButton) {
        // The button sits below the status bar and the document below the button. In a view 390
        // wide the button spans 310 to 382, which leaves 8 at the right edge.
        top = ui::Screen::main().statusBarHeight();
        m_doneButton->setFrame(ui::Rect(bounds.size.width - 80, top, 72, barHeight));
        top += barHeight;
    }
    ui::Rect area(0, top, bounds.size.width, std::max(bounds.size.height - top, 0.0));
    m_scrollView->setFrame(area);
    if (!m_content)
        return;
    double width = area.size.width;
    ui::Size contentSize = area.size;
    switch (m_kind) {
    case XQDocumentKind::PDF: {
        double height = std::static_pointer_cast<XQPDFPagesView>(m_content)->heightForWidth(width);
        m_content->setFrame(ui::Rect(0, 0, width, height));
        // At least as tall as the visible area, so a short document still fills it.
        contentSize = ui::Size { width, std::max(height, area.size.height) };
        break;
    }
    case XQDocumentKind::Text: {
        // The text keeps a margin on each side: a width of 390 leaves 358. The lower bound of 1
        // keeps the width positive, as the text view lays nothing out at width 0.
        double textWidth = std::max(width - 2 * textMargin, 1.0);
        // Covers only the blocks laid out so far, and grows with each slice.
        double height = std::static_pointer_cast<XQTextPreviewView>(m_content)->laidOutHeight();
        m_content->setFrame(ui::Rect(textMargin, textMargin, textWidth, height));
        contentSize = ui::Size { width, std::max(height + 2 * textMargin, area.size.height) };
        break;
    }
    // An image takes exactly the visible area and is fitted inside it by its content mode, so
    // there is nothing to scroll.
    default:
        m_content->setFrame(ui::Rect(0, 0, width, area.size.height));
        break;
    }
    m_scrollView->setContentSize(contentSize);
}

void XQQLPreviewCon::done()
{
    // A second tap during the animation is ignored, so one closing gives one callback.
    if (m_dismissing)
        return;
    m_dismissing = true;
    std::weak_ptr<XQQLPreviewCon> weak = std::static_pointer_cast<XQQLPreviewCon>(shared());
    dismissViewController(true, [weak] {
        // This strong pointer also keeps the controller alive through the callback, in which the
        // module drops its own reference.
        auto self = weak.lock();
        if (!self)
            return;
        self->m_dismissing = false;
        if (auto delegate = self->cbDelegate())
            delegate->previewControllerDidDismiss(*self);
    });
}
