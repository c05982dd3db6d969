// SPDX-License-Identifier: GPL-3.0-or-later
// How much faster than real time measure analyses a sound file on one core: the whole command,
// from opening the file to the summary, for a 44.1 kHz mono WAV (read as it is) and for 48 kHz
// stereo files (channels averaged, rate converted). The counter x_real_time is seconds of audio
// per second of processor time; ten minutes in 1.2 s is 500. The vertical scale of the dB views
// costs nothing (the _vscale100 figure against the plain one), and BM_FourFilesInOneCall times
// four files in one call against four calls one after another, by the clock, alternating: its
// counter one_call_vs_four is the ratio of the two.
#include "cli/Commands.h"
#include "cli/FileJobs.h"
#include "tests/cli/SoundFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <time.h>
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

int Run(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"quorvane", "measure", "--json"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = cli::Run(int(argv.size()), argv.data(), out, err);
    benchmark::DoNotOptimize(out.str());
    return status;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
    if (args.back().empty()) {
        state.SkipWithError("could not write the test file");
        return;
    }
    for (auto _ : state) {
        if (Run(args) != cli::ExitOk) {
            state.SkipWithError("measure failed");
            break;
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(double(Seconds) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the whole process, every thread's.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The iteration's time is the one call's; each iteration first makes the four calls. Beside
// the ratio, cores_used is the one call's processor time over its time by the clock: near the
// number of jobs where the cores are free, near 1 on a machine busy with other work, where the
// ratio says little.
void FourFiles(benchmark::State& state, const std::vector<std::string>& files) {
    double oneCall = 0, fourCalls = 0, oneCallProcessor = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& file : files)
            Run({file});
        fourCalls += SecondsSince(start);
        const double processor = ProcessSeconds();
        start = std::chrono::steady_clock::now();
        if (Run(files) != cli::ExitOk) {
            state.SkipWithError("measure failed");
            break;
        }
        const double took = SecondsSince(start);
        oneCallProcessor += ProcessSeconds() - processor;
        oneCall += took;
        state.SetIterationTime(took);
    }
    state.counters["one_call_vs_four"] = fourCalls > 0 ? oneCall / fourCalls : 0.0;
    state.counters["cores_used"] = oneCall > 0 ? oneCallProcessor / oneCall : 0.0;
    state.counters["jobs"] = cli::DefaultWorkers();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string mono = MakeFile("mono.wav", 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string stereo = MakeFile("stereo.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string flac = MakeFile("stereo.flac", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const struct {
        const char* name;
        std::vector<std::string> args;
    } runs[] = {
        {"BM_MeasureFile/44100Hz_mono_wav", {mono}},
        {"BM_MeasureFile/44100Hz_mono_wav_vscale100", {"--vscale", "100", mono}},
        {"BM_MeasureFile/48000Hz_stereo_wav", {stereo}},
        {"BM_MeasureFile/48000Hz_stereo_flac", {flac}},
    };
    for (const auto& run : runs)
        benchmark::RegisterBenchmark(run.name, [&run](benchmark::State& s) {
            Measure(s, run.args);
        })->Unit(benchmark::kMillisecond);
    const std::vector<std::string> four = {mono, stereo, flac, mono};
    benchmark::RegisterBenchmark("BM_FourFilesInOneCall",
                                 [&four](benchmark::State& s) { FourFiles(s, four); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : {mono, stereo, flac})
        unlink(path.c_str());
    return 0;
}
