/*
 * Helpers for tests that compare results with command-line tools: one runs a shell command and
 * captures what it prints, the others move whole files in and out of strings and render bytes as
 * hexadecimal. No state is kept between calls. A file that cannot be opened reads as an empty
 * string.
 */
#include "tests/modules/data/signature/SignatureTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace sigtest {

std::optional<std::string> run(const std::string& command)
{
    // The parentheses make the redirection cover a whole chain joined with &&, not only its last
    // command.
    FILE* pipe = ::popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hexOfFile(const std::string& path)
{
    return hexOf(readFile(path));
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace sigtest
