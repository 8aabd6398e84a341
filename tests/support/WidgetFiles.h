#pragma once

// The files of a widget a test writes to disk.

#include <string>
#include <utility>
#include <vector>

namespace xqtest {

// Pairs of a name and a text: preference names and values, or file paths and contents.
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// The config.xml of a widget of the id and name (no name element when empty) whose start page is
// "index.html", with the further elements (access, preference, feature ...) as they stand.
std::string widgetConfigXML(const std::string& id, const std::string& name, const std::string& elements);
// The preference elements of the name and value pairs, one a line.
std::string preferenceElements(const NamedTexts& preferences);

// Writes every file (its path in the folder, its text), making the folders it needs; false when
// one could not be written.
bool writeFiles(const std::string& folder, const NamedTexts& files);

} // namespace xqtest
