// "aesFile" of a 64 MiB file, side by side in one run:
//   - ModuleAesFile: the signature module's "aesFile:" as a page calls it, enciphering on the
//     background queue and answering on the main thread (the wait is on the main loop);
//   - OpensslEnc: `openssl enc -aes-256-cbc -K KEY -iv IV -in FILE -out FILE` as a child process,
//     with the key the module derives, so both produce the same bytes.
// Both read the source and write the target on the same disk. Target: openssl median time /
// module median time >= 0.9 (the module's time includes its 10000-round key derivation).

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "bench/BenchFolder.h"
#include "bench/ModuleAnswerPage.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQSignature.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t fileSize = 64u * 1024 * 1024;
constexpr double limitSeconds = 300;
constexpr const char* password = "bench password";
constexpr const char* ivText = "0123456789abcdef";

// The sandbox of this run, with the 64 MiB source under "box://".
const std::string& sourceFile()
{
    static std::string source = [] {
        std::string root = bench::temporaryFolder("aesfile");
        if (root.empty())
            root = "/tmp";
        base::Sandbox::setRoot(root + "/sandbox");
        std::string path = *XQPathResolver::getPathWithXQSchemeURL("box://source.bin");
        std::vector<uint8_t> bytes(fileSize);
        uint32_t state = 12345;
        for (auto& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(state >> 16);
        }
        base::FileUtils::createDirectory(path.substr(0, path.rfind('/')));
        base::FileUtils::writeAtomically(path, bytes);
        return path;
    }();
    return source;
}

std::string hex(const uint8_t* bytes, size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t k = 0; k < count; ++k) {
        text.push_back(digits[bytes[k] >> 4]);
        text.push_back(digits[bytes[k] & 15]);
    }
    return text;
}

void ModuleAesFile(benchmark::State& state)
{
    sourceFile();
    auto page = std::make_shared<ModuleAnswerPage>();
    auto module = std::dynamic_pointer_cast<XQSignature>(XQRuntime::createInstance("XQSignature"));
    if (!module || !module->initWithXQWebView(page)) {
        state.SkipWithError("no signature module");
        return;
    }
    for (auto _ : state) {
        page->last.reset();
        module->xq_invokeNoReturnMethod("aesFile:",
            XQValue(base::Value { { "path", "box://source.bin" }, { "savePath", "box://module.bin" },
                { "key", password }, { "iv", ivText }, { "cbId", 1 } }));
        if (!base::RunLoop::main().runUntil([&] { return page->last.has_value(); }, limitSeconds)
            || !page->succeeded()) {
            state.SkipWithError("aesFile failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

void OpensslEnc(benchmark::State& state)
{
    std::string source = sourceFile();
    std::string target = source.substr(0, source.rfind('/')) + "/openssl.bin";
    auto key = signature::AESKeyForPassword(password);
    std::string keyHex = hex(key->data(), key->size());
    std::string ivHex = hex(reinterpret_cast<const uint8_t*>(ivText), 16);
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            execlp("openssl", "openssl", "enc", "-aes-256-cbc", "-K", keyHex.c_str(), "-iv", ivHex.c_str(),
                "-in", source.c_str(), "-out", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            state.SkipWithError("openssl enc failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

} // namespace

BENCHMARK(ModuleAesFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpensslEnc)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
