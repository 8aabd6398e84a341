/*
 * Sorts a file into PDF, image, text or none by letting GIO guess a content type from its name and
 * first bytes. The guess is then matched against PDF, the formats gdk-pixbuf can load in this
 * process, and plain text, in that order.
 */
#include "modules/data/document/XQDocumentKind.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// The loops stop through their conditions and not by a return, so the lists are freed on a match
// too. The format objects belong to gdk-pixbuf, so only the list is freed, while the MIME strings
// are the caller's.
bool isPixbufImageType(const char* contentType)
{
    bool known = false;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* item = formats; item && !known; item = item->next) {
        gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(item->data));
        for (gchar** mime = mimeTypes; mime && *mime && !known; ++mime) {
            gchar* type = g_content_type_from_mime_type(*mime);
            known = type && g_content_type_equals(type, contentType);
            g_free(type);
        }
        g_strfreev(mimeTypes);
    }
    g_slist_free(formats);
    return known;
}

} // namespace

XQDocumentKind XQDocumentKinds::kindOfFile(const std::string& path)
{
    // Testing for a regular file first keeps directories out, and also pipes, on which fopen could
    // block.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        return XQDocumentKind::None;
    std::array<guchar, 4096> head {};
    size_t read = 0;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        read = std::fread(head.data(), 1, head.size(), file);
        std::fclose(file);
    } else {
        return XQDocumentKind::None;
    }
    gboolean uncertain = FALSE;
    // An empty file gives zero bytes, so its name has to decide.
    gchar* type = g_content_type_guess(path.c_str(), head.data(), read, &uncertain);
    XQDocumentKind kind = XQDocumentKind::None;
    if (type) {
        // Images are asked before text because some types are both: SVG is XML, which counts as a
        // kind of text/plain.
        if (g_content_type_is_a(type, "application/pdf"))
            kind = XQDocumentKind::PDF;
        else if (isPixbufImageType(type))
            kind = XQDocumentKind::Image;
        else if (g_content_type_is_a(type, "text/plain"))
            kind = XQDocumentKind::Text;
        g_free(type);
    }
    return kind;
}
