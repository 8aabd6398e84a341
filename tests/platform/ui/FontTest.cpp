/*
 * Checks that fonts asked for by weight, name, family or trait resolve to the expected faces, and
 * that Pango loads those same faces and measures text with them. The tests set a Font's own
 * answers beside two outside views: loadedFace asks Pango which face it picked, and width lays
 * text out through a TextLayout. The set of known fonts outlives a single test, and naming a
 * machine font or registering font data adds to it. The two tests that start from DejaVu files
 * skip themselves where those files are missing.
 */
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pango/pangocairo.h>

using namespace ui;

namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    // Binary mode keeps the font's bytes unchanged. A file that cannot be opened gives an empty
    // vector, not an error, because the stream iterator is then at its end from the start.
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The face Pango really picks for a font's description.
std::string loadedFace(const Font& font)
{
    // The loaded font is a reference owned by this function, dropped below with g_object_unref.
    // Pango returns null when no font can be loaded, and the empty string then fails the
    // comparison in the test.
    PangoFont* loaded = pango_context_load_font(Font::pangoContext(), font.pangoDescription());
    if (!loaded)
        return {};
    PangoFontDescription* description = pango_font_describe(loaded);
    // The family name belongs to the description, so it is copied into the string before the
    // description is freed. A bold italic face reads "Inter 700 italic"; an oblique one gets the
    // same suffix, since only the normal style goes without it.
    std::string face = std::string(pango_font_description_get_family(description)) + " "
        + std::to_string(pango_font_description_get_weight(description))
        + (pango_font_description_get_style(description) == PANGO_STYLE_NORMAL ? "" : " italic");
    pango_font_description_free(description);
    g_object_unref(loaded);
    return face;
}

double width(const std::shared_ptr<Font>& font, const std::string& text)
{
    TextLayout layout;
    layout.setFont(font);
    layout.setText(text);
    // A zero size sets no limit here: the text is measured at its full width, as the 48 points for
    // three ideographs in a later test show.
    return layout.sizeThatFits({ 0, 0 }).width;
}

} // namespace

TEST(FontTest, SystemFontWeightsAreInterFaces)
{
    struct Case {
        std::shared_ptr<Font> font;
        std::string name;
        int weightClass;
        double weight;
        std::string loaded;
    };
    // Each row pairs a way of asking with the face that must come back. The row that asks for 0.1
    // expects FontWeight::regular, so weight() reports the weight of the face found and not the
    // number passed in.
    std::vector<Case> cases {
        { Font::systemFont(16), "Inter-Regular", 400, FontWeight::regular, "Inter 400" },
        { Font::systemFont(16, FontWeight::medium), "Inter-Medium", 500, FontWeight::medium, "Inter 500" },
        { Font::boldSystemFont(16), "Inter-Bold", 700, FontWeight::bold, "Inter 700" },
        { Font::systemFont(16, FontWeight::semibold), "Inter-SemiBold", 600, FontWeight::semibold,
            "Inter 600" },
        { Font::systemFont(16, 0.1), "Inter-Regular", 400, FontWeight::regular,
            "Inter 400" }, // nearest weight
        { Font::italicSystemFont(16), "Inter-Italic", 400, FontWeight::regular, "Inter 400 italic" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.font);
        EXPECT_EQ(c.font->familyName(), "Inter");
        EXPECT_EQ(Font::systemFamilyName(), "Inter");
        EXPECT_TRUE(c.font->isSystemFont());
        EXPECT_EQ(c.font->fontName(), c.name);
        EXPECT_EQ(c.font->weightClass(), c.weightClass);
        EXPECT_DOUBLE_EQ(c.font->weight(), c.weight);
        EXPECT_EQ(loadedFace(*c.font), c.loaded);
    }
    // This compares the pointers, so both calls must return the same object. The next check is
    // looser: a font found by family name need only be equal in value.
    EXPECT_EQ(Font::systemFont(16), Font::systemFont(16)) << "system fonts are cached";
    EXPECT_TRUE(Font::systemFont(16)->isEqual(*Font::fontWithName("Inter", 16)));
}

TEST(FontTest, MetricsAreFixedAndScaleWithSize)
{
    auto font = Font::systemFont(16);
    EXPECT_DOUBLE_EQ(font->pointSize(), 16);
    EXPECT_DOUBLE_EQ(font->ascender(), 15.5);
    // The descender is negative because it lies below the baseline. The line height is ascender
    // minus descender plus leading: 15.5 + 3.86328125 + 0 = 19.36328125.
    EXPECT_DOUBLE_EQ(font->descender(), -3.86328125);
    EXPECT_DOUBLE_EQ(font->leading(), 0);
    EXPECT_DOUBLE_EQ(font->lineHeight(), 19.36328125);
    EXPECT_NEAR(font->capHeight(), 11.64, 0.01);
    EXPECT_NEAR(font->xHeight(), 8.73, 0.01);

    auto large = font->withSize(32);
    EXPECT_EQ(large->fontName(), "Inter-Regular");
    EXPECT_NEAR(large->lineHeight(), 2 * font->lineHeight(), 0.002);
    EXPECT_NEAR(width(large, "Hello"), 2 * width(font, "Hello"), 0.01)
        << "no hinting: advances scale exactly";
}

TEST(FontTest, NamesResolveWithinTheFontSet)
{
    struct Case {
        std::string name;
        std::string fontName; // empty: not found
    };
    // A face answers to its PostScript name or its full name, and a family name alone gives the
    // regular face. Letter case does not matter, and the empty name finds nothing.
    std::vector<Case> cases {
        { "Inter-Bold", "Inter-Bold" },
        { "inter bold italic", "Inter-BoldItalic" },
        { "Inter", "Inter-Regular" },
        { "INTER", "Inter-Regular" },
        { "WenQuanYi Micro Hei", "WenQuanYiMicroHei" },
        { "No Such Font", "" },
        { "", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = Font::fontWithName(c.name, 12);
        // A name that is not found gives a null pointer, so the row ends here before anything
        // dereferences it.
        if (c.fontName.empty()) {
            EXPECT_FALSE(font);
            continue;
        }
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.fontName);
        EXPECT_DOUBLE_EQ(font->pointSize(), 12);
    }

    auto names = Font::fontNamesForFamily("Inter");
    // Inter has nine weights, each upright and italic, which makes 18. They run from lightest to
    // heaviest with the upright before its italic, so three lighter pairs put Regular at index 6.
    // Asserting the size first keeps the indexing below within bounds.
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names.front(), "Inter-Thin");
    EXPECT_EQ(names[6], "Inter-Regular");
    EXPECT_EQ(names[7], "Inter-Italic");
    EXPECT_EQ(names.back(), "Inter-BlackItalic");
    EXPECT_TRUE(Font::fontNamesForFamily("No Such Family").empty());
}

TEST(FontTest, TraitsPickTheFamilysFaces)
{
    auto bold = Font::boldSystemFont(15);
    // The first argument switches italic on or off while weight and size stay: Inter-Bold at 15
    // becomes Inter-BoldItalic at 15, and switching it off again leads back to Inter-Bold.
    auto boldItalic = bold->withTraits(true, false);
    ASSERT_TRUE(boldItalic);
    EXPECT_EQ(boldItalic->fontName(), "Inter-BoldItalic");
    EXPECT_TRUE(boldItalic->isItalic());
    EXPECT_DOUBLE_EQ(boldItalic->pointSize(), 15);
    EXPECT_EQ(loadedFace(*boldItalic), "Inter 700 italic");
    EXPECT_EQ(boldItalic->withTraits(false, false)->fontName(), "Inter-Bold");
    EXPECT_FALSE(boldItalic->isCondensed());

    // The CJK family has no italic face: the upright one is slanted.
    auto slanted = Font::fontWithName("WenQuanYi Micro Hei", 15)->withTraits(true, false);
    EXPECT_TRUE(slanted->isItalic());
    // The slanted font keeps the upright face's name, so fontName() alone cannot tell the two
    // apart; isItalic() can.
    EXPECT_EQ(slanted->fontName(), "WenQuanYiMicroHei");
}

TEST(FontTest, ChineseTextFallsBackToTheCJKFont)
{
    auto font = Font::systemFont(16);
    // The CJK face's ideographs are one em wide; Inter has none.
    EXPECT_DOUBLE_EQ(width(font, "加载中"), 48);
    // Two ideographs at 20 points make 40, as three at 16 make 48, so the fallback face follows
    // the size of the font that was asked for.
    EXPECT_DOUBLE_EQ(width(Font::systemFont(20), "你好"), 40);
}

TEST(FontTest, MachineFontsJoinTheSetWhenNamed)
{
    const char* serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!std::filesystem::exists(serif))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Asking by name is what brings the family in; nothing registers it beforehand.
    auto font = Font::fontWithName("DejaVu Serif", 14);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), "DejaVu Serif");
    EXPECT_EQ(font->fontName(), "DejaVuSerif");
    EXPECT_FALSE(font->isSystemFont());
    EXPECT_EQ(loadedFace(*font), "DejaVu Serif 400");
    // The whole family came along.
    ASSERT_TRUE(Font::fontWithName("DejaVuSerif-Bold", 14));
    // Pango must load a bold face of weight 700 here, not the regular one found above.
    EXPECT_EQ(loadedFace(*Font::fontWithName("DejaVuSerif-Bold", 14)), "DejaVu Serif 700");
}

TEST(FontTest, RegisteredFontDataIsUsed)
{
    const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
    if (!std::filesystem::exists(mono))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // The face must still be unknown at this point for registered to be true. The test above names
    // DejaVu Serif, which is another family.
    auto registration = Font::registerFont(readBytes(mono));
    EXPECT_TRUE(registration.isFont);
    EXPECT_TRUE(registration.registered);
    EXPECT_EQ(registration.familyName, "DejaVu Sans Mono");
    EXPECT_EQ(registration.fullName, "DejaVu Sans Mono Bold");
    EXPECT_EQ(registration.postScriptName, "DejaVuSansMono-Bold");

    auto font = Font::fontWithName(registration.fullName, 10);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->weightClass(), 700);
    // Three narrow and three wide letters come out equally wide only in a monospaced face, so a
    // proportional fallback would fail here.
    EXPECT_DOUBLE_EQ(width(font, "iii"), width(font, "WWW")) << "the monospaced face draws the text";

    // Registering the same bytes again still describes the face; only the registered flag changes.
    auto again = Font::registerFont(readBytes(mono));
    EXPECT_TRUE(again.isFont);
    EXPECT_FALSE(again.registered) << "a face already known is not registered twice";
    EXPECT_EQ(again.postScriptName, "DejaVuSansMono-Bold");

    // Inter's regular face is known without registration. The file has to exist at this path,
    // because readBytes would otherwise return no bytes and isFont would be false.
    auto known = Font::registerFont(readBytes("/usr/share/fonts/opentype/inter/Inter-Regular.otf"));
    EXPECT_TRUE(known.isFont);
    EXPECT_FALSE(known.registered);

    // No bytes at all and 200 equal bytes are both turned down through the returned flags.
    for (auto bytes : { std::vector<uint8_t> {}, std::vector<uint8_t>(200, 0x42) }) {
        auto bad = Font::registerFont(bytes);
        EXPECT_FALSE(bad.isFont);
        EXPECT_FALSE(bad.registered);
    }
}
