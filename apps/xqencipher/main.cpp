// xqencipher: enciphers the page-side framework scripts for the engine bundle, the way the engine
// reads them back (XQEngineResource::frameworkScriptAtPath): RC4 under this build's framework key.

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void printUsage(std::FILE* out)
{
    std::fputs("usage: xqencipher SCRIPT OUTPUT\n"
               "Writes SCRIPT (UTF-8 text) enciphered under this build's framework key to OUTPUT.\n",
        out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (argc != 3) {
        printUsage(stderr);
        return 2;
    }
    auto script = base::FileUtils::readBytes(argv[1]);
    if (!script || script->empty()) {
        std::fprintf(stderr, "xqencipher: cannot read %s, or it is empty\n", argv[1]);
        return 1;
    }
    const std::string key = XQPrivacy::getFrameworkKey();
    auto enciphered = XQRC4::dataWithRC4(std::move(script), key);
    // The engine accepts only scripts that decipher to UTF-8 text: check the round trip here.
    if (!enciphered || !XQRC4::RC4(enciphered, key)) {
        std::fprintf(stderr, "xqencipher: %s is not UTF-8 text\n", argv[1]);
        return 1;
    }
    if (!base::FileUtils::writeAtomically(argv[2], *enciphered)) {
        std::fprintf(stderr, "xqencipher: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
