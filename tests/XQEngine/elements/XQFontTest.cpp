// Font registration under a family and the icon font's code table.

#include "XQEngine/elements/XQFont.h"
#include "XQEngine/elements/QNTIconFont.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Font.h"

#include <gtest/gtest.h>

// Checks the icon table by name, then font registration by family. A registered face is reached
// only through its family name, so each test step looks it up again with cachedFont().
TEST(XQFontTest, IconCodesAreOneCharacterOfThePrivateUseArea)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { "play", "\uE603" },
        { "success_no_circle", "\uE635" },
        { "warn", "\uE621" },
        { "exitFullScreen", "\uEE1F" },
    };
    // The lookup result is optional, so a name missing from the table fails here as well.
    for (const Case& c : cases)
        EXPECT_EQ(QNTIconFont::iconCodeWithType(c.name), std::string(c.text)) << c.name;
    EXPECT_FALSE(QNTIconFont::iconCodeWithType("nope"));
    // Names are matched with their case: "play" exists, "Play" does not.
    EXPECT_FALSE(QNTIconFont::iconCodeWithType("Play"));
}

TEST(XQFontTest, ARegisteredFileIsFoundByItsFamily)
{
    const std::string path = "/usr/share/fonts/opentype/inter/InterDisplay-MediumItalic.otf";
    auto data = base::FileUtils::readBytes(path);
    if (!data)
        GTEST_SKIP() << "no font file at " << path;
    // Bytes that are no font: refused, nothing cached.
    EXPECT_FALSE(XQFont::registerFont({ 1, 2, 3 }, std::string("broken")));
    EXPECT_FALSE(XQFont::cachedFont("broken"));
    // Must come before the "brand2" call, which returns false because this one has registered the
    // same bytes.
    XQFont::registerFont(*data, std::string("brand"));
    auto font = XQFont::cachedFont("brand");
    ASSERT_TRUE(font);
    // No size was asked for; cached fonts come at 16 points.
    EXPECT_EQ(font->pointSize(), 16);
    EXPECT_TRUE(font->isItalic());
    // Registered already: false, and the family still points at the face.
    EXPECT_FALSE(XQFont::registerFont(*data, std::string("brand2")));
    EXPECT_TRUE(XQFont::cachedFont("brand2"));
    XQFont::setCachedFont(nullptr, "none");
    EXPECT_FALSE(XQFont::cachedFont("none"));
}
