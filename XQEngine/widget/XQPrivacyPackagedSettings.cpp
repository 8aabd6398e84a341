// XQPrivacy's reading of the application's packaged settings, apart from its getters so that the
// build tool that enciphers the framework scripts keeps needing no more than those.

#include "XQEngine/widget/XQPrivacy.h"

#include "XQBuildSettings.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Value.h"

namespace {

// A service base: a text without blanks or control characters.
bool isServiceBaseText(const base::Value& value)
{
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    // Bytes are read as unsigned: with a signed char, the bytes of non-ASCII UTF-8 characters
    // would be negative, compare below the blank and be refused.
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f)
            return false;
    }
    return !text.empty();
}

} // namespace

base::Status XQPrivacy::loadPackagedSettings(const std::optional<std::string>& path)
{
    // The reset comes first, so each failing return below leaves the compiled values in force.
    setPackagedSettings({});
    std::string file = path.value_or(
        base::FileUtils::joinPath(base::Bundle::main().bundlePath(), packagedSettingsFileName));
    // A missing file is accepted only for the bundle's default; a path given by the caller goes on
    // to readText(), whose error is returned.
    if (!path && (base::Bundle::main().bundlePath().empty() || !base::FileUtils::isFile(file)))
        return {};
    auto text = base::FileUtils::readText(file);
    if (!text)
        return base::fail(text.error());
    base::Value value = base::parseJSON(*text);
    if (value.is_discarded() || !value.is_object())
        return base::fail(file + " holds no JSON object");
    // Entries are gathered in a local set and stored only after the whole file has passed, so a
    // bad key late in the file leaves none of the earlier ones in effect.
    PackagedSettings settings;
    for (const auto& [key, entry] : value.items()) {
        // Stays null for the two switches. A fixed base is chosen by the digit at index 14, after
        // the 14 letters of the name: "serviceBaseUrl5" goes to entry 2.
        std::optional<std::string>* base = nullptr;
        if (key == "reportBaseUrl")
            base = &settings.reportBaseUrl;
        else if (key == "statisticsBaseUrl")
            base = &settings.statisticsBaseUrl;
        else if (key.size() == 15 && key.starts_with("serviceBaseUrl") && key[14] >= '3' && key[14] <= '7')
            base = &settings.fixedBaseUrls[static_cast<size_t>(key[14] - '3')];
        if (base) {
            if (!isServiceBaseText(entry))
                return base::fail(file + ": \"" + key + "\" is not an address (a text without blanks)");
            *base = entry.get<std::string>();
            continue;
        }
        if (key != "enterprisePolicyService" && key != "developerPreview")
            return base::fail(file + ": \"" + key
                + "\" is not a packaged setting (keys and passwords are build settings only)");
        if (!entry.is_boolean())
            return base::fail(file + ": \"" + key + "\" is true or false");
        if (key == "developerPreview")
            settings.developerPreview = entry.get<bool>();
        else
            settings.enterprisePolicyService = entry.get<bool>();
    }
    // Checked after the loop, when the switch has its final value wherever it stands in the file.
    if (settings.enterprisePolicyService && XQBuildSettings::msmCommandKey.empty())
        return base::fail(file
            + ": \"enterprisePolicyService\" needs the build's command key (XQ_MSM_COMMAND_KEY), and this "
              "build "
              "gives none");
    setPackagedSettings(std::move(settings));
    return {};
}
