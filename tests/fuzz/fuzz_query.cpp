// Parses arbitrary text as the query of an address (queryParameters), alone, inside a URL, and as
// the query of a widget's config.xml address: nothing may crash, every entry is a text, and a
// pair built with encodeURIComponent comes back as it was.
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;

namespace {

void checkParameters(const base::Value& parameters, std::string_view query)
{
    check(parameters.is_object());
    size_t pairs = 0;
    for (size_t start = 0; start <= query.size(); ++pairs) {
        size_t end = query.find('&', start);
        start = end == std::string_view::npos ? query.size() + 1 : end + 1;
    }
    check(parameters.size() <= pairs);
    for (const auto& [name, value] : parameters.items()) {
        (void)name;
        check(value.is_string());
    }
}

const std::string& widgetConfigPath()
{
    static const std::string path = [] {
        std::string folder = fuzz::temporaryRoot() + "/query-widget";
        check(base::FileUtils::createDirectory(folder));
        std::string config = folder + "/config.xml";
        check(base::FileUtils::writeAtomically(
            config, R"(<widget id="Q1"><content src="index.html"/></widget>)"));
        return config;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::useTemporarySandbox();
    std::string_view text = fuzz::textOf(data, size);
    checkParameters(queryParameters(text), text);

    // Within a URL the query runs from "?" to "#".
    if (text.find('#') == std::string_view::npos) {
        if (auto url = XQURLReference::parse("http://example.com/p?" + std::string(text) + "#f")) {
            check(url->query() == text);
            check(url->fragment() == std::string("f"));
        }
    }

    // An encoded pair after whatever the text holds: the later name wins.
    std::string_view name = text.substr(0, text.size() / 2);
    std::string_view value = text.substr(text.size() / 2);
    if (isValidUTF8(name) && isValidUTF8(value)) {
        std::string query
            = std::string(text) + "&" + encodeURIComponent(name) + "=" + encodeURIComponent(value);
        base::Value parameters = queryParameters(query);
        checkParameters(parameters, query);
        auto found = parameters.find(std::string(name));
        check(found != parameters.end() && *found == std::string(value));
    }

    // The address of a widget's config.xml with the text as its query.
    if (auto widget = XQWidget::initWithConfigPath(
            "file://" + widgetConfigPath() + "?" + std::string(text), false, false)) {
        check(widget->widgetId() == "Q1");
        if (const auto& query = widget->queryObject())
            check(query->is_object());
    }
    return 0;
}
