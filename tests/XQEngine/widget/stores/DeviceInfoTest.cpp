/*
 * Checks the identity, application and device facts that XQAppUtilsDevice reports, and how it
 * turns photo library addresses into local files and bytes. Tests swap in a source they control,
 * such as a sandbox, an information dictionary, a device profile or a folder of assets, and then
 * read the facts back. Keychain writes go through the background queue, so tests wait for it to go
 * idle before they read the keychain or end. The device profile and preferred languages are
 * process-wide, and the fixture's destructor resets them.
 */
#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQKeychain.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/XQEngine/widget/stores/KeychainScope.h"
#include "tests/XQEngine/widget/stores/MainWidgetScope.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using base::Value;
using Utils = XQAppUtilsDevice;

// Accepts lower-case digits only and needs the whole text to match: "0aff" passes with length 4,
// "0AFF" does not. Empty text fails even for length 0, because the pattern wants at least one
// digit.
bool isHex(const std::string& text, size_t length)
{
    return text.size() == length && std::regex_match(text, std::regex("[0-9a-f]+"));
}

class DeviceInfoTest : public testing::Test {
protected:
    // Resetting here rather than at the end of a test also covers a test that leaves early on a
    // failed ASSERT.
    ~DeviceInfoTest() override
    {
        ui::Screen::main().resetProfile();
        base::Locale::setPreferredLanguages({});
    }
    // Must come before a keychain read that expects a new value, and before a test ends. A write
    // still queued could otherwise run after the fixture has put the previous keychain root back.
    static void waitForKeychainWrites() { base::BackgroundQueue::global().waitUntilIdle(); }
    static void useProfile(const std::function<void(ui::DeviceProfile&)>& change)
    {
        // Each call starts from the built-in profile, so a field set by an earlier call does not
        // carry over and a test must repeat what it still needs.
        auto profile = ui::DeviceProfile::builtIn();
        change(profile);
        ui::Screen::main().setProfile(profile);
    }

    // Constructed before the test body runs and destroyed after the destructor's body, so the
    // whole test works on the scope's keychain root.
    xqtest::KeychainScope m_keychain;
};

TEST_F(DeviceInfoTest, WithoutAMainWidget)
{
    xqtest::MainWidgetScope scope(false);
    EXPECT_EQ(Utils::getWidgetId(), "");
    EXPECT_EQ(Utils::getWidgetVersion(), "");
    EXPECT_FALSE(Utils::isQuilLet());
    std::string fake = Utils::getFakeDeviceToken();
    EXPECT_TRUE(isHex(fake, 64)) << fake;
    // The 64 digits are one MD5 value of 32 digits written twice. Without a widget the widget id
    // is empty, so the digest covers the UUID alone.
    EXPECT_EQ(fake.substr(0, 32), fake.substr(32));
    EXPECT_EQ(fake.substr(0, 32), XQSecurityUtils::md5Value(Utils::getUUID()));
    waitForKeychainWrites();
}

TEST_F(DeviceInfoTest, TheMainWidgetsIdentityAndTheTokensMadeFromIt)
{
    xqtest::MainWidgetScope scope;
    ASSERT_TRUE(scope.widget());
    EXPECT_EQ(Utils::getWidgetId(), XQPrivacy::getWidgetId());
    EXPECT_EQ(Utils::getWidgetVersion(), "1.2.3");
    EXPECT_EQ(Utils::getEngineVersion(), "3.0.60");
    EXPECT_EQ(Utils::getEngineDevelopVersion(), "1");

    std::string key = Utils::getWidgetKey();
    EXPECT_EQ(key.size(), 36u);
    // The key must be the same on every read, because the user token below is derived from it.
    EXPECT_EQ(Utils::getWidgetKey(), key);
    std::string uuid = Utils::getUUID();
    // The user token is the SHA-1 of widget id, UUID and widget key, joined by "UZ". A SHA-1
    // digest has 20 bytes, hence the 40 hex digits expected below.
    EXPECT_EQ(
        Utils::getUserToken(), XQSecurityUtils::sha1Value(Utils::getWidgetId() + "UZ" + uuid + "UZ" + key));
    EXPECT_TRUE(isHex(Utils::getUserTokenWithWidgetId("A1", "k"), 40));
    EXPECT_NE(Utils::getUserTokenWithWidgetId("A1", "k"), Utils::getUserTokenWithWidgetId("A2", "k"));
    // Here the UUID comes first and the widget id follows with no separator, unlike in the user
    // token.
    EXPECT_EQ(
        Utils::getFakeDeviceToken().substr(0, 32), XQSecurityUtils::md5Value(uuid + Utils::getWidgetId()));
    waitForKeychainWrites();
}

TEST_F(DeviceInfoTest, TheUUIDSurvivesANewContainerThroughTheKeychain)
{
    std::string uuid;
    {
        // The inner block ends this sandbox and its user defaults, while the keychain belongs to
        // the fixture and lives on.
        xqtest::SandboxScope first("com.xq.uuid");
        uuid = Utils::getUUID();
        EXPECT_TRUE(std::regex_match(
            uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
            << uuid;
        EXPECT_EQ(Utils::getUUID(), uuid);
        EXPECT_EQ(Utils::getDeviceId(), uuid);
        waitForKeychainWrites();
        // The entry is filed under the bundle identifier as service and "UUID" as account. That is
        // why the second sandbox has to use the same identifier to find it.
        EXPECT_EQ(XQKeychain::passwordForService("com.xq.uuid", "UUID"), uuid);
    }
    xqtest::SandboxScope reinstalled("com.xq.uuid"); // empty user defaults
    EXPECT_TRUE(base::UserDefaults::standard().objectForKey("XQUUID").is_null());
    EXPECT_EQ(Utils::getUUID(), uuid);
    // The value recovered from the keychain is also written back to the new user defaults.
    EXPECT_EQ(base::UserDefaults::standard().objectForKey("XQUUID"), uuid);
}

TEST_F(DeviceInfoTest, AZeroUUIDInTheKeychainIsReplaced)
{
    xqtest::SandboxScope sandbox("com.xq.zero");
    const std::string zero = "00000000-0000-0000-0000-000000000000";
    // Stored before the first getUUID call, so the lookup finds an entry and has to reject it by
    // its value, not for being absent.
    ASSERT_TRUE(XQKeychain::setPassword(zero, "com.xq.zero", "UUID"));
    std::string uuid = Utils::getUUID();
    EXPECT_NE(uuid, zero);
    EXPECT_EQ(uuid.size(), 36u);
    waitForKeychainWrites();
    // The new UUID overwrites the zero entry, so a later container would find the good one.
    EXPECT_EQ(XQKeychain::passwordForService("com.xq.zero", "UUID"), uuid);
    EXPECT_EQ(Utils::getUUID(), uuid);
}

TEST_F(DeviceInfoTest, PushTokensAndTheAccessToken)
{
    xqtest::SandboxScope sandbox;
    auto& defaults = base::UserDefaults::standard();
    EXPECT_TRUE(Utils::getDeviceToken().is_null());
    // With nothing under XQDeviceToken, the value under deviceToken is used and its space removed:
    // "old token" is read as "oldtoken".
    defaults.setObject("old token", "deviceToken");
    EXPECT_EQ(Utils::getDeviceToken(), "oldtoken");
    // Each byte becomes two lower-case digits with the leading zero kept, so 0x0A 0xFF gives
    // "0aff". From here on XQDeviceToken wins, although deviceToken is still stored.
    const uint8_t bytes[] = { 0x0A, 0xFF };
    Utils::setDeviceToken(bytes);
    EXPECT_EQ(defaults.objectForKey("XQDeviceToken"), "0aff");
    EXPECT_EQ(Utils::getDeviceToken(), "0aff");
    // A stored value that is not text comes back unchanged, which is why callers receive a Value
    // and not a string.
    defaults.setObject(Value(42), "XQDeviceToken");
    EXPECT_EQ(Utils::getDeviceToken(), 42);

    EXPECT_EQ(Utils::getAccessToken(), std::nullopt);
    Utils::setAccessToken("token-1");
    waitForKeychainWrites();
    EXPECT_EQ(Utils::getAccessToken(), "token-1");
}

TEST_F(DeviceInfoTest, ApplicationFactsComeFromTheInformationKeys)
{
    xqtest::SandboxScope sandbox;
    struct Case {
        const char* name;
        Value info;
        std::optional<std::string> version;
        std::optional<std::string> channel;
        std::optional<std::string> appName;
    };
    // The short version wins unless CFBundleVersionUsed is true and CFBundleVersion exists: with
    // "1.2" and "120" the flag gives "120", and without the build version it falls back to "1.2".
    // A channel that is not text is passed over for Channel, so 3 gives way to "beta". The display
    // name goes before the bundle name.
    const std::vector<Case> cases {
        { "short version first", { { "CFBundleShortVersionString", "1.2" }, { "CFBundleVersion", "120" } },
            "1.2", std::nullopt, std::nullopt },
        { "build version used",
            { { "CFBundleVersionUsed", true }, { "CFBundleShortVersionString", "1.2" },
                { "CFBundleVersion", "120" } },
            "120", std::nullopt, std::nullopt },
        { "build version used but missing",
            { { "CFBundleVersionUsed", true }, { "CFBundleShortVersionString", "1.2" } }, "1.2", std::nullopt,
            std::nullopt },
        { "build version only", { { "CFBundleVersion", "7" }, { "channel", "store" } }, "7", "store",
            std::nullopt },
        { "numeric channel", { { "channel", 3 }, { "Channel", "beta" }, { "CFBundleName", "Name" } },
            std::nullopt, "beta", "Name" },
        { "display name", { { "CFBundleDisplayName", "Shown" }, { "CFBundleName", "Name" } }, std::nullopt,
            std::nullopt, "Shown" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Value info = test.info;
        info["CFBundleIdentifier"] = "com.xq.facts";
        sandbox.setInfo(info);
        EXPECT_EQ(Utils::getAppVersion(), test.version);
        EXPECT_EQ(Utils::getChannel(), test.channel);
        EXPECT_EQ(Utils::getAppName(), test.appName);
        EXPECT_EQ(Utils::getBundleIdentifier(), "com.xq.facts");
    }
}

TEST_F(DeviceInfoTest, DeviceFactsComeFromTheProfile)
{
    // The size is that of an iPhone 6 Plus while the machine is an iPhone 6, so the model checks
    // show that the machine string decides. The fractions show that sizes are cut and not rounded:
    // 414.7 gives 414. An empty carrier is reported as "none".
    useProfile([](ui::DeviceProfile& profile) {
        profile.name = "Test Phone";
        profile.systemVersion = "12.4";
        profile.machine = "iPhone7,2";
        profile.carrier = "";
        profile.screenSize = { 414.7, 736.2 };
        profile.scale = 3;
    });
    EXPECT_EQ(Utils::getDeviceName(), "Test Phone");
    EXPECT_EQ(Utils::getSystemVersion(), "12.4");
    EXPECT_EQ(Utils::getSystemType(), "ios");
    EXPECT_EQ(Utils::getManufacturer(), "Apple");
    EXPECT_EQ(Utils::getModel(), "iPhone 6");
    EXPECT_TRUE(Utils::deviceIsIPhone6());
    EXPECT_FALSE(Utils::deviceIsIPhone6Plus());
    EXPECT_EQ(Utils::getOperator(), "none");
    EXPECT_EQ(Utils::getScreenWidth(), 414);
    EXPECT_EQ(Utils::getScreenHeight(), 736);
    EXPECT_FALSE(Utils::popoverSupported());
    EXPECT_FALSE(Utils::isCompatibleMode());
    EXPECT_FALSE(Utils::isSimulator());
    EXPECT_EQ(Utils::getConnectedType(), "unknown");

    useProfile([](ui::DeviceProfile& profile) {
        profile.machine = "iPad4,1";
        profile.carrier = "Carrier";
    });
    EXPECT_EQ(Utils::getModel(), "iPad Air");
    EXPECT_EQ(Utils::getOperator(), "Carrier");
    EXPECT_TRUE(Utils::isCompatibleMode()); // an iPad running a phone application
    // Only the interface idiom differs from the profile before in what these two checks depend on:
    // with Pad, popovers are supported and compatible mode is off.
    useProfile([](ui::DeviceProfile& profile) {
        profile.machine = "iPad4,1";
        profile.idiom = ui::InterfaceIdiom::Pad;
    });
    EXPECT_TRUE(Utils::popoverSupported());
    EXPECT_FALSE(Utils::isCompatibleMode());

    struct Case {
        const char* machine;
        const char* model;
    };
    // Machines without a known model name come back unchanged, as "iPhone10,3" and "phone-classic"
    // do.
    for (const auto& test : std::vector<Case> { { "x86_64", "Simulator" }, { "i386", "Simulator" },
             { "iPhone9,4", "iPhone 7 Plus" }, { "iPad6,11", "iPad (5th generation)" },
             { "iPhone10,3", "iPhone10,3" }, { "phone-classic", "phone-classic" } }) {
        EXPECT_EQ(Utils::modelNameForMachine(test.machine), test.model) << test.machine;
    }

    // The provider is installed only for this scope. Without one the type is "unknown", as checked
    // above.
    xqtest::SwapScope connection(Utils::setConnectionTypeProvider, [] { return std::string("wifi"); });
    EXPECT_EQ(Utils::getConnectedType(), "wifi");
}

TEST_F(DeviceInfoTest, ChineseIsAnyHanScriptFirst)
{
    struct Case {
        std::vector<std::string> languages;
        bool chinese;
    };
    // Only the first language counts, so a Chinese second entry gives false. Plain "zh" is false
    // too, since it names neither Hans nor Hant.
    for (const auto& test : std::vector<Case> { { { "zh-Hans-CN" }, true }, { { "zh-Hant-TW", "en" }, true },
             { { "en-US", "zh-Hans-CN" }, false }, { { "zh" }, false } }) {
        base::Locale::setPreferredLanguages(test.languages);
        EXPECT_EQ(Utils::isChinese(), test.chinese) << test.languages.front();
    }
}

TEST_F(DeviceInfoTest, PhotoLibraryAssetsFromTheSandboxFolder)
{
    xqtest::SandboxScope sandbox;
    std::string folder = XQAssetsLibrary::folderPath();
    ASSERT_TRUE(base::FileUtils::createDirectory(folder));
    // The bytes follow a pattern (index 37 gives 259, stored as 3), so a copy that is cut short or
    // has blocks missing or out of place is likely to fail the comparison. The size makes the copy
    // a long one.
    std::vector<uint8_t> video(600000);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/IMG_0001.MOV", video));
    auto image = ui::Image::create(4, 3);
    ASSERT_TRUE(image);
    // The content is PNG data under a HEIC name, so the conversion below must go by the content
    // when it decodes.
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/IMG_0002.HEIC", image->pngData()));
    // An empty file: the asset exists but has no bytes, and is treated below like a missing one.
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/IMG_0003.JPG", std::string_view()));

    std::string movie = XQAssetsLibrary::addressForFileName("IMG_0001.MOV");
    // The id is the file name without its extension. The extension is given twice, after "asset."
    // and as ext.
    EXPECT_EQ(movie, "assets-library://asset/asset.MOV?id=IMG_0001&ext=MOV");
    auto representation = Utils::assetRepresentationForPath(movie);
    ASSERT_TRUE(representation);
    EXPECT_EQ(representation->filename(), "IMG_0001.MOV");
    EXPECT_EQ(representation->size(), video.size());
    EXPECT_EQ(Utils::mimeTypeForAssetRepresentation(representation), "video/quicktime");
    EXPECT_EQ(Utils::mimeTypeForAssetRepresentation(nullptr), std::nullopt);

    auto copy = Utils::localPathForAssetLibraryPath(movie);
    ASSERT_TRUE(copy);
    // A movie is copied byte for byte under its own name into the temporary folder.
    EXPECT_EQ(*copy, base::Sandbox::current().tmpPath() + "/IMG_0001.MOV");
    EXPECT_EQ(base::FileUtils::readBytes(*copy), video);
    EXPECT_EQ(Utils::dataForAssetLibraryPath(movie), video);

    auto heic = Utils::localPathForAssetLibraryPath(XQAssetsLibrary::addressForFileName("IMG_0002.HEIC"));
    ASSERT_TRUE(heic);
    // A HEIC image is not copied but written anew as JPEG, so both the extension and the format
    // change while the width stays 4.
    EXPECT_EQ(*heic, base::Sandbox::current().tmpPath() + "/IMG_0002.jpeg");
    auto decoded = ui::Image::fromFile(*heic);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format(), "jpeg");
    EXPECT_EQ(decoded->pixelWidth(), 4);

    // In order: a plain file path, an empty asset, an unknown id, an id that climbs out of the
    // folder, and an address with no id. Both calls must answer none for each of them.
    for (const auto* address :
        { "/var/mobile/Media/IMG_0001.MOV", "assets-library://asset/asset.JPG?id=IMG_0003&ext=JPG",
            "assets-library://asset/asset.JPG?id=missing&ext=JPG",
            "assets-library://asset/asset.MOV?id=../IMG_0001&ext=MOV", "assets-library://asset/asset.MOV" }) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Utils::localPathForAssetLibraryPath(address), std::nullopt);
        EXPECT_EQ(Utils::dataForAssetLibraryPath(address), std::nullopt);
    }
    EXPECT_EQ(Utils::assetRepresentationForPath("/tmp/IMG_0001.MOV"), nullptr);
}

} // namespace
