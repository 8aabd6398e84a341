#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Makes the enciphered form of a main widget that a security build reads: a copy of the widget
// folder in which the files the engine deciphers are run through the widget file cipher under
// the build's widget file key (XQWidget::widgetFileKey), and every other file is copied as it
// is. Enciphered are:
//   - the widget's own config.xml and res/key.xml (sub-widgets under wgt/ keep theirs plain:
//     the engine reads a sub-widget's configuration and key file as stored);
//   - every page file, named "*.html", "*.css" or "*.js" (exact suffixes, the ones the engine's
//     URL protocol deciphers), except the page engine's framework script named by the
//     preference "ovzjs-ios", which the engine reads as plain text.
// Images, fonts, JSON start pages and all other files stay plain.
class XQWidgetPacker {
public:
    struct Result {
        bool ok = false;
        std::string error; // what went wrong, when not ok
        size_t encipheredFiles = 0;
        size_t copiedFiles = 0;
    };

    // Copies the widget folder `source` (holding config.xml) to `destination`, which must not
    // exist yet and must not lie inside `source`. Symbolic links are refused rather than
    // followed. On failure the partial destination is removed.
    static Result packWidget(const std::string& source, const std::string& destination);

    // Whether the file at `relativePath` (with "/" separators, relative to the widget folder)
    // is stored enciphered; `frameworkScript` is the relative path named by "ovzjs-ios", if any.
    static bool isEncipheredFile(
        std::string_view relativePath, const std::optional<std::string>& frameworkScript);

    // The relative path inside the widget of the preference "ovzjs-ios" of the plain config.xml at
    // `configPath`; nothing when it names none or a file outside the widget.
    static std::optional<std::string> frameworkScriptPath(const std::string& configPath);
};
