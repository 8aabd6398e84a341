// xqpack: makes the enciphered form of a widget for a security build.

#include "apps/xqpack/XQWidgetPacker.h"

#include <cstdio>
#include <string_view>

namespace {

void printUsage(std::FILE* out)
{
    std::fputs("usage: xqpack WIDGET_FOLDER OUTPUT_FOLDER\n"
               "Copies the widget folder to OUTPUT_FOLDER (which must not exist) with config.xml,\n"
               "res/key.xml and the page files (*.html, *.css, *.js) enciphered under this build's\n"
               "widget file key; every other file is copied as it is.\n",
        out);
}

} // namespace

// The exit status is 0 after packing or a request for help, 1 when packWidget reports a failure,
// and 2 when the argument count is wrong. Help is recognised only as the sole argument.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (argc != 3) {
        // Nobody asked for the text here, so it goes to standard error and leaves standard output
        // empty.
        printUsage(stderr);
        return 2;
    }
    auto result = XQWidgetPacker::packWidget(argv[1], argv[2]);
    if (!result.ok) {
        std::fprintf(stderr, "xqpack: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("xqpack: %zu files enciphered, %zu copied into %s\n", result.encipheredFiles,
        result.copiedFiles, argv[2]);
    return 0;
}
