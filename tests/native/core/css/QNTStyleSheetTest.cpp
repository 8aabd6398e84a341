/*
 * Covers how one sheet fills its rule store from CSS text, JSON values, downloaded bytes and local
 * files, and how its font-face rules reach the font table. Later input for the same selector
 * replaces the earlier entry, and input that cannot be read leaves the store as it was. Font
 * sources are resolved and fetched through a loader passed with each call. Registered fonts are
 * shared between sheets, so one sheet's sources affect what the next one fetches.
 */
#include "native/core/css/QNTStyleSheet.h"

#include "XQEngine/elements/XQFont.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Font.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Font sources fetched into a table the test fills; registration recorded.
struct FontRecorder {
    std::vector<std::string> fetched;
    std::map<std::string, std::vector<uint8_t>> files;

    // The first function turns a source such as "a.ttf" into "/widget/a.ttf", and the second
    // fetches that path. The fetch captures this recorder, which therefore has to outlive the
    // loader. It calls done before returning, so a test can check the results right after parsing.
    QNTFontFaceLoader loader()
    {
        return {
            [](const std::string& path) { return "/widget/" + path; },
            [this](const std::string& path, std::function<void(std::optional<std::vector<uint8_t>>)> done) {
                // Recorded before the lookup, so paths with no file behind them show up in the
                // list too.
                fetched.push_back(path);
                auto it = files.find(path);
                done(it == files.end() ? std::nullopt : std::optional(it->second));
            },
        };
    }
};

TEST(QNTStyleSheetTest, TextAndPrecompiledSheetsMergeIntoTheStore)
{
    QNTStyleSheet sheet;
    sheet.parseStyle(base::Value(".a { color: red; width: 1px }"), {});
    sheet.parseStyle(base::Value(".a { color: blue }"), {});
    // Replaced whole, not merged.
    EXPECT_EQ(sheet.styleStore().at(".a"), (QNTStyleDictionary { { "color", "blue" } }));

    // Inline rules are normalized on the way in: ".b, .c" becomes two entries, the number 12
    // becomes the string "12", and an entry whose value is not an object is dropped.
    base::Value inlineSheet = { { ".b, .c", { { "fontSize", 12 } } }, { ".d", { { "color", "red" } } },
        { "junk", "not a rule" } };
    sheet.parseStyle(inlineSheet, {});
    EXPECT_EQ(sheet.styleStore().at(".b"), (QNTStyleDictionary { { "fontSize", "12" } }));
    EXPECT_EQ(sheet.styleStore().at(".c"), (QNTStyleDictionary { { "fontSize", "12" } }));
    EXPECT_TRUE(sheet.styleStore().contains(".d"));
    EXPECT_FALSE(sheet.styleStore().contains("junk"));

    // A precompiled sheet from a file stands as it is: its keys are not split.
    sheet.addPrecompiledSheet(base::Value { { ".e, .f", { { "color", "green" } } } });
    EXPECT_TRUE(sheet.styleStore().contains(".e, .f"));
    EXPECT_FALSE(sheet.styleStore().contains(".e"));
    sheet.parseStyle(base::Value(42), {});
    // The five entries are ".a", ".b", ".c", ".d" and the unsplit ".e, .f"; the number 42 added
    // none.
    EXPECT_EQ(sheet.styleStore().size(), 5u);
}

// The answer follows the store: a rule added after a question is found by the next one.
TEST(QNTStyleSheetTest, PseudoClassRulesAreFoundAsTheStoreGrows)
{
    QNTStyleSheet sheet;
    sheet.parseStyle(base::Value(".a { color: red } dialog::backdrop { color: blue }"), {});
    EXPECT_FALSE(sheet.hasRulesForPseudo("active"));
    EXPECT_TRUE(sheet.hasRulesForPseudo("backdrop"));
    // The pseudo-class is found behind a scope attribute as well, and the "no" given for "active"
    // above must not be kept as the answer.
    sheet.addPrecompiledSheet(base::Value { { ".a[data-v-1]:active", { { "color", "green" } } } });
    EXPECT_TRUE(sheet.hasRulesForPseudo("active"));
    EXPECT_FALSE(sheet.hasRulesForPseudo("focus"));
}

TEST(QNTStyleSheetTest, DownloadedBytes)
{
    QNTStyleSheet json;
    // No content type goes with the bytes. This text is taken as a precompiled sheet because of
    // what it holds, and the CSS text below goes through the same call.
    std::string jsonText = R"({".x": {"color": "red"}})";
    EXPECT_TRUE(json.handleStyleData(
        std::span(reinterpret_cast<const uint8_t*>(jsonText.data()), jsonText.size()), {}));
    EXPECT_EQ(json.styleStore().at(".x"), (QNTStyleDictionary { { "color", "red" } }));

    QNTStyleSheet css;
    std::string cssText = ".y { color: blue }";
    EXPECT_TRUE(
        css.handleStyleData(std::span(reinterpret_cast<const uint8_t*>(cssText.data()), cssText.size()), {}));
    EXPECT_EQ(css.styleStore().at(".y"), (QNTStyleDictionary { { "color", "blue" } }));

    QNTStyleSheet broken;
    // 0xff and 0xfe never occur in valid UTF-8, so these bytes are neither JSON nor CSS text. The
    // call reports failure and adds nothing.
    const uint8_t bytes[] = { 0xff, 0xfe, '{', '}' };
    EXPECT_FALSE(broken.handleStyleData(bytes, {}));
    EXPECT_TRUE(broken.styleStore().empty());
}

TEST(QNTStyleSheetTest, LocalFilesPreferTheirPrecompiledForm)
{
    xqtest::TemporaryDirectory directory;
    std::string path = directory.file("page.css");
    ASSERT_TRUE(base::FileUtils::writeAtomically(path, std::string_view(".p { color: red }")));
    std::vector<std::string> asked;
    // Stands for a sheet with no precompiled form: it notes the path it was asked for and finds
    // nothing, which sends the loader on to the CSS text.
    auto noJSON = [&asked](const std::string& jsonPath) -> std::optional<base::Value> {
        asked.push_back(jsonPath);
        return std::nullopt;
    };
    QNTStyleSheet fromText;
    fromText.loadLocalFile(path, noJSON, {});
    EXPECT_EQ(asked, std::vector<std::string> { path + ".json" });
    EXPECT_EQ(fromText.styleStore().at(".p"), (QNTStyleDictionary { { "color", "red" } }));

    // The CSS file with ".p" is still on disk, so the missing ".p" shows that the text is not read
    // once a precompiled form is found.
    QNTStyleSheet fromJSON;
    fromJSON.loadLocalFile(path,
        [](const std::string&) {
            return std::optional(base::Value { { ".q", { { "width", "1px" } } } });
        },
        {});
    EXPECT_TRUE(fromJSON.styleStore().contains(".q"));
    EXPECT_FALSE(fromJSON.styleStore().contains(".p"));

    // With neither form present, loading simply leaves the store empty.
    QNTStyleSheet missing;
    missing.loadLocalFile(directory.file("none.css"), noJSON, {});
    EXPECT_TRUE(missing.styleStore().empty());
}

TEST(QNTStyleSheetTest, FontFacesRegisterEachSourceOnceInTheOneFontTable)
{
    // Registration needs bytes that really parse as a font, so a system font file is read here.
    // The two bytes given for "b.woff" are the counterexample: fetched, but not registered.
    auto font = base::FileUtils::readBytes("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    ASSERT_TRUE(font && !font->empty());
    FontRecorder fonts;
    fonts.files["/widget/a.ttf"] = *font;
    fonts.files["/widget/b.woff"] = { 4, 5 };
    QNTStyleSheet sheet;
    // Two rules merge into one entry: only the later family and sources count.
    sheet.parseStyle(base::Value("@font-face { font-family: 'Old'; src: url(old.ttf) } "
                                 "@font-face { font-family: 'Icons'; src: url('a.ttf') format('truetype'), "
                                 "local(Other), url(b.woff), url(missing.ttf) }"),
        fonts.loader());
    // "old.ttf" is absent because the second rule replaced the first, and local(Other) is skipped.
    // The walk goes on after the newly registered "a.ttf" and after the unusable "b.woff", which
    // is why all three urls are asked for.
    EXPECT_EQ(fonts.fetched,
        (std::vector<std::string> { "/widget/a.ttf", "/widget/b.woff", "/widget/missing.ttf" }));
    // The registration key is the resolved path followed directly by the family, with no
    // separator.
    EXPECT_TRUE(QNTStyleSheet::isFontRegistered("/widget/a.ttfIcons"));
    EXPECT_FALSE(QNTStyleSheet::isFontRegistered("/widget/b.woffIcons")) << "no font";
    EXPECT_FALSE(QNTStyleSheet::isFontRegistered("/widget/missing.ttfIcons"));
    // The family is the font table's: styles naming it resolve to the file's face.
    auto cached = XQFont::cachedFont("Icons");
    ASSERT_TRUE(cached);
    // "Icons" is the name the rule gives, while familyName reports the name stored in the font
    // file itself.
    EXPECT_EQ(cached->familyName(), "DejaVu Serif");
    auto resolved = XQFont::updateFont(nullptr, { { "fontFamily", "Icons" }, { "fontSize", "18" } });
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->familyName(), "DejaVu Serif");
    EXPECT_FALSE(XQFont::cachedFont("Old"));

    // A source registered before ends the walk.
    fonts.fetched.clear();
    // A new sheet still sees the registration made above, as it belongs to the process and not to
    // a sheet. "a.ttf" with "Icons" is known already, so neither it nor the "c.ttf" behind it is
    // fetched.
    QNTStyleSheet again;
    again.parseStyle(
        base::Value("@font-face { font-family: Icons; src: url(a.ttf), url(c.ttf) }"), fonts.loader());
    EXPECT_TRUE(fonts.fetched.empty());
}

} // namespace
