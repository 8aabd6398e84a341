#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _PopplerDocument PopplerDocument;
typedef struct _PopplerPage PopplerPage;

// The pages of a PDF document, one under the other, each as wide as the view and drawn by
// Poppler straight into the toolkit's drawing (so a screenshot shows them as the screen does).
// The view holds the document open from load() until it goes.
class XQPDFPagesView : public ui::View {
public:
    explicit XQPDFPagesView(const ui::Rect& frame = {});
    ~XQPDFPagesView() override;
    static std::shared_ptr<XQPDFPagesView> create() { return std::make_shared<XQPDFPagesView>(); }

    // Opens the PDF file; false when Poppler cannot read it.
    bool load(const std::string& path);
    int pageCount() const;
    // The height all pages take at `width`, the gaps between them included.
    double heightForWidth(double width) const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;

    // Documents open in the process (tests check that a preview closes what it opened).
    static int openDocumentCount();

private:
    // Every page of a usable size, with its size in PDF points.
    void forEachPage(const std::function<void(PopplerPage*, double width, double height)>& visit) const;

    PopplerDocument* m_document = nullptr;
};
