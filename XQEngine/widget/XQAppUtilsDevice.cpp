#include "XQEngine/widget/XQAppUtilsDevice.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQKeychain.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

// Separates the fields of the user token's source; the engine's service uses the same one.
constexpr std::string_view userTokenSeparator = "UZ";
constexpr std::string_view uuidKey = "XQUUID";
constexpr std::string_view deviceTokenKey = "XQDeviceToken";
constexpr std::string_view legacyDeviceTokenKey = "deviceToken";
constexpr std::string_view uuidAccount = "UUID";
constexpr std::string_view accessTokenAccount = "accessToken";
// 256 KiB, the most that one step of an asset copy holds in memory.
constexpr size_t assetChunkSize = 262144;

// Null when there is no main widget, so callers test it; the shared pointer they hold keeps the
// widget alive during their call.
std::shared_ptr<XQWidget> mainWidget()
{
    return XQWidget::mainWidget();
}

// Only text entries count: a number or another type under the key is treated as absent, so the
// callers' fallback keys then apply.
std::optional<std::string> infoText(std::string_view key)
{
    base::Value value = base::Bundle::main().infoValue(key);
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

// Guards the cached widget key. A function-local static is built on first use, and the language
// makes that initialisation thread-safe.
std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty until a provider is installed. No lock guards it, so set and read it on the same thread.
std::function<std::string()>& connectionTypeProvider()
{
    static std::function<std::string()> provider;
    return provider;
}

std::string makeUUID()
{
    // GLib allocates the text, so it must be released with g_free, which the deleter does.
    std::unique_ptr<gchar, decltype(&g_free)> random(g_uuid_string_random(), g_free);
    std::string uuid(random.get());
    // GLib answers lower-case digits, hence the conversion. The unsigned char parameter matters
    // because toupper is undefined for negative char values.
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::toupper(c); });
    return uuid;
}

// Compares without regard to the case of the file name; the extension argument itself must be
// upper case. Only the part after the last dot counts, so "a.b.heic" matches "HEIC" and a name
// without a dot never matches.
bool hasUpperCaseExtension(std::string_view fileName, std::string_view extension)
{
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string found(fileName.substr(dot + 1));
    std::transform(
        found.begin(), found.end(), found.begin(), [](unsigned char c) { return std::toupper(c); });
    return found == extension;
}

// Cuts at the last dot and appends the new extension, so "IMG_1.HEIC" becomes "IMG_1.jpeg"; a name
// without a dot just gains the extension.
std::string replacingExtension(std::string_view fileName, std::string_view extension)
{
    size_t dot = fileName.rfind('.');
    std::string stem(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    return stem + "." + std::string(extension);
}

// Loads the whole asset and re-encodes it at quality 0.8. Empty bytes mean the image could not be
// decoded, and both callers treat an empty result as failure.
std::vector<uint8_t> heicAsJPEG(const XQAssetRepresentation& representation)
{
    auto bytes = representation.bytes(0, static_cast<size_t>(representation.size()));
    auto image = ui::Image::fromData(bytes);
    if (!image)
        return {};
    return image->jpegData(0.8);
}

} // namespace

// Widget and engine identity ----------------------------------------------------------------------

std::string XQAppUtilsDevice::getWidgetId()
{
    auto widget = mainWidget();
    return widget ? widget->widgetId() : std::string();
}

std::string XQAppUtilsDevice::getWidgetVersion()
{
    auto widget = mainWidget();
    return widget ? widget->version().value_or(std::string()) : std::string();
}

std::string XQAppUtilsDevice::getWidgetKey()
{
    static std::optional<std::string> cached;
    // Held through the deciphering too, so a second thread arriving during the first call waits
    // and then finds the cached key.
    std::lock_guard lock(cacheMutex());
    if (cached)
        return *cached;
    // The stored key is Base64 text over RC4 output. A failed decipher returns before the cache is
    // filled, so the next call tries again.
    auto stored = dataFromBase64String(XQPrivacy::getWidgetKey());
    auto key = XQRC4::RC4(std::move(stored), XQPrivacy::getAppKeySecret());
    if (!key)
        return {};
    cached = std::move(key);
    return *cached;
}

std::string XQAppUtilsDevice::getEngineVersion()
{
    return XQEngine::engine()->version();
}

std::string XQAppUtilsDevice::getEngineDevelopVersion()
{
    return XQEngine::engine()->developVersion();
}

std::string XQAppUtilsDevice::getUserToken()
{
    return getUserTokenWithWidgetId(getWidgetId(), getWidgetKey());
}

// Field order and separators are part of the digest, so changing either changes the token of
// existing installations. For id "A", UUID "B" and key "C" the hashed text is "AUZBUZC". The first
// call on a new installation also creates the UUID.
std::string XQAppUtilsDevice::getUserTokenWithWidgetId(std::string_view widgetId, std::string_view widgetKey)
{
    std::string source(widgetId);
    source += userTokenSeparator;
    source += getUUID();
    source += userTokenSeparator;
    source += widgetKey;
    return XQSecurityUtils::sha1Value(source);
}

std::optional<std::string> XQAppUtilsDevice::getAccessToken()
{
    return XQKeychain::passwordForService(getBundleIdentifier(), accessTokenAccount);
}

void XQAppUtilsDevice::setAccessToken(std::string_view token)
{
    // The token is copied into the task because the caller's view may be gone when the queue runs
    // it; the service name is read beforehand, on the calling thread.
    base::BackgroundQueue::global().async([token = std::string(token), service = getBundleIdentifier()] {
        XQKeychain::setPassword(token, service, accessTokenAccount);
    });
}

// Application -------------------------------------------------------------------------------------

std::optional<std::string> XQAppUtilsDevice::getAppVersion()
{
    // The CFBundleVersionUsed flag only picks which version is preferred; the other is still the
    // fallback. With short version "2.1" and build "2.1.7" the answer is "2.1" when the flag is
    // off or absent and "2.1.7" when it is on.
    bool useBuildVersion
        = boolValueForKey(base::Bundle::main().infoDictionary(), "CFBundleVersionUsed", false);
    auto build = infoText("CFBundleVersion");
    auto shortVersion = infoText("CFBundleShortVersionString");
    if (useBuildVersion)
        return build ? build : shortVersion;
    return shortVersion ? shortVersion : build;
}

// The display name wins; the bundle name is used only when there is no display name in text form.
std::optional<std::string> XQAppUtilsDevice::getAppName()
{
    auto name = infoText("CFBundleDisplayName");
    return name ? name : infoText("CFBundleName");
}

std::string XQAppUtilsDevice::getBundleIdentifier()
{
    return base::Bundle::main().bundleIdentifier();
}

std::optional<std::string> XQAppUtilsDevice::getChannel()
{
    auto channel = infoText("channel");
    return channel ? channel : infoText("Channel");
}

// Device ------------------------------------------------------------------------------------------

std::string XQAppUtilsDevice::getDeviceName()
{
    return ui::Screen::main().profile().name;
}

std::string XQAppUtilsDevice::getSystemVersion()
{
    return ui::Screen::main().profile().systemVersion;
}

std::string XQAppUtilsDevice::getModel()
{
    return modelNameForMachine(ui::Screen::main().profile().machine);
}

std::string XQAppUtilsDevice::modelNameForMachine(std::string_view machine)
{
    // Written grouped by name for easy editing and inverted once into a map from identifier to
    // name. To add a model, extend the table; emplace keeps the first name if an identifier is
    // listed twice.
    static const std::map<std::string, std::string, std::less<>> names = [] {
        const std::vector<std::pair<std::vector<std::string>, std::string>> table {
            { { "iPhone1,1" }, "iPhone" },
            { { "iPhone1,2" }, "iPhone 3G" },
            { { "iPhone2,1" }, "iPhone 3GS" },
            { { "iPhone3,1", "iPhone3,2", "iPhone3,3" }, "iPhone 4" },
            { { "iPhone4,1" }, "iPhone 4S" },
            { { "iPhone5,1", "iPhone5,2" }, "iPhone 5" },
            { { "iPhone5,3", "iPhone5,4" }, "iPhone 5c" },
            { { "iPhone6,1", "iPhone6,2" }, "iPhone 5s" },
            { { "iPhone7,1" }, "iPhone 6 Plus" },
            { { "iPhone7,2" }, "iPhone 6" },
            { { "iPhone8,1" }, "iPhone 6s" },
            { { "iPhone8,2" }, "iPhone 6s Plus" },
            { { "iPhone8,4" }, "iPhone SE" },
            { { "iPhone9,1", "iPhone9,3" }, "iPhone 7" },
            { { "iPhone9,2", "iPhone9,4" }, "iPhone 7 Plus" },
            { { "iPod1,1" }, "iPod Touch" },
            { { "iPod2,1" }, "iPod Touch 2" },
            { { "iPod3,1" }, "iPod Touch 3" },
            { { "iPod4,1" }, "iPod Touch 4" },
            { { "iPod5,1" }, "iPod Touch 5" },
            { { "iPod7,1" }, "iPod Touch 6" },
            { { "iPad1,1" }, "iPad" },
            { { "iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4" }, "iPad 2" },
            { { "iPad2,5", "iPad2,6", "iPad2,7" }, "iPad mini" },
            { { "iPad3,1", "iPad3,2", "iPad3,3" }, "iPad 3" },
            { { "iPad3,4", "iPad3,5", "iPad3,6" }, "iPad 4" },
            { { "iPad4,1", "iPad4,2", "iPad4,3" }, "iPad Air" },
            { { "iPad4,4", "iPad4,5", "iPad4,6" }, "iPad mini 2" },
            { { "iPad4,7", "iPad4,8", "iPad4,9" }, "iPad mini 3" },
            { { "iPad5,1", "iPad5,2" }, "iPad mini 4" },
            { { "iPad5,3", "iPad5,4" }, "iPad Air 2" },
            { { "iPad6,3", "iPad6,4" }, "iPad Pro (9.7 inch)" },
            { { "iPad6,7", "iPad6,8" }, "iPad Pro (12.9 inch)" },
            { { "iPad6,11", "iPad6,12" }, "iPad (5th generation)" },
            { { "iPad7,1", "iPad7,2" }, "iPad Pro (12.9-inch, 2nd generation)" },
            { { "iPad7,3", "iPad7,4" }, "iPad Pro (10.5-inch)" },
            { { "i386", "x86_64" }, "Simulator" },
        };
        std::map<std::string, std::string, std::less<>> map;
        for (const auto& [machines, name] : table) {
            for (const auto& identifier : machines)
                map.emplace(identifier, name);
        }
        return map;
    }();
    // "iPad2,6" gives "iPad mini", while an identifier outside the table, such as "iPhone10,1",
    // comes back as it is.
    auto found = names.find(machine);
    return found != names.end() ? found->second : std::string(machine);
}

bool XQAppUtilsDevice::deviceIsIPhone6()
{
    return getModel() == "iPhone 6";
}

bool XQAppUtilsDevice::deviceIsIPhone6Plus()
{
    return getModel() == "iPhone 6 Plus";
}

std::string XQAppUtilsDevice::getOperator()
{
    const std::string& carrier = ui::Screen::main().profile().carrier;
    return carrier.empty() ? std::string("none") : carrier;
}

int32_t XQAppUtilsDevice::getScreenWidth()
{
    return static_cast<int32_t>(ui::Screen::main().bounds().size.width);
}

int32_t XQAppUtilsDevice::getScreenHeight()
{
    return static_cast<int32_t>(ui::Screen::main().bounds().size.height);
}

std::string XQAppUtilsDevice::getConnectedType()
{
    const auto& provider = connectionTypeProvider();
    return provider ? provider() : std::string("unknown");
}

void XQAppUtilsDevice::setConnectionTypeProvider(std::function<std::string()> provider)
{
    connectionTypeProvider() = std::move(provider);
}

bool XQAppUtilsDevice::popoverSupported()
{
    return ui::Screen::main().idiom() == ui::InterfaceIdiom::Pad;
}

// The prefix test works for unlisted tablets too, since both the table's tablet names and raw
// tablet identifiers begin with "iPad".
bool XQAppUtilsDevice::isCompatibleMode()
{
    // The simulated screen is never zoomed (its mode is always its bounds at its scale), so only
    // a phone application on a tablet model is in compatibility mode.
    return getModel().starts_with("iPad") && !popoverSupported();
}

// Matches "zh-Hans-CN" and "zh-Hant-TW" alike, looking only at the first preference; an empty list
// answers false.
bool XQAppUtilsDevice::isChinese()
{
    auto languages = base::Locale::preferredLanguages();
    return !languages.empty() && languages.front().starts_with("zh-Han");
}

// Identity tokens ---------------------------------------------------------------------------------

std::string XQAppUtilsDevice::getUUID()
{
    // User defaults are asked first, so after the first successful call the keychain is no longer
    // read.
    auto& defaults = base::UserDefaults::standard();
    base::Value stored = defaults.objectForKey(uuidKey);
    if (stored.is_string())
        return stored.get<std::string>();

    std::string service = getBundleIdentifier();
    auto kept = XQKeychain::passwordForService(service, uuidAccount);
    std::string uuid;
    // A kept value whose first group is eight zeros is treated as missing, and a new UUID takes
    // its place.
    if (!kept || kept->starts_with("00000000-")) {
        uuid = makeUUID();
        // The keychain write runs later on the background queue; uuid and service are captured by
        // copy because this call will have returned by then.
        base::BackgroundQueue::global().async(
            [uuid, service] { XQKeychain::setPassword(uuid, service, uuidAccount); });
    } else {
        uuid = std::move(*kept);
    }
    // Done for a UUID found in the keychain as well as for a new one, so later calls end at the
    // first lookup and keep returning the same identity.
    defaults.setString(uuid, uuidKey);
    defaults.synchronize();
    return uuid;
}

base::Value XQAppUtilsDevice::getDeviceToken()
{
    auto& defaults = base::UserDefaults::standard();
    base::Value token = defaults.objectForKey(deviceTokenKey);
    // The older key is consulted only when the current one is absent; a current value of any type
    // takes precedence.
    if (token.is_null())
        token = defaults.objectForKey(legacyDeviceTokenKey);
    if (token.is_string()) {
        std::string text = token.get<std::string>();
        // Spaces are dropped so that a token stored in groups, such as "ab12 cd34", reads as
        // "ab12cd34", the form setDeviceToken writes.
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    }
    return token;
}

void XQAppUtilsDevice::setDeviceToken(std::span<const uint8_t> token)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(token.size() * 2);
    for (uint8_t byte : token) {
        // High half first, then low: the byte 0x3F becomes "3f", so the text is twice as long as
        // the token.
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(std::move(text), deviceTokenKey);
    defaults.synchronize();
}

// Stable for as long as the device UUID and the main widget's id stay the same. The 32-digit
// digest is doubled to 64 digits, the length setDeviceToken produces for a 32-byte token.
std::string XQAppUtilsDevice::getFakeDeviceToken()
{
    std::string digest = XQSecurityUtils::md5Value(getUUID() + getWidgetId());
    return digest + digest;
}

// Developer-preview build -------------------------------------------------------------------------

bool XQAppUtilsDevice::isQuilLet()
{
    // False without a main widget, whatever the preview id is.
    auto widget = mainWidget();
    return widget && widget->widgetId() == XQPrivacy::getQuilletAppId();
}

bool XQAppUtilsDevice::isCustomQuilLet()
{
    return XQPrivacy::isCustomQuilLet();
}

// Photo-library assets ----------------------------------------------------------------------------

std::shared_ptr<XQAssetsLibrary> XQAppUtilsDevice::defaultAssetsLibrary()
{
    static const auto library = std::make_shared<XQAssetsLibrary>();
    return library;
}

std::shared_ptr<XQAssetRepresentation> XQAppUtilsDevice::assetRepresentationForPath(std::string_view address)
{
    // Addresses with another scheme are turned away before the library is asked for, so they do
    // not cause it to be created.
    if (!address.starts_with(XQAssetsLibrary::scheme))
        return nullptr;
    return defaultAssetsLibrary()->assetForURL(address);
}

std::optional<std::string> XQAppUtilsDevice::mimeTypeForAssetRepresentation(
    const std::shared_ptr<XQAssetRepresentation>& representation)
{
    return representation ? representation->mimeType() : std::nullopt;
}

std::optional<std::string> XQAppUtilsDevice::localPathForAssetLibraryPath(std::string_view address)
{
    auto representation = assetRepresentationForPath(address);
    // An unknown address and an empty asset both answer nothing, so a returned path does not stand
    // for an asset of size zero.
    if (!representation || representation->size() < 1)
        return std::nullopt;
    std::string tmp = base::Sandbox::current().tmpPath();
    base::FileUtils::createDirectory(tmp);

    // HEIC takes its own way: the picture is converted in memory and written atomically under a
    // .jpeg name, with no partial file to manage.
    if (hasUpperCaseExtension(representation->filename(), "HEIC")) {
        auto jpeg = heicAsJPEG(*representation);
        std::string path
            = base::FileUtils::joinPath(tmp, replacingExtension(representation->filename(), "jpeg"));
        if (jpeg.empty() || !base::FileUtils::writeAtomically(path, jpeg))
            return std::nullopt;
        return path;
    }

    // Copied in pieces, so that a long video never sits in memory whole; the copy replaces any
    // file of its name only once it is complete.
    std::string path = base::FileUtils::joinPath(tmp, representation->filename());
    // The partial file sits in the same directory as the final one, so the rename below stays
    // within one file system. Any leftover from an interrupted copy is removed first.
    std::string partial = base::FileUtils::joinPath(tmp, "." + representation->filename() + ".part");
    base::FileUtils::removeRecursively(partial);
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return std::nullopt;
    uint64_t size = representation->size();
    // Rounds up so that a short tail gets its own piece: 600000 bytes make 3 chunks, the last
    // starting at 524288 and asking for 75712 bytes.
    uint64_t chunks = (size + assetChunkSize - 1) / assetChunkSize;
    bool complete = true;
    for (uint64_t chunk = 0; chunk < chunks && complete; ++chunk) {
        uint64_t offset = chunk * assetChunkSize;
        auto bytes = representation->bytes(
            offset, static_cast<size_t>(std::min<uint64_t>(assetChunkSize, size - offset)));
        complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    // fclose comes first in the condition so that the file is closed even after a failed write.
    // Its result counts because buffered bytes may reach the disk, and fail, only here.
    complete = std::fclose(file) == 0 && complete;
    // The rename replaces an earlier copy of that name in one step; on failure the partial file is
    // removed and the earlier copy stays.
    if (!complete || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return std::nullopt;
    }
    return path;
}

// Unlike localPathForAssetLibraryPath, this holds the whole asset in memory, so prefer the path
// for long videos. HEIC comes back as JPEG bytes, and a failed conversion answers nothing instead
// of empty data.
std::optional<std::vector<uint8_t>> XQAppUtilsDevice::dataForAssetLibraryPath(std::string_view address)
{
    auto representation = assetRepresentationForPath(address);
    if (!representation || representation->size() < 1)
        return std::nullopt;
    if (hasUpperCaseExtension(representation->filename(), "HEIC")) {
        auto jpeg = heicAsJPEG(*representation);
        if (jpeg.empty())
            return std::nullopt;
        return jpeg;
    }
    return representation->bytes(0, static_cast<size_t>(representation->size()));
}
