// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram command as a user runs it, a process from start to end, against what it
// replaces: the default picture of a ten-minute 44.1 kHz stereo WAV against sox's default
// spectrogram of the same file (`sox FILE -n spectrogram -o x.png`), the two run in turn, and
// four one-minute files in one call against four calls one after another, in turn likewise.
//
// Each figure is the median over the iterations. vs_sox and vs_sox_cpu are ours over sox's, by
// the clock and in processor time; one_call_vs_four and cpu_one_call_vs_four the one call over
// the four; cores_used the one call's processor time over its time by the clock (near the
// number of cores where they are free, near 1 on a machine busy with other work, where the
// clock's ratios say little); load the load average of the last minute as the run began. Skips,
// saying so, where sox is not installed.
#include "tests/cli/SoundFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Took {
    bool ok = false;
    double wall = 0; // seconds by the clock
    double cpu = 0;  // seconds of processor time, user and system, every thread's
};

// Runs a program found on PATH, its output thrown away, and waits for it.
Took Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Took took;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return took;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return took;
    took.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    took.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    took.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return took;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

class Folder {
public:
    Folder() {
        char name[] = "/tmp/quorvane-bench-spectrogram-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Music enough for every bin to have work: a tone gliding from 100 Hz to 8 kHz over noise,
// the noise different on each channel.
std::string MakeFile(const Folder& folder, const std::string& name, int rate, int channels,
                     int seconds, int format) {
    const std::string path = folder.Path(name);
    unsigned noise = 12345;
    double phase = 0;
    const double frames = double(seconds) * rate;
    const auto sample = [&](std::int64_t i, int channel) {
        if (channel == 0)
            phase += 2 * std::numbers::pi * (100.0 * std::pow(80.0, double(i) / frames)) / rate;
        noise = noise * 1103515245u + 12345u;
        return 0.25 * std::sin(phase) + 0.05 * (double(noise >> 8) / double(1u << 24) - 0.5);
    };
    return clitest::WriteSound(path, rate, channels, std::int64_t(frames), format, sample)
               ? path
               : std::string();
}

// Ours and another command in turn, ours first in every other iteration.
struct Pair {
    std::vector<double> wall[2], cpu[2];
};

bool RunInTurn(benchmark::State& state, const std::vector<std::vector<std::string>> (&commands)[2],
               Pair& pair) {
    const bool oursFirst = state.iterations() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
        const int k = oursFirst ? turn : 1 - turn;
        double wall = 0, cpu = 0;
        for (const std::vector<std::string>& command : commands[k]) {
            const Took took = Run(command);
            if (!took.ok) {
                state.SkipWithError((command[0] + " " + command[1] + " failed").c_str());
                return false;
            }
            wall += took.wall;
            cpu += took.cpu;
        }
        pair.wall[k].push_back(wall);
        pair.cpu[k].push_back(cpu);
        if (k == 0)
            state.SetIterationTime(wall);
    }
    return true;
}

void TenMinutesAgainstSox(benchmark::State& state, const std::string& file, const Folder& folder) {
    if (file.empty()) {
        state.SkipWithError("could not write the ten-minute file");
        return;
    }
    if (!Run({"sox", "--version"}).ok) {
        state.SkipWithError("sox is not installed: nothing to compare with");
        return;
    }
    const std::vector<std::vector<std::string>> commands[2] = {
        {{QUORVANE_PROGRAM, "spectrogram", file, "-o", folder.Path("ours.png")}},
        {{"sox", file, "-n", "spectrogram", "-o", folder.Path("sox.png")}}};
    state.counters["load"] = LoadAverage();
    Pair pair;
    for (auto _ : state)
        if (!RunInTurn(state, commands, pair))
            return;
    state.counters["vs_sox"] = Median(pair.wall[0]) / Median(pair.wall[1]);
    state.counters["vs_sox_cpu"] = Median(pair.cpu[0]) / Median(pair.cpu[1]);
    state.counters["sox_s"] = Median(pair.wall[1]);
}

void FourFilesInOneCall(benchmark::State& state, const std::vector<std::string>& files,
                        const Folder& folder) {
    for (const std::string& file : files)
        if (file.empty()) {
            state.SkipWithError("could not write the one-minute files");
            return;
        }
    std::vector<std::vector<std::string>> commands[2];
    commands[0].push_back({QUORVANE_PROGRAM, "spectrogram", "--output-dir", folder.path});
    commands[0][0].insert(commands[0][0].end(), files.begin(), files.end());
    for (const std::string& file : files)
        commands[1].push_back(
            {QUORVANE_PROGRAM, "spectrogram", "-o", folder.Path("alone.png"), file});
    state.counters["load"] = LoadAverage();
    Pair pair;
    for (auto _ : state)
        if (!RunInTurn(state, commands, pair))
            return;
    state.counters["one_call_vs_four"] = Median(pair.wall[0]) / Median(pair.wall[1]);
    state.counters["cpu_one_call_vs_four"] = Median(pair.cpu[0]) / Median(pair.cpu[1]);
    state.counters["cores_used"] = Median(pair.cpu[0]) / Median(pair.wall[0]);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Folder folder;
    const std::string tenMinutes =
        MakeFile(folder, "ten-minutes.wav", 44100, 2, 600, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<std::string> minutes = {
        MakeFile(folder, "a.wav", 44100, 2, 60, SF_FORMAT_WAV | SF_FORMAT_PCM_16),
        MakeFile(folder, "b.wav", 48000, 2, 60, SF_FORMAT_WAV | SF_FORMAT_PCM_16),
        MakeFile(folder, "c.flac", 44100, 2, 60, SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
        MakeFile(folder, "d.wav", 44100, 1, 60, SF_FORMAT_WAV | SF_FORMAT_PCM_16)};
    benchmark::RegisterBenchmark(
        "BM_TenMinutesAgainstSox",
        [&](benchmark::State& s) { TenMinutesAgainstSox(s, tenMinutes, folder); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
    benchmark::RegisterBenchmark(
        "BM_FourFilesInOneCall",
        [&](benchmark::State& s) { FourFilesInOneCall(s, minutes, folder); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(7);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
