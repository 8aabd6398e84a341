/*
 * Builds config.xml text by plain concatenation, without escaping, so callers pass values already
 * fit for XML, and writes sets of files under a folder.
 */
#include "tests/support/WidgetFiles.h"

#include "platform/base/FileUtils.h"

#include <filesystem>

namespace xqtest {

std::string widgetConfigXML(const std::string& id, const std::string& name, const std::string& elements)
{
    std::string xml
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + id + "\" version=\"1.0\">\n";
    if (!name.empty())
        xml += "<name>" + name + "</name>\n";
    return xml + "<content src=\"index.html\"/>\n" + elements + "</widget>\n";
}

std::string preferenceElements(const NamedTexts& preferences)
{
    std::string elements;
    for (const auto& [name, value] : preferences)
        elements += "<preference name=\"" + name + "\" value=\"" + value + "\"/>\n";
    return elements;
}

bool writeFiles(const std::string& folder, const NamedTexts& files)
{
    bool written = true;
    for (const auto& [relative, content] : files) {
        std::string path = base::FileUtils::joinPath(folder, relative);
        std::error_code error;
        // The error is not looked at here; a folder that could not be made shows up as a failed
        // write.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        // The write stands left of &&, so it still runs for the files after a failed one, while
        // the result stays false.
        written = base::FileUtils::writeAtomically(path, std::string_view(content)) && written;
    }
    return written;
}

} // namespace xqtest
