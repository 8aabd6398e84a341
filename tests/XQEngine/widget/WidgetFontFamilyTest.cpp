// A widget's "font" preference through the default font registration: the font file joins the
// toolkit's font set and is found by the family the preference names, also where that family is
// not the one the file itself declares.

#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/Font.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace {

using widgettest::config;
using widgettest::writeWidget;

// A small font of the tests' own: its own family is "XQ Sample Blocks".
std::string blocksFont()
{
    return std::string(XQ_FIXTURES_DIR) + "/fonts/blocks.ttf";
}

TEST(WidgetFontFamily, AWidgetFontIsFoundByTheFamilyItIsRegisteredUnder)
{
    struct Case {
        const char* family;
        const char* folder;
    };
    const Case cases[] = {
        { "XQ Sample Blocks", "own" }, // the file's own family
        { "Brand Blocks", "brand" }, // a family of the widget's choosing
    };
    xqtest::TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        std::string folder = directory.file(c.folder);
        std::string configPath = writeWidget(folder,
            config("A9",
                std::string("<preference name=\"font\" value=\"widget/blocks.ttf\" family=\"") + c.family
                    + "\"/>"));
        std::filesystem::copy_file(blocksFont(), folder + "/blocks.ttf");
        ASSERT_TRUE(XQWidget::initWithConfigPath(configPath));

        auto found = ui::Font::fontWithName(c.family, 14);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->fontName(), "XQSampleBlocks-Regular");
        EXPECT_DOUBLE_EQ(found->pointSize(), 14);
        // Case does not matter, as for every name of the font set.
        std::string upper = c.family;
        std::transform(
            upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
        EXPECT_TRUE(ui::Font::fontWithName(upper, 10));
    }
    EXPECT_FALSE(ui::Font::fontWithName("Brand Blocks Unregistered", 14));
}

} // namespace
