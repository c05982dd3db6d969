// SPDX-License-Identifier: GPL-3.0-or-later
// How much faster than real time measure analyses a sound file on one core: the whole command,
// from opening the file to the summary, for a 44.1 kHz mono WAV (read as it is) and for 48 kHz
// stereo files (channels averaged, rate converted). The counter x_real_time is seconds of audio
// per second of time; ten minutes in 1.2 s is 500.
#include "cli/Cli.h"
#include "tests/cli/SoundFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Seconds = 60;

// A minute of a tone over noise, so that every bin has something to do.
std::string MakeFile(const char* name, int rate, int channels, int format) {
    const std::string path =
        std::string("/tmp/quorvane-bench-") + std::to_string(getpid()) + "-" + name;
    unsigned noise = 12345;
    const auto sample = [&noise, rate](std::int64_t i, int channel) {
        if (channel == 0)
            noise = noise * 1103515245u + 12345u;
        return 0.3 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / rate) +
               0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
    };
    return clitest::WriteSound(path, rate, channels, std::int64_t(Seconds) * rate, format, sample)
               ? path
               : std::string();
}

void Measure(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("could not write the test file");
        return;
    }
    const char* argv[] = {"quorvane", "measure", "--input", path.c_str(), "--json"};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (cli::Run(5, argv, out, err) != cli::ExitOk) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str());
    }
    state.counters["x_real_time"] = benchmark::Counter(double(Seconds) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string mono = MakeFile("mono.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string stereo = MakeFile("stereo.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string flac = MakeFile("stereo.flac", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    benchmark::RegisterBenchmark("BM_MeasureFile/44100Hz_mono_wav", [&](benchmark::State& s) {
        Measure(s, mono);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureFile/48000Hz_stereo_wav", [&](benchmark::State& s) {
        Measure(s, stereo);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureFile/48000Hz_stereo_flac", [&](benchmark::State& s) {
        Measure(s, flac);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : {mono, stereo, flac})
        unlink(path.c_str());
    return 0;
}
