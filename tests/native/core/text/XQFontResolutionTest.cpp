/*
 * Checks how font styles, shorthands and registered font files resolve to a concrete font. Font
 * bytes are registered under a family name, and later lookups by that name reach the font inside
 * the file. Shorthand strings and style maps take a size converter as a parameter, which the tests
 * supply from the CSS value conversion. The icon font is checked against Pango itself, by counting
 * the glyphs it cannot find.
 */
#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/elements/XQFont.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Font.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>

namespace {

// This font has to be installed at this path, or the registration test stops at its first
// assertion.
const char* dejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The conversion gets no context and keeps just the number, so "20px" becomes 20.
XQFont::SizeConverter pageUnits()
{
    return [](std::string_view text) {
        return static_cast<double>(QNTConvert::convertValue(text, nullptr).value);
    };
}

// Glyphs of `text` that `font` (and its fallbacks) lack.
int unknownGlyphs(const ui::Font& font, const std::string& text)
{
    PangoLayout* layout = pango_layout_new(ui::Font::pangoContext());
    PangoFontDescription* description = pango_font_description_from_string(font.familyName().c_str());
    // Pango counts in units of 1/PANGO_SCALE, which is 1024: a size of 17 is passed as 17408.
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text.c_str(), -1);
    // The count has to be taken before the layout is released. The description can be freed at any
    // time after it was set, as the layout keeps its own copy.
    int unknown = pango_layout_get_unknown_glyphs_count(layout);
    pango_font_description_free(description);
    g_object_unref(layout);
    return unknown;
}

} // namespace

TEST(XQFontResolution, AFontFileRegisteredUnderAFamilyResolvesThroughIt)
{
    auto data = base::FileUtils::readBytes(dejaVuPath);
    ASSERT_TRUE(data && !data->empty()) << dejaVuPath;
    XQFont::registerFont(*data, std::string("brand"));
    // The registered name is just a key: the font found through it reports the family name from
    // the file, at a size of 16 until a style asks for another.
    auto table = XQFont::cachedFont("brand");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->familyName(), "DejaVu Sans");
    EXPECT_EQ(table->pointSize(), 16);

    auto font
        = XQFont::updateFont(nullptr, { { "fontFamily", "brand" }, { "fontSize", "20px" } }, pageUnits());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_EQ(font->pointSize(), 20);

    // Bytes that are no font register nothing.
    EXPECT_FALSE(XQFont::registerFont({ 1, 2, 3 }, std::string("broken")));
    EXPECT_FALSE(XQFont::cachedFont("broken"));
}

// Weights are on the platform's scale, where 0 is regular and 0.4 is bold, hence the comparison
// with a tolerance. The "/1.5" of the shorthand must not disturb the size or the family, and
// "System" stands for the default family.
TEST(XQFontResolution, ShorthandAndStyleForms)
{
    struct Case {
        const char* shorthand;
        std::string family;
        double size;
        bool italic;
        double weight;
    };
    const std::string system = XQFont::defaultFamily();
    const Case cases[] = {
        { "italic bold 12px/1.5 Inter", "Inter", 12, true, 0.4 },
        { "bold 14px System", system, 14, false, 0.4 },
    };
    for (const auto& entry : cases) {
        auto font = XQFont::fontWithDomString(entry.shorthand, pageUnits());
        ASSERT_TRUE(font) << entry.shorthand;
        if (!entry.family.empty()) {
            EXPECT_EQ(font->familyName(), entry.family) << entry.shorthand;
        }
        EXPECT_EQ(font->pointSize(), entry.size) << entry.shorthand;
        EXPECT_EQ(font->isItalic(), entry.italic) << entry.shorthand;
        EXPECT_NEAR(font->weight(), entry.weight, 0.05) << entry.shorthand;
    }
    // A size without a family is not a complete shorthand and gives no font.
    EXPECT_FALSE(XQFont::fontWithDomString("12px", pageUnits()));
    // The family is everything after the size: a family of two words keeps the size.
    auto twoWords = XQFont::fontWithDomString("italic bold 12px/1.5 DejaVu Sans", pageUnits());
    ASSERT_TRUE(twoWords);
    EXPECT_EQ(twoWords->pointSize(), 12);

    auto base = ui::Font::systemFont(16);
    // Sizes are cut to whole numbers, not rounded: 14.7 becomes 14. The family not named in the
    // style comes from the base font.
    auto smaller = XQFont::updateFont(base, { { "fontSize", "14.7px" } }, pageUnits());
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->pointSize(), 14);
    EXPECT_EQ(smaller->familyName(), base->familyName());
    auto semibold = XQFont::updateFont(nullptr, { { "fontWeight", "600" } }, pageUnits());
    ASSERT_TRUE(semibold);
    EXPECT_NEAR(semibold->weight(), 0.3, 0.05);
    // A weight outside the table, such as 650, falls back to regular instead of to its nearest
    // neighbour, 600 or 700.
    auto unknownWeight = XQFont::updateFont(nullptr, { { "fontWeight", "650" } }, pageUnits());
    ASSERT_TRUE(unknownWeight);
    EXPECT_NEAR(unknownWeight->weight(), 0, 0.05);
    auto italic = XQFont::updateFont(nullptr, { { "fontStyle", "italic" } }, pageUnits());
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->isItalic());
    // A style without any font property yields no font, even though a base was passed; callers
    // must not take the empty result for the base.
    EXPECT_FALSE(XQFont::updateFont(base, { { "color", "red" } }, pageUnits()));
    // Single quotes stay part of the family name: no such family, the system font.
    auto quoted = XQFont::updateFont(nullptr, { { "fontFamily", "'Nowhere Sans', Arial" } }, pageUnits());
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->familyName(), system);
}

TEST(XQFontResolution, TablesAndValidity)
{
    EXPECT_EQ(XQFont::fontWeightWithStyle("bolder"), 0.56);
    EXPECT_EQ(XQFont::fontWeightWithStyle("650"), 0);
    EXPECT_TRUE(XQFont::styleIsItalic(std::string("oblique")));
    EXPECT_FALSE(XQFont::styleIsItalic(std::nullopt));
    EXPECT_TRUE(XQFont::isValidFontStyle("oblique 10deg"));
    // Validity and descriptor lookup are separate answers: "tabular-nums" is refused here and
    // still has a descriptor below.
    EXPECT_FALSE(XQFont::isValidFontVariant("tabular-nums"));
    EXPECT_TRUE(XQFont::isValidFontStretch("87.5%"));
    EXPECT_TRUE(XQFont::isValidFontStretch("semi-expanded"));
    EXPECT_EQ(XQFont::fontVariantDescriptor("tabular-nums"), (XQFont::FontFeature { 6, 0 }));
    EXPECT_FALSE(XQFont::fontVariantDescriptor("unicase"));
    // Asking twice for the same size and weight must give equal results.
    EXPECT_EQ(XQFont::cachedSystemFont(15, 0.4f), XQFont::cachedSystemFont(15, 0.4f));
}

TEST(XQFontResolution, TheBuiltIconFontHasEveryIcon)
{
    std::string path = std::string(XQ_ENGINE_SCRIPTS_DIR) + "/native/iconfont.ttf";
    auto data = base::FileUtils::readBytes(path);
    ASSERT_TRUE(data && !data->empty()) << path;
    // The font has to be registered before it can be created by the full name that the
    // registration reports.
    ui::FontRegistration registration = ui::Font::registerFont(*data);
    ASSERT_TRUE(registration.isFont);
    auto font = ui::Font::fontWithName(registration.fullName, 17);
    ASSERT_TRUE(font);
    for (const char* icon : { "success", "success_no_circle", "info", "warn", "waiting", "cancel", "download",
             "search", "clear", "radio", "checkbox", "play", "pause", "fullScreen", "exitFullScreen" }) {
        auto code = QNTIconFont::iconCodeWithType(icon);
        ASSERT_TRUE(code) << icon;
        // A glyph missing from the font and from its fallbacks raises the count, so 0 means that
        // the icon can be drawn.
        EXPECT_EQ(unknownGlyphs(*font, *code), 0) << icon;
    }
    EXPECT_EQ(QNTIconFont::iconCodeWithType("play"), std::string("\xEE\x98\x83"));
    // An unknown icon type gives no code, not a placeholder.
    EXPECT_FALSE(QNTIconFont::iconCodeWithType("rewind"));
}
