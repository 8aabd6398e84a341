/*
 * Checks where the engine's resources are looked up, that the bundle in the source tree is
 * complete, how messages are translated and how framework scripts are deciphered. Each test gets a
 * fresh sandbox whose application bundle it fills itself, either with new files or with a link to
 * the source bundle. The engine bundle is cached after its first use while paths are worked out on
 * each call, so the fixture resets the cache around every test.
 */
#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/ui/Image.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using base::FileUtils::joinPath;

const std::string sourceBundle = std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle";

class EngineResourceTest : public testing::Test {
protected:
    // The sandbox member already exists when this runs, so a bundle cached from an earlier sandbox
    // is forgotten before the test asks for one.
    EngineResourceTest() { XQEngineResource::resetForTesting(); }
    ~EngineResourceTest() override
    {
        // Runs while the sandbox is still alive, as members are destroyed after this body. No
        // cached bundle is left pointing into a removed sandbox.
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
    }
    std::string inBundle(std::string_view relative) const
    {
        return joinPath(m_sandbox.bundlePath(), relative);
    }

    xqtest::SandboxScope m_sandbox;
};

TEST_F(EngineResourceTest, ThePathIsChosenOnEveryCallAndTheBundleOnce)
{
    // Nothing exists on disk yet: these paths are the defaults and are returned without the files
    // being there.
    EXPECT_EQ(XQEngineResource::engineBundlePath(), inBundle("Engine.bundle"));
    EXPECT_EQ(XQEngineResource::backArrowImagePath(), inBundle("Engine.bundle/back.png"));
    EXPECT_EQ(XQEngineResource::nativeEngineBundlePath(), inBundle("Engine.bundle/native"));
    EXPECT_EQ(XQEngineResource::moduleJsonPath(), inBundle("module.json"));
    EXPECT_EQ(XQEngineResource::engineBundle().bundlePath(), inBundle("Engine.bundle"));

    ASSERT_TRUE(base::FileUtils::createDirectory(inBundle("Engine.bundle")));
    // Once the xq folder holds a bundle and a module.json, the paths move there even though the
    // top-level Engine.bundle also exists.
    ASSERT_TRUE(base::FileUtils::createDirectory(inBundle("xq/Engine.bundle")));
    ASSERT_TRUE(base::FileUtils::writeAtomically(inBundle("xq/module.json"), std::string_view("[]")));
    EXPECT_EQ(XQEngineResource::engineBundlePath(), inBundle("xq/Engine.bundle"));
    EXPECT_EQ(XQEngineResource::kivJsPath(), inBundle("xq/Engine.bundle/kiv.js"));
    EXPECT_EQ(XQEngineResource::moduleJsonPath(), inBundle("xq/module.json"));
    EXPECT_EQ(XQEngineResource::engineBundle().bundlePath(), inBundle("Engine.bundle")); // kept

    XQEngineResource::resetForTesting();
    EXPECT_EQ(XQEngineResource::engineBundle().bundlePath(), inBundle("xq/Engine.bundle"));
}

TEST_F(EngineResourceTest, TheShippedBundleHoldsEveryNamedFile)
{
    // A link lets the test examine the files of the source tree through the normal lookup, without
    // copying them.
    std::filesystem::create_directory_symlink(sourceBundle, inBundle("Engine.bundle"));
    struct Case {
        const char* name;
        std::string path;
        // An image must also decode, so a damaged file fails although it exists.
        bool image;
    };
    const std::vector<Case> cases {
        { "notification sound", XQEngineResource::notificationSoundPath(), false },
        { "refresh arrow", XQEngineResource::refreshArrowImagePath(), true },
        { "footer arrow", XQEngineResource::refreshFooterArrowImagePath(), true },
        { "back", XQEngineResource::backArrowImagePath(), true },
        { "close", XQEngineResource::closeImagePath(), true },
        { "scanner background", XQEngineResource::qrBgImagePath(), true },
        { "scanner line", XQEngineResource::qrLineImagePath(), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(base::FileUtils::isFile(test.path)) << test.path;
        if (test.image) {
            EXPECT_NE(ui::Image::fromFile(test.path), nullptr);
        }
    }
}

TEST_F(EngineResourceTest, MessagesFollowThePreferredLanguage)
{
    std::filesystem::create_directory_symlink(sourceBundle, inBundle("Engine.bundle"));
    struct Case {
        std::vector<std::string> languages;
        std::string key;
        std::string expected;
    };
    // Keys are the Chinese texts. A language without its own table, such as fr-FR, gets English,
    // and an unknown key comes back as itself.
    const std::vector<Case> cases {
        { { "en-US" }, "好", "OK" },
        { { "en-GB" }, "连接中...", "Connecting..." },
        { { "zh-Hans-CN" }, "好", "好" },
        { { "fr-FR" }, "取消", "Cancel" },
        { { "en-US" }, "no such message", "no such message" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.languages.front() + " " + test.key);
        base::Locale::setPreferredLanguages(test.languages);
        EXPECT_EQ(engineLocalizedString(test.key), test.expected);
    }
}

TEST_F(EngineResourceTest, EveryLanguageHasEveryMessage)
{
    // A missing table gives a null value, which the is_object checks below turn into a failure
    // before any lookup.
    auto read = [](const std::string& language) {
        auto text
            = base::FileUtils::readText(sourceBundle + "/" + language + ".lproj/EngineLocalizable.json");
        return text ? base::parseJSON(*text) : base::Value();
    };
    base::Value english = read("en");
    base::Value chinese = read("zh-Hans");
    ASSERT_TRUE(english.is_object());
    ASSERT_TRUE(chinese.is_object());
    // A lower bound, so that two tables that are equally short do not pass merely by agreeing.
    EXPECT_GE(english.size(), 28u);
    for (const auto& [key, value] : chinese.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(value, key); // the keys are the Chinese texts
        ASSERT_TRUE(english.contains(key));
        EXPECT_TRUE(english[key].is_string() && !english[key].get<std::string>().empty());
        // A format keeps its placeholders.
        EXPECT_EQ(key.find("%@") == std::string::npos,
            english[key].get<std::string>().find("%@") == std::string::npos);
    }
    // The loop proved that every Chinese key exists in English. Equal sizes then rule out extra
    // English keys, so both tables hold the same set.
    EXPECT_EQ(english.size(), chinese.size());
}

TEST_F(EngineResourceTest, FrameworkScriptsAreDecipheredWithTheFrameworkKey)
{
    ASSERT_TRUE(base::FileUtils::createDirectory(inBundle("Engine.bundle")));
    // The non-ASCII characters take several bytes in UTF-8, so the script must survive as bytes
    // and not just as plain letters.
    const std::string script = "window.kiv$bridge = {}; // 中文";
    // RC4 is symmetric: applying it twice with the same key gives back the input, so the same call
    // can prepare the enciphered file.
    auto enciphered = XQRC4::dataWithRC4(
        std::vector<uint8_t>(script.begin(), script.end()), XQPrivacy::getFrameworkKey());
    ASSERT_TRUE(enciphered);
    ASSERT_TRUE(base::FileUtils::writeAtomically(XQEngineResource::baseJsPath(), *enciphered));

    EXPECT_EQ(XQEngineResource::frameworkScriptAtPath(XQEngineResource::baseJsPath()), script);
    // No file was written for this path, so the answer is none and not an empty script.
    EXPECT_EQ(XQEngineResource::frameworkScriptAtPath(XQEngineResource::tapmodeJsPath()), std::nullopt);
}

} // namespace
