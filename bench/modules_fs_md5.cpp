// "getMD5" of a 256 MiB file, side by side in one run:
//   - ModuleGetMD5: the file-system module's "getMD5:" as the bridge performs a page's call,
//     streaming the file through its digest and answering the page;
//   - Md5sum: `md5sum FILE` as a child process.
// Both read the same file, warm in the page cache after the first run. Target: md5sum median
// time / module median time >= 0.9. The module's peak-memory growth over the run is reported
// as the counter "rss_growth_MiB" (streaming keeps it near 0).

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "bench/BenchFolder.h"
#include "bench/ModuleAnswerPage.h"
#include "modules/data/fs/XQFileSystem.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t fileSize = 256u * 1024 * 1024;

// A page that keeps the last answer.

// The 256 MiB source under "box://" of this run's sandbox, written in 1 MiB blocks.
const std::string& sourceFile()
{
    static std::string source = [] {
        std::string root = bench::temporaryFolder("md5");
        if (root.empty())
            root = "/tmp";
        base::Sandbox::setRoot(root + "/sandbox");
        std::string path = *XQPathResolver::getPathWithXQSchemeURL("box://source.bin");
        base::FileUtils::createDirectory(path.substr(0, path.rfind('/')));
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<uint8_t> block(1024 * 1024);
        uint32_t state = 12345;
        for (size_t written = 0; fd >= 0 && written < fileSize; written += block.size()) {
            for (auto& byte : block) {
                state = state * 1103515245u + 12345u;
                byte = static_cast<uint8_t>(state >> 16);
            }
            base::FileUtils::writeAll(fd, block.data(), block.size());
        }
        if (fd >= 0)
            ::close(fd);
        return path;
    }();
    return source;
}

long peakKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void ModuleGetMD5(benchmark::State& state)
{
    sourceFile();
    auto page = std::make_shared<ModuleAnswerPage>();
    auto module = std::dynamic_pointer_cast<XQFileSystem>(XQRuntime::createInstance("XQFileSystem"));
    if (!module || !module->initWithXQWebView(page)) {
        state.SkipWithError("no file-system module");
        return;
    }
    long before = peakKiB();
    for (auto _ : state) {
        page->last.reset();
        module->xq_invokeNoReturnMethod(
            "getMD5:", XQValue(base::Value { { "path", "box://source.bin" }, { "cbId", 1 } }));
        // The digest runs off the main thread; its answer comes back through the main loop.
        base::RunLoop::main().runUntil([&] { return page->last.has_value(); }, 60);
        if (!page->succeeded()) {
            state.SkipWithError("getMD5 failed");
            break;
        }
    }
    state.counters["rss_growth_MiB"] = static_cast<double>(peakKiB() - before) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

void Md5sum(benchmark::State& state)
{
    std::string source = sourceFile();
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("md5sum", "md5sum", source.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            state.SkipWithError("md5sum failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
}

} // namespace

BENCHMARK(ModuleGetMD5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
