/*
 * Opens a PDF with Poppler and draws its pages as one column scaled to the view's width.
 * heightForWidth and draw both walk the pages through forEachPage and must use the same scale and
 * gap, or the last page would be cut off or leave a blank strip. The document reference is owned
 * by the view and counted process-wide from a successful load to the destructor.
 */
#include "modules/data/document/XQPDFPagesView.h"

#include <poppler.h>

#include <atomic>

namespace {

// In view units: the gap does not scale with the pages.
constexpr double pageGap = 8;
std::atomic<int> openDocuments { 0 };

} // namespace

XQPDFPagesView::XQPDFPagesView(const ui::Rect& frame)
    : ui::View(frame)
{
    setUserInteractionEnabled(false);
}

XQPDFPagesView::~XQPDFPagesView()
{
    if (m_document) {
        g_object_unref(m_document);
        --openDocuments;
    }
}

int XQPDFPagesView::openDocumentCount()
{
    return openDocuments.load();
}

bool XQPDFPagesView::load(const std::string& path)
{
    // A view keeps its first document; a later call does not look at its path.
    if (m_document)
        return true;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return false;
    GError* error = nullptr;
    m_document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!m_document) {
        g_clear_error(&error);
        return false;
    }
    // Counted only after success, to match the destructor, which counts down only when there is a
    // document.
    ++openDocuments;
    setNeedsDisplay();
    return true;
}

int XQPDFPagesView::pageCount() const
{
    return m_document ? poppler_document_get_n_pages(m_document) : 0;
}

void XQPDFPagesView::forEachPage(
    const std::function<void(PopplerPage*, double width, double height)>& visit) const
{
    for (int i = 0; i < pageCount(); ++i) {
        // Poppler hands over a reference that is released after the visit, so a visitor must not
        // keep the page.
        PopplerPage* page = poppler_document_get_page(m_document, i);
        if (!page)
            continue;
        double width = 0, height = 0;
        poppler_page_get_size(page, &width, &height);
        // Both visitors divide by the width.
        if (width > 0)
            visit(page, width, height);
        g_object_unref(page);
    }
}

// Two pages of 600 by 800 at width 300 take 400 each plus one gap of 8, so 808.
double XQPDFPagesView::heightForWidth(double width) const
{
    double height = 0;
    int pages = 0;
    forEachPage([&](PopplerPage*, double pageWidth, double pageHeight) {
        height += pageHeight * width / pageWidth + (pages++ > 0 ? pageGap : 0);
    });
    return height;
}

void XQPDFPagesView::draw(cairo_t* cr, const ui::Rect&)
{
    double width = bounds().size.width;
    double top = 0;
    forEachPage([&](PopplerPage* page, double pageWidth, double pageHeight) {
        double scale = width / pageWidth;
        // Saved and restored for each page, since `top` counts from the view's origin and the
        // scale differs from page to page.
        cairo_save(cr);
        cairo_translate(cr, 0, top);
        cairo_rectangle(cr, 0, 0, width, pageHeight * scale);
        // Poppler does not paint the paper, so each page gets a white ground first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_scale(cr, scale, scale);
        poppler_page_render(page, cr);
        cairo_restore(cr);
        top += pageHeight * scale + pageGap;
    });
}
