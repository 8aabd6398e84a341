/*
 * Finds the height a piece of UTF-16 text takes when Pango wraps it at a fixed width. The
 * constructor keeps a reference to the toolkit's fontconfig configuration and a copy of its font
 * description; the first non-empty measurement builds a private font map, context and layout from
 * them. Later measurements reuse that layout and only replace its text, so calls on one object
 * must not overlap.
 */
#include "modules/data/reader/XQPangoPageMeasurer.h"

#include "modules/data/reader/XQBookText.h"
#include "platform/ui/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

XQPangoPageMeasurer::XQPangoPageMeasurer(double width, double fontSize)
    : m_width(width)
{
    PangoFontMap* toolkitMap = pango_context_get_font_map(ui::Font::pangoContext());
    if (PANGO_IS_FC_FONT_MAP(toolkitMap)) {
        // The font map only lends its configuration, so a reference is taken here and given back
        // by FcConfigDestroy in the destructor.
        m_config = pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(toolkitMap));
        if (m_config)
            FcConfigReference(m_config);
    }
    m_description = pango_font_description_copy(ui::Font::systemFont(fontSize)->pangoDescription());
}

XQPangoPageMeasurer::~XQPangoPageMeasurer()
{
    // Layout, context and font map are still null if no text was ever measured.
    if (m_layout)
        g_object_unref(m_layout);
    if (m_context)
        g_object_unref(m_context);
    if (m_fontMap)
        g_object_unref(m_fontMap);
    if (m_description)
        pango_font_description_free(m_description);
    if (m_config)
        FcConfigDestroy(m_config);
}

void XQPangoPageMeasurer::makeLayout()
{
    // The same settings as the toolkit's context, so that a measured page is the page drawn.
    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // Set before the context exists, so that no font is looked up in fontconfig's default
    // configuration first.
    if (m_config)
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), m_config);
    // At 72 dots per inch one point is one layout unit, so font size, width and height share a
    // unit.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m_fontMap), 72);
    m_context = pango_font_map_create_context(m_fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(m_context, 72);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    pango_context_set_language(m_context, pango_language_from_string("en"));
    pango_context_set_base_dir(m_context, PANGO_DIRECTION_LTR);
    m_layout = pango_layout_new(m_context);
    pango_layout_set_font_description(m_layout, m_description);
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    // Pango counts in 1/1024 units: a width of 300.5 becomes 307712. Zero or a negative width
    // gives -1, which turns wrapping off.
    pango_layout_set_width(m_layout, m_width > 0 ? static_cast<int>(m_width * PANGO_SCALE) : -1);
}

double XQPangoPageMeasurer::heightOfText(std::u16string_view text)
{
    // Pango gives an empty layout the height of one line, so empty text is answered here.
    if (text.empty())
        return 0;
    if (!m_layout)
        makeLayout();
    std::string utf8 = XQBookText::toUTF8(text);
    pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_extents(m_layout, nullptr, &logical);
    return logical.height / double(PANGO_SCALE);
}
