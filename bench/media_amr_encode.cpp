// WAVE to AMR-NB of a 60 s recording (8 kHz, 16-bit mono, a tone with some noise), side by side:
//   - EngineConvert: XQAMR::convertWav, the conversion the recorder runs when a recording stops;
//   - BareOpencore: the same file read, encoded at 12.2 kbit/s and written with opencore-amr
//     called directly (fread of 320 bytes, Encoder_Interface_Encode, fwrite).
// Both read the same file, warm in the page cache. Target: bare median time / engine median time
// >= 0.9. On a busy machine run with --benchmark_enable_random_interleaving=true, so that a slow
// stretch does not fall on one side only.

#include "XQEngine/operations/XQAMR.h"
#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int sampleRate = 8000;
constexpr int seconds = 60;

void put32(FILE* file, uint32_t value)
{
    uint8_t bytes[4] = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
    std::fwrite(bytes, 1, 4, file);
}

void put16(FILE* file, uint16_t value)
{
    uint8_t bytes[2] = { uint8_t(value), uint8_t(value >> 8) };
    std::fwrite(bytes, 1, 2, file);
}

const std::string& folder()
{
    static std::string path = [] {
        std::string made = bench::temporaryFolder("amr");
        return made.empty() ? std::string("/tmp") : made;
    }();
    return path;
}

const std::string& sourceWave()
{
    static std::string path = [] {
        std::string file = folder() + "/recording.wav";
        FILE* out = std::fopen(file.c_str(), "wb");
        uint32_t samples = sampleRate * seconds;
        std::fwrite("RIFF", 1, 4, out);
        put32(out, 36 + samples * 2);
        std::fwrite("WAVEfmt ", 1, 8, out);
        put32(out, 16);
        put16(out, 1);
        put16(out, 1);
        put32(out, sampleRate);
        put32(out, sampleRate * 2);
        put16(out, 2);
        put16(out, 16);
        std::fwrite("data", 1, 4, out);
        put32(out, samples * 2);
        uint32_t noise = 12345;
        for (uint32_t i = 0; i < samples; ++i) {
            noise = noise * 1103515245 + 12345;
            double value = 6000 * std::sin(2 * M_PI * 440 * i / sampleRate) + int((noise >> 16) % 800) - 400;
            put16(out, uint16_t(int16_t(value)));
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

void EngineConvert(benchmark::State& state)
{
    const std::string& wave = sourceWave();
    std::string amr = folder() + "/engine.amr";
    for (auto _ : state) {
        bool converted = XQAMR::convertWav(wave, amr);
        benchmark::DoNotOptimize(converted);
        if (!converted)
            state.SkipWithError("conversion failed");
    }
    state.counters["audio_seconds"] = seconds;
}

void BareOpencore(benchmark::State& state)
{
    const std::string& wave = sourceWave();
    std::string amr = folder() + "/bare.amr";
    for (auto _ : state) {
        FILE* in = std::fopen(wave.c_str(), "rb");
        FILE* out = std::fopen(amr.c_str(), "wb");
        std::fseek(in, 44, SEEK_SET);
        std::fwrite("#!AMR\n", 1, 6, out);
        void* encoder = Encoder_Interface_init(0);
        short samples[160];
        unsigned char frame[64];
        int frames = 0;
        while (std::fread(samples, 2, 160, in) == 160) {
            int bytes = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
            std::fwrite(frame, 1, size_t(bytes), out);
            ++frames;
        }
        Encoder_Interface_exit(encoder);
        std::fclose(out);
        std::fclose(in);
        benchmark::DoNotOptimize(frames);
    }
    state.counters["audio_seconds"] = seconds;
}

BENCHMARK(EngineConvert)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BareOpencore)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
