#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoContext PangoContext;

namespace ui {

// Font weights on the platform's scale (negative is lighter, 0 regular, positive heavier).
namespace FontWeight {
    inline constexpr double ultraLight = -0.8;
    inline constexpr double thin = -0.6;
    inline constexpr double light = -0.4;
    inline constexpr double regular = 0;
    inline constexpr double medium = 0.23;
    inline constexpr double semibold = 0.3;
    inline constexpr double bold = 0.4;
    inline constexpr double heavy = 0.56;
    inline constexpr double black = 0.62;
} // namespace FontWeight

// What a font file holds, as found when it was registered.
struct FontRegistration {
    bool isFont = false; // the bytes are a font file
    bool registered = false; // newly registered (false for a face already known by that name)
    std::string familyName;
    std::string styleName;
    std::string fullName;
    std::string postScriptName;
};

// A font face at a size. Fonts are immutable and shared.
//
// All fonts come from the toolkit's own font set, never from whatever the machine has installed,
// so that text measures the same everywhere:
//   - the system font is Inter (package fonts-inter, every weight and its italics) with
//     WenQuanYi Micro Hei (fonts-wqy-microhei) as fallback for Chinese text;
//   - fonts registered from bytes (registerFont) join the set;
//   - a face asked for by name (fontWithName) that the set lacks is looked for among the
//     machine's fonts and, when found there, its file joins the set for the rest of the process.
// Text that no face of the set covers falls back to the system font, then to the CJK font.
// Sizes are in points, the toolkit's user-space unit, at most base::limits::maxFontSize (a larger
// one is that size). Main thread only.
class Font {
public:
    static std::shared_ptr<Font> systemFont(double size, double weight = FontWeight::regular);
    static std::shared_ptr<Font> boldSystemFont(double size);
    static std::shared_ptr<Font> italicSystemFont(double size);
    static std::string systemFamilyName();

    // The face named `name`: a PostScript name ("Inter-Bold"), a full name ("Inter Bold") or a
    // family name ("Inter", its regular face), compared without regard to case; null when no face
    // of the set or of the machine has it.
    static std::shared_ptr<Font> fontWithName(const std::string& name, double size);

    // Family names of the set, sorted; PostScript names of a family's faces, lightest first, upright
    // before italic, narrow before wide.
    static std::vector<std::string> familyNames();
    static std::vector<std::string> fontNamesForFamily(const std::string& family);

    // Adds a font file (TrueType, OpenType or a collection) to the set. A file whose faces are all
    // known by PostScript name already is not registered again (registered false, the names are
    // still filled in).
    static FontRegistration registerFont(const std::vector<uint8_t>& data);
    // The same, and the file's (first) face is also found by `family` (fontWithName), also where
    // the file declares another family. The set's own names come first; the machine's after it.
    static FontRegistration registerFont(const std::vector<uint8_t>& data, const std::string& family);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    double pointSize() const { return m_size; }
    const std::string& familyName() const { return m_family; }
    const std::string& fontName() const { return m_postScriptName; }
    double weight() const; // FontWeight scale
    int weightClass() const { return m_weightClass; } // OpenType scale, 100 to 900
    bool isItalic() const { return m_italic; }
    bool isCondensed() const { return m_condensed; }
    bool isSystemFont() const { return m_system; }

    // Metrics in points: ascender above the baseline (positive), descender below it (negative),
    // line height = ascender - descender + leading.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    std::shared_ptr<Font> withSize(double size) const;
    // The family's face nearest this one with the traits asked for; when the family has no italic
    // face the upright one is slanted.
    std::shared_ptr<Font> withTraits(bool italic, bool condensed) const;

    // This font with one more OpenType feature on (a four-letter tag: "smcp" small capitals,
    // "onum", "lnum", "tnum", "pnum" figure styles); null for a tag that is not four letters.
    // Small capitals are Pango's small-caps variant, drawn from the face's own small capitals
    // where it has them and made from its capitals, scaled down, where it has none.
    std::shared_ptr<Font> withFeature(const std::string& tag) const;
    // The features on, as Pango's font-features text ("tnum=1,onum=1"); empty for none.
    const std::string& fontFeatures() const { return m_features; }
    bool isSmallCaps() const;

    bool isEqual(const Font& other) const;

    // For the text code: the Pango description (family list with fallbacks, weight, style,
    // stretch, absolute size in points).
    const PangoFontDescription* pangoDescription() const { return m_description; }

    // The context every layout of the toolkit is made in: the toolkit's font set, fixed font
    // options (no hinting, unrounded metrics and glyph positions).
    static PangoContext* pangoContext();

    struct Face;
    Font(const Face&, double size, bool system, bool italic);

private:
    void loadMetrics() const;
    // Gives a font made from this one's face (a resized or restyled copy) this one's features.
    std::shared_ptr<Font> keepingFeatures(std::shared_ptr<Font> font) const;

    std::string m_family;
    std::string m_postScriptName;
    double m_size;
    int m_weightClass;
    bool m_italic;
    bool m_condensed;
    bool m_system;
    PangoFontDescription* m_description;
    std::string m_features;

    mutable bool m_metricsLoaded = false;
    mutable double m_ascender = 0;
    mutable double m_descender = 0;
    mutable double m_leading = 0;
    mutable double m_capHeight = 0;
    mutable double m_xHeight = 0;
};

} // namespace ui
