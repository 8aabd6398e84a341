/*
 * Checks how colour texts become ui::Color values: hex, rgb, hsl and named forms, the two dynamic
 * names and the engine's own colours. Most tests walk a table of texts and compare the shape test,
 * isValidColor, with the real parse, colorFromNSString. Dynamic colours are resolved against the
 * current interface style, which is shared by the whole process. Tests that switch it to dark
 * therefore use the XQColorAppearance fixture, whose destructor puts light back; the light checks
 * in those tests must come before the switch.
 */
#include "XQEngine/foundation/XQColor.h"

#include "XQEngine/foundation/XQStringUtils.h"

#include <gtest/gtest.h>

using ui::Color;
using ui::InterfaceStyle;

namespace {

// Restores the light appearance after a test that switches it.
class XQColorAppearance : public testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so a failing test does not leave the dark
    // style behind for the next one.
    ~XQColorAppearance() override { ui::setCurrentInterfaceStyle(InterfaceStyle::Light); }
};

// The ASSERT leaves only this helper when there is no colour, which keeps the dereferences below
// it valid while the caller goes on with its next case. The tolerance absorbs rounding from
// divisions by 255 and from the hsl conversion.
void expectColor(const std::optional<Color>& color, double red, double green, double blue, double alpha)
{
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->red(), red, 1e-9);
    EXPECT_NEAR(color->green(), green, 1e-9);
    EXPECT_NEAR(color->blue(), blue, 1e-9);
    EXPECT_NEAR(color->alpha(), alpha, 1e-9);
}

TEST(XQColor, ParsesEveryForm)
{
    struct Case {
        const char* text;
        double red, green, blue, alpha;
    };
    // Short hex doubles each digit, so the 8 in "#f008" is 0x88 = 136. A pair is read up to its
    // first bad digit: "1g" gives 1, "zz" gives 0. The rgb parts are not clamped, so -51 gives -51
    // / 255 = -0.2. Hues wrap, with 480 - 360 and -240 + 360 both giving 120, while a saturation
    // of 200% counts as 100%.
    const Case cases[] = {
        { "#FFF", 1, 1, 1, 1 },
        { "#fff", 1, 1, 1, 1 },
        { "white", 1, 1, 1, 1 },
        { "WHITE", 1, 1, 1, 1 },
        { "#ff000080", 1, 0, 0, 128 / 255.0 },
        { "#f008", 1, 0, 0, 136 / 255.0 },
        { "#ffff", 1, 1, 1, 1 },
        { "#102030", 16 / 255.0, 32 / 255.0, 48 / 255.0, 1 },
        { "#1g2030", 1 / 255.0, 32 / 255.0, 48 / 255.0, 1 },
        { "#zzz", 0, 0, 0, 1 },
        { "rgb(255, 0, 0)", 1, 0, 0, 1 },
        { "RGB(0,255,0)", 0, 1, 0, 1 },
        { "rgb(300,0,-51)", 300 / 255.0, 0, -0.2, 1 },
        { "rgba(0,0,0,0.5)", 0, 0, 0, 0.5 },
        { "rgba(255, 255, 255, .25)", 1, 1, 1, 0.25 },
        { "hsl(120,100%,50%)", 0, 1, 0, 1 },
        { "hsl(0,0%,100%)", 1, 1, 1, 1 },
        { "hsl(480,100%,50%)", 0, 1, 0, 1 },
        { "hsl(-240,100%,50%)", 0, 1, 0, 1 },
        { "hsl(0,200%,50%)", 1, 0, 0, 1 },
        { "hsla(240,100%,50%,0.5)", 0, 0, 1, 0.5 },
        { "hsl(30,100%,50%)", 1, 0.5, 0, 1 },
        { "Transparent", 0, 0, 0, 0 },
        { "TRANSPARENT", 0, 0, 0, 0 },
        { "lightslateblue", 0x84 / 255.0, 0x70 / 255.0, 1, 1 },
        { "aliceblue", 0xf0 / 255.0, 0xf8 / 255.0, 1, 1 },
        { "rebeccapurple", 0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectColor(XQColor::colorFromNSString(c.text), c.red, c.green, c.blue, c.alpha);
        EXPECT_TRUE(XQColor::isValidColor(c.text));
    }
}

TEST(XQColor, ShapeTestAndParseAgree)
{
    struct Case {
        const char* text;
        bool valid;
        bool parses;
    };
    // A text can pass the shape test and still not parse: "hsl(1,2,)" and "hsla(1,2,3,)" have an
    // empty last part. The reverse does not occur in this table. A missing closing bracket does
    // not decide alone, as "rgb(1, 2, 3" is accepted and "rgb(1,2,3" is not. The last text is
    // three characters or six bytes after the #, both accepted lengths, and its non-hex digits do
    // not stop the parse.
    const Case cases[] = {
        { "", false, false },
        { "#ff", false, false },
        { "#fffff", false, false },
        { "#", false, false },
        { "rgb(1,2)", false, false },
        { "rgb(1,2,3)", true, true },
        { "rgb(1,2,3", false, false },
        { "rgb(1, 2, 3", true, true },
        { "rgb(1,2,)", false, false },
        { "rgba(0,0,0)", false, false },
        { "rgba(0,0,0,1", false, false },
        { "rgba(0,0,0,1)", true, true },
        { "hsl(1,2,)", true, false },
        { "hsl(", false, false },
        { "hsl()", false, false },
        { "hsla(1,2,3,)", true, false },
        { "hsla(", false, false },
        { "labelcolor", false, false },
        { "notacolour", false, false },
        { "images/bg.png", false, false },
        { "#\xC3\xA9\xC3\xA9\xC3\xA9", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool custom = false;
        EXPECT_EQ(XQColor::isValidColor(c.text, custom), c.valid);
        // Even "labelcolor" leaves the flag alone: dynamic names match in their exact case only,
        // unlike "WHITE" or "Transparent".
        EXPECT_FALSE(custom);
        EXPECT_EQ(XQColor::colorFromNSString(c.text).has_value(), c.parses);
    }
}

TEST_F(XQColorAppearance, DynamicNames)
{
    bool custom = false;
    EXPECT_TRUE(XQColor::isValidColor("labelColor", custom));
    EXPECT_TRUE(custom);
    custom = false;
    EXPECT_TRUE(XQColor::isValidColor("systemBackgroundColor", custom));
    EXPECT_TRUE(custom);
    // The flag is only ever raised: an ordinary colour such as "red" leaves an earlier true in
    // place. A caller that reuses the variable has to set it to false first, as the lines above
    // do.
    custom = true;
    EXPECT_TRUE(XQColor::isValidColor("red", custom));
    EXPECT_TRUE(custom);

    auto background = XQColor::colorFromNSString("systemBackgroundColor");
    auto label = XQColor::colorFromNSString("labelColor");
    ASSERT_TRUE(background && label);
    EXPECT_TRUE(background->isDynamic());
    EXPECT_EQ(*background, Color::systemBackground());
    EXPECT_EQ(*label, Color::label());
    // The same colour object gives white now and black after the switch, because the style is
    // looked up when the colour is resolved and not when it is parsed.
    EXPECT_EQ(background->resolved(), Color::white());
    ui::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_EQ(background->resolved(), Color::black());
    EXPECT_EQ(label->red(), 1);
    // This entry point knows the dynamic names alone, in exact case; ordinary names such as "red"
    // give no colour here.
    EXPECT_FALSE(XQColor::colorFromCustomColorString("labelcolor"));
    EXPECT_FALSE(XQColor::colorFromCustomColorString("red"));
}

TEST_F(XQColorAppearance, EngineColours)
{
    Color secondaryDark(28 / 255.0, 28 / 255.0, 30 / 255.0);
    // Naming the style in resolvedFor makes these checks independent of the current appearance, so
    // nothing has to be switched.
    EXPECT_EQ(XQColor::tabLayoutBackgroundColor().resolvedFor(InterfaceStyle::Light), Color::white());
    EXPECT_EQ(XQColor::tabLayoutBackgroundColor().resolvedFor(InterfaceStyle::Dark), secondaryDark);
    EXPECT_EQ(Color::secondarySystemBackground().resolvedFor(InterfaceStyle::Light),
        Color(242 / 255.0, 242 / 255.0, 247 / 255.0));
    // The white and black variants are the same dynamic colour; the name does not fix the
    // appearance.
    EXPECT_EQ(XQColor::labelWhiteColor(), Color::label());
    EXPECT_EQ(XQColor::labelBlackColor(), Color::label());
    EXPECT_EQ(XQColor::backgroundWhiteColor(), Color::systemBackground());
    EXPECT_EQ(XQColor::backgroundBlackColor(), Color::systemBackground());
}

TEST(XQColor, NameTable)
{
    const auto& names = XQColor::colorNameDict();
    // The exact size is pinned, so adding or removing a name means changing this number too.
    EXPECT_EQ(names.size(), 152u);
    EXPECT_EQ(names.at("aqua"), "#0ff");
    EXPECT_EQ(names.at("black"), "#000");
    EXPECT_EQ(names.at("aliceblue"), "#f0f8ff");
    EXPECT_EQ(names.at("transparent"), "rgba(0,0,0,0)");
    EXPECT_EQ(names.at("feldspar"), "#d19275");
    EXPECT_EQ(names.at("violetred"), "#d02090");
    for (const auto& [name, text] : names.items()) {
        SCOPED_TRACE(name);
        // Keys must be in lower case, since a mixed-case text such as "WHITE" has to find its
        // entry.
        EXPECT_EQ(name, lowercaseString(name));
        std::string value = text.get<std::string>();
        // Sizes 4 and 7 are "#rgb" and "#rrggbb". Only "transparent" may differ, as it needs an
        // alpha of 0 and is stored as an rgba text.
        EXPECT_TRUE(name == "transparent" || value.size() == 4 || value.size() == 7) << value;
        EXPECT_TRUE(XQColor::colorFromNSString(value));
    }
    // Compared as a vector, so the order of the names counts as well.
    EXPECT_EQ(
        XQColor::customColorNames(), (std::vector<std::string> { "systemBackgroundColor", "labelColor" }));
}

TEST_F(XQColorAppearance, PlatformColor)
{
    EXPECT_EQ(Color(), Color::clear());
    EXPECT_EQ(Color::white().alpha(), 1);
    EXPECT_NE(Color::white(), Color::systemBackground());
    Color dynamic = Color::dynamic(Color(0.1, 0.2, 0.3), Color(0.7, 0.8, 0.9, 0.5));
    EXPECT_TRUE(dynamic.isDynamic());
    // Component getters on a dynamic colour read the variant of the current style: 0.1 in light
    // here, 0.7 after the switch below.
    EXPECT_EQ(dynamic.red(), 0.1);
    EXPECT_FALSE(dynamic.resolved().isDynamic());
    ui::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_EQ(ui::currentInterfaceStyle(), InterfaceStyle::Dark);
    EXPECT_EQ(dynamic.red(), 0.7);
    EXPECT_EQ(dynamic.alpha(), 0.5);
    // Resolving a plain colour gives an equal colour back, even with components outside 0 to 1 and
    // in the dark style.
    EXPECT_EQ(Color(2, -1, 0).resolved(), Color(2, -1, 0));
    // A dynamic colour made of dynamic colours takes each one's own variant.
    Color nested = Color::dynamic(Color::label(), Color::label());
    EXPECT_EQ(nested.resolvedFor(InterfaceStyle::Light), Color::black());
    EXPECT_EQ(nested.resolvedFor(InterfaceStyle::Dark), Color::white());
}

} // namespace
