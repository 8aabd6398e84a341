// xqencipher: enciphers the page-side framework scripts for the engine bundle, the way the engine
// reads them back (XQEngineResource::frameworkScriptAtPath): RC4 under this build's framework key.

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQPrivacy.h"

#include <cstdio>
#include <fstream>
#include <iterator>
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

std::optional<std::vector<uint8_t>> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Written next to the output and renamed over it, so that a failed run leaves no half file.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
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
    auto script = readFile(argv[1]);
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
    if (!writeFile(argv[2], *enciphered)) {
        std::fprintf(stderr, "xqencipher: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
