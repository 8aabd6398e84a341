#pragma once

// Documents made by the document suites: a small PDF (drawn with Cairo's PDF surface) and a PNG.

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace documenttest {

inline void drawReport(cairo_t* cr, const char* title)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.15, 0.35, 0.75);
    cairo_rectangle(cr, 40, 40, 515, 90);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 36);
    cairo_move_to(cr, 60, 100);
    cairo_show_text(cr, title);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_font_size(cr, 20);
    for (int line = 0; line < 12; ++line) {
        cairo_move_to(cr, 60, 190 + line * 36);
        cairo_show_text(cr, "Sales rose in every region this quarter.");
    }
    cairo_set_source_rgb(cr, 0.85, 0.3, 0.2);
    cairo_arc(cr, 300, 700, 60, 0, 6.2832);
    cairo_fill(cr);
}

// A two-page A4 PDF at `path`; false when it could not be written.
inline bool writePDF(const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    drawReport(cr, "Quarterly report");
    cairo_show_page(cr);
    drawReport(cr, "Page two");
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// A 40 x 30 PNG at `path`.
inline bool writePNG(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.9, 0.5, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace documenttest
