#pragma once

#include "modules/data/reader/XQPageMeasurer.h"

typedef struct _FcConfig FcConfig;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

// Measures book text with Pango in the toolkit's system font, exactly as the toolkit's text
// layout lays it out (same font set, same font options), wrapping at a fixed width.
//
// The toolkit's own Pango context belongs to the main thread, and pagination runs on a thread of
// its own: the measurer is made on the main thread, where it copies the font set's configuration
// and the font's description, and builds a font map and context of its own on the first
// measurement, on the thread that measures. After that it is used by that one thread only.
class XQPangoPageMeasurer : public XQPageMeasurer {
public:
    XQPangoPageMeasurer(double width, double fontSize);
    ~XQPangoPageMeasurer() override;
    XQPangoPageMeasurer(const XQPangoPageMeasurer&) = delete;
    XQPangoPageMeasurer& operator=(const XQPangoPageMeasurer&) = delete;

    double heightOfText(std::u16string_view text) override;

private:
    void makeLayout();

    double m_width;
    FcConfig* m_config = nullptr;
    PangoFontDescription* m_description = nullptr;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    PangoLayout* m_layout = nullptr;
};
