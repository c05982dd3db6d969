// SPDX-License-Identifier: GPL-3.0-or-later
// A summary has the same keys in the same order whatever was measured: a file, a live input,
// a file that could not be read, an input that is not there; and its text shows what applies.
#include "cli/Summary.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/RunCli.h"
#include "tests/cli/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace sim = mmsystem::simulated;

// The keys of a JSON object's own members, in order, leaving out those of objects within it.
std::vector<std::string> TopKeys(const std::string& json) {
    // Depth counts braces and brackets, so depth 1 means directly inside the outer object, and
    // keys of nested objects or array items are skipped.
    std::vector<std::string> keys;
    int depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            // Each quoted string is skipped whole, so braces inside values do not change the
            // depth; a string is a key only when a ':' follows its closing quote directly. For
            // {"a": 1, "c": {"b": 2}}, this gives a and c but not b.
            const std::size_t end = json.find('"', i + 1);
            if (depth == 1 && json.compare(end + 1, 1, ":") == 0)
                keys.push_back(json.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

TEST(Summary, HasTheSameKeysInEveryMode) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("tone.wav");
    ASSERT_TRUE(clitest::WriteSound(file, 48000, 2, 24000, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                    clitest::Sine(1000, -6, 48000)));
    sim::SimulatedDriver::Install({.Inputs = {{.Name = "Mic", .Source = sim::Sine(1000, 8000)}},
                                   .Pacing = sim::Pace::RealTime,
                                   .Speed = 20});
    // A reference to compare with: the file's own table.
    const std::string reference = scratch.Path("reference.csv");
    // The file's own table is its reference, so the runs with --reference compare it with itself
    // or with the live sine.
    ASSERT_EQ(clitest::RunCli({"measure", "--csv", reference, file}).status, 0);
    // Six modes: a file, a file against a reference, live against a reference, live alone, a file
    // that is not there and a source that is not there; even the failures must print the full key
    // list.
    const std::vector<std::string> modes[] = {
        {"measure", "--json", file},
        {"measure", "--json", "--reference", reference, file},
        {"measure", "--json", "--reference", reference, "--source", "Mic", "--seconds", "0.2"},
        {"measure", "--json", "--source", "Mic", "--seconds", "0.2"},
        {"measure", "--json", scratch.Path("absent.wav")},
        {"measure", "--json", "--source", "nowhere"},
    };
    const std::vector<std::string> keys = {"source",
                                           "server_name",
                                           "seconds",
                                           "blocks",
                                           "dropped_samples",
                                           "stalled_seconds",
                                           "nan_samples",
                                           "peak_frequency_hz",
                                           "peak_level_dbfs",
                                           "sample_peak_dbfs",
                                           "rms_dbfs",
                                           "channels",
                                           "clipped_blocks",
                                           "reference_mean_deviation_db",
                                           "reference_max_deviation_db",
                                           "complete",
                                           "message"};
    for (const auto& args : modes) {
        const clitest::CliRan ran = clitest::RunCli(args);
        EXPECT_EQ(TopKeys(ran.out), keys) << args.back() << ": " << ran.out;
        // Each summary is one JSON line, ended by a single newline.
        EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << "one line";
    }
    // Uninstalls the simulated driver so that later tests do not find the "Mic" input.
    mmsystem::InstallDriver(nullptr);
}

TEST(Summary, TextShowsWhatAppliesAndEachChannelOfSeveral) {
    cli::Summary s;
    s.Source = "a.wav";
    s.Seconds = 1.5;
    s.Blocks = 31;
    s.NanSamples = 0;
    s.Peak = cli::SpectralPeak{1000.004, -6.02};
    s.SamplePeakDbfs = -6.02;
    s.RmsDbfs = -9.03;
    // With two channels, a line is printed for each; dc offsets have six decimals, so -0.0000004
    // shows as -0.000000, keeping its sign.
    s.Channels = {{-6.02, -9.03, 0.001}, {-12.5, -20.25, -0.0000004}};
    s.Complete = true;
    // Frequency is rounded to two decimals (1000.004 gives 1000.00), and this complete summary
    // ends at clipped blocks with no "complete" line.
    EXPECT_EQ(cli::SummaryText(s), "source: a.wav\n"
                                   "seconds: 1.500\n"
                                   "blocks: 31\n"
                                   "peak frequency: 1000.00 Hz\n"
                                   "peak level: -6.02 dBFS\n"
                                   "sample peak: -6.02 dBFS\n"
                                   "rms: -9.03 dBFS\n"
                                   "channel 1: sample peak -6.02 dBFS, rms -9.03 dBFS, dc offset "
                                   "0.001000\n"
                                   "channel 2: sample peak -12.50 dBFS, rms -20.25 dBFS, dc "
                                   "offset -0.000000\n"
                                   "clipped blocks: 0\n");
    // A live input: its dropped samples and stalled seconds, no NaN, one channel; and
    // incomplete, without a peak.
    s.ServerName = "mic.source";
    s.DroppedSamples = 7;
    s.StalledSeconds = 2.25;
    // Resetting the NaN count drops its line, and a single channel gets no per-channel line.
    s.NanSamples.reset();
    s.Channels = {{-6.02, -9.03, 0.0}};
    // Without a peak, frequency and level read "none"; an incomplete run ends with "complete: no".
    s.Peak.reset();
    s.Complete = false;
    const std::string text = cli::SummaryText(s);
    EXPECT_NE(text.find("dropped samples: 7\nstalled seconds: 2.250\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan samples"), std::string::npos) << text;
    EXPECT_EQ(text.find("channel 1"), std::string::npos) << text;
    EXPECT_NE(text.find("peak frequency: none\npeak level: none\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("complete: no\n")) << text;

    // Compared with a reference: its two lines after the clipped blocks.
    s.Reference = ReferenceDeviation{0.004, 0.012, 5};
    // The deviations print with two decimals: 0.004 gives 0.00 and 0.012 gives 0.01.
    EXPECT_NE(cli::SummaryText(s).find("clipped blocks: 0\nreference mean deviation: 0.00 dB\n"
                                       "reference max deviation: 0.01 dB\n"),
              std::string::npos)
        << cli::SummaryText(s);
    // An infinite maximum is printed as "unbounded" instead of a number.
    s.Reference->MaxDb = std::numeric_limits<double>::infinity();
    EXPECT_NE(cli::SummaryText(s).find("reference max deviation: unbounded"), std::string::npos)
        << cli::SummaryText(s);
}

} // namespace
