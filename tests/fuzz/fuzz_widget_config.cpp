// Reads arbitrary bytes as a widget's config.xml (and as a res/key.xml document) the way the engine
// reads a widget: nothing may crash, and what the widget answers must stay consistent.
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <span>
#include <string>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::useTemporarySandbox();
    static const std::string folder = [] {
        // Font files named by the document are read, but never reach the real font set.
        XQWidget::registerFont().install(
            [](const std::vector<uint8_t>&, const std::optional<std::string>&) { return true; });
        std::string path = fuzz::temporaryRoot() + "/widget";
        check(base::FileUtils::createDirectory(path));
        return path;
    }();
    const std::string configPath = folder + "/config.xml";
    check(base::FileUtils::writeAtomically(configPath, std::span<const uint8_t>(data, size)));

    (void)XQWidget::parseKeyXmlData(std::span<const uint8_t>(data, size));

    auto widget = XQWidget::initWithConfigPath(configPath, false, false);
    if (!widget)
        return 0;
    check(widget->folderPath() == folder);
    check(widget->configInfo().is_object());
    check(widget->preference().is_object());
    check(widget->feature().is_array());
    check(!widget->whitelistHosts().empty());
    for (const auto& feature : widget->feature()) {
        check(feature.is_object() && feature.size() == 1);
        auto parameters = widget->getFeatureByName(base::Value(feature.begin().key()));
        check(parameters && parameters->is_object());
    }
    (void)widget->src();
    (void)widget->checkSslTrusted();
    (void)widget->isIDETestPackage();
    for (const char* url :
        { "https://example.com/a", "http://a.example.com/", "file:///x/index.html", "x" }) {
        (void)widget->URLIsAllowed(url);
        (void)widget->universalLinksAllowed(url);
    }
    for (const char* scheme : { "tel", "https", "itms-apps", "" })
        (void)widget->URLSchemeIsAllowed(scheme);
    check(widget->isFileInside(widget->filePathInWidget("index.html")));
    (void)widget->securityValueForKey("key");
    return 0;
}
