// SPDX-License-Identifier: GPL-3.0-or-later
// Every command and option of the benchmark scripts that the README lists, run once, briefly
// (QUORVANE_BENCH_QUICK: one run of two seconds), on this build's binaries (QUORVANE_BENCH_BIN),
// each against its own sound server and Xvfb: each must end well and print its figures, in
// ranges that only a working measurement gives. The scripts install what they need (valgrind,
// perf, jaaa) through scripts/setup; where that cannot be done here, or perf may not record, the
// case is skipped and says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

struct Output {
    int status;
    std::string text;
};

Output RunScript(const std::string& command) {
    const std::string line = std::string("cd '") + QUORVANE_SOURCE_DIR +
                             "' && QUORVANE_BENCH_QUICK=1 QUORVANE_BENCH_BIN='" +
                             QUORVANE_BINARY_DIR + "/bin' " + command + " </dev/null 2>&1";
    Output out{-1, {}};
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// A figure the output must print: each number that `pattern` captures lies within [low, high],
// and the pattern is found `times` times (at least once where it is AtLeastOnce).
constexpr int AtLeastOnce = -1;
struct Figure {
    const char* pattern;
    double low;
    double high;
    int times = 1;
};

struct Case {
    const char* name;
    const char* command;
    std::vector<Figure> figures;
    // Text the output must hold as it is.
    std::vector<const char*> texts = {};
};

constexpr double Any = 1e12;
// A block is 2048 samples at 44.1 kHz: 21.5 blocks a second.
const Figure BlocksPerSecond{R"(blocks drawn: +([0-9.]+) per second)", 15, 25};
const Figure MsPerBlock{R"(per block: +([0-9.]+) ms of CPU \(quorvane)", 0.001, 50};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.command;
}

class BenchScripts : public ::testing::TestWithParam<Case> {};

TEST_P(BenchScripts, EndsWellAndPrintsItsFigures) {
    const Case& c = GetParam();
    const Output out = RunScript(c.command);
    for (const char* reason : {"scripts/setup: these Debian packages are missing",
                               "bench_cpu: perf cannot record here"}) {
        const auto at = out.text.find(reason);
        if (out.status != 0 && at != std::string::npos)
            GTEST_SKIP() << out.text.substr(at, out.text.find('\n', at) - at);
    }
    ASSERT_EQ(out.status, 0) << c.command << "\n" << out.text;
    for (const char* text : c.texts)
        EXPECT_NE(out.text.find(text), std::string::npos) << text << "\n" << out.text;
    for (const Figure& f : c.figures) {
        const std::regex pattern(f.pattern);
        int found = 0;
        for (auto it = std::sregex_iterator(out.text.begin(), out.text.end(), pattern);
             it != std::sregex_iterator(); ++it, ++found) {
            const double value = std::stod((*it)[1].str());
            EXPECT_GE(value, f.low) << f.pattern << "\n" << out.text;
            EXPECT_LE(value, f.high) << f.pattern << "\n" << out.text;
        }
        if (f.times == AtLeastOnce)
            EXPECT_GE(found, 1) << f.pattern << "\n" << out.text;
        else
            EXPECT_EQ(found, f.times) << f.pattern << "\n" << out.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadmeCommands, BenchScripts,
    ::testing::Values(
        // A steady tone changes nothing on screen: the figures come per block drawn.
        Case{"Default",
             "scripts/bench-cpu",
             {BlocksPerSecond, MsPerBlock},
             {"design window size, x2 linear, median of 1:"}},
        // Every scale, a picture that changes with every block: frames are shown too.
        Case{"EveryScaleOnMusic",
             "scripts/bench-cpu --vscale all --signal music",
             {{BlocksPerSecond.pattern, 15, 25, 11},
              {MsPerBlock.pattern, 0.001, 50, 11},
              {R"(frames shown: +([0-9.]+) per second)", 5, 25, 11}},
             {"x1 linear, median", "x32 linear, median", "square-root compressed, median",
              "100dB logarithmic, median", "130dB logarithmic, median",
              "A-weighted 70dB (dB HL), median", "A-weighted 120dB (dB HL), median"}},
        Case{"NoisyAgainstAnotherBuild",
             "scripts/bench-cpu --signal noisy --vscale 100 --against " QUORVANE_BINARY_DIR
             "/bin/quorvane",
             {{BlocksPerSecond.pattern, 15, 25, 2},
              {R"(this build / against: analyser ([0-9.]+))", 0.05, 20}}},
        Case{"AgainstJaaa",
             "scripts/bench-cpu --signal music --vscale 100 --against jaaa",
             {BlocksPerSecond,
              {R"(this build / jaaa: analyser [0-9.]+, X server [0-9.]+, per frame ([0-9.]+))",
               0.05, 20},
              {R"(per frame: +([0-9.]+) ms of CPU \(jaaa)", 0.001, 50}},
             {"jaaa (jaaa): design window size, its own view, median of 1:"}},
        // This build again with the live spectrogram open, and what that adds per block.
        Case{"NoisyWithTheSpectrogram",
             "scripts/bench-cpu --signal noisy --spectrogram",
             {{BlocksPerSecond.pattern, 15, 25, 2},
              {R"(the open spectrogram adds (-?[0-9.]+) ms of CPU per block)", -1, 10}},
             {"this+spectrogram (", "design window size, x2 linear, median of 1:"}},
        // This build again with the trace's memory on by its keys, and the ratio to the plain
        // trace per block and per frame (noise changes every column with every block).
        Case{"NoisyWithTheMemory",
             "scripts/bench-cpu --signal noisy --memory",
             {{BlocksPerSecond.pattern, 15, 25, 2},
              {R"(memory on / plain trace, per block: ([0-9.]+) \(median of 1 runs)", 0.2, 10},
              {R"(memory on / plain trace, per frame: ([0-9.]+) \(median of 1 runs)", 0.2, 10}},
             {"this+memory (", "design window size, x2 linear, median of 1:"}},
        Case{"Instructions",
             "scripts/bench-cpu --instructions --signal music --vscale 70",
             {{R"(GUI thread: +([0-9]+))", 1e5, 1e8}, {R"(blocks analysed: ([0-9]+))", 1, Any}},
             {"A-weighted 70dB (dB HL); blocks analysed"}},
        Case{"Profile",
             "scripts/bench-cpu --profile --signal music --vscale 100",
             {{R"(\n +([0-9.]+)% +quorvane )", 0, 100, AtLeastOnce}},
             {"quorvane's samples by thread and symbol", "Xvfb's samples by thread and symbol"}},
        Case{"Latency",
             "scripts/bench-latency --tries 3",
             {{R"(median ([0-9.]+) ms)", 0.1, 1000, AtLeastOnce}}},
        Case{"LatencyOnPipeWire",
             "scripts/bench-latency --tries 3 --server pipewire",
             {{R"(median ([0-9.]+) ms)", 0.1, 1000, AtLeastOnce}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
