// SPDX-License-Identifier: GPL-3.0-or-later
// measure --reference as a regression check: a file against its own --csv deviates by nothing,
// the same file 6.02 dB louder by 6.02 dB and fails --max-deviation 3 with status 4; several
// files each carry their deviation and the status is the worst; a reference that will not do is
// refused with status 1 before anything is measured or written; and the same from a live input.
#include "cli/Commands.h"
#include "platform/mmsystem/simulated/SimulatedDriver.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/RunCli.h"
#include "tests/cli/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

using clitest::CliRan;
using clitest::JsonField;
using clitest::Lines;

CliRan Measure(std::vector<std::string> args) {
    args.insert(args.begin(), "measure");
    return clitest::RunCli(args);
}

// A tone with a quieter one above it, at full amplitude `gain` times that of tone.wav.
std::function<double(std::int64_t, int)> Chord(double gain) {
    return [gain](std::int64_t i, int) {
        const double t = double(i) / 44100;
        return gain * (0.2 * std::sin(2 * std::numbers::pi * 1000 * t) +
                       0.02 * std::sin(2 * std::numbers::pi * 4321 * t));
    };
}

class MeasureReference : public ::testing::Test {
protected:
    MeasureReference() {
        Write("tone.wav", Chord(1));
        Write("louder.wav", Chord(2)); // 6.02 dB above it
        Write("silent.wav", [](std::int64_t, int) { return 0.0; });
        // The reference: tone.wav's own table.
        const CliRan made = Measure({"--csv", Path("ref.csv"), Path("tone.wav")});
        EXPECT_EQ(made.status, cli::ExitOk) << made.err;
    }
    std::string Path(const std::string& name) const { return scratch.Path(name); }
    void Write(const std::string& name, const std::function<double(std::int64_t, int)>& value) {
        ASSERT_TRUE(clitest::WriteSound(Path(name), 44100, 1, 44100,
                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16, value));
    }
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    clitest::Scratch scratch;
};

TEST_F(MeasureReference, AFileAgainstItsOwnTableDeviatesNothingAndLouderSixDecibels) {
    // Nothing at all, so that even --max-deviation 0 passes.
    const CliRan same = Measure(
        {"--json", "--reference", Path("ref.csv"), "--max-deviation", "0", Path("tone.wav")});
    EXPECT_EQ(same.status, cli::ExitOk) << same.err;
    EXPECT_EQ(same.err, "");
    EXPECT_NE(same.out.find("\"reference_mean_deviation_db\": 0.00, "
                            "\"reference_max_deviation_db\": 0.00"),
              std::string::npos)
        << same.out;

    const CliRan louder = Measure(
        {"--json", "--reference", Path("ref.csv"), "--max-deviation", "3", Path("louder.wav")});
    EXPECT_EQ(louder.status, cli::ExitDeviates) << louder.err;
    EXPECT_NEAR(JsonField(louder.out, "reference_mean_deviation_db"), 6.02, 0.05) << louder.out;
    EXPECT_GE(JsonField(louder.out, "reference_max_deviation_db"),
              JsonField(louder.out, "reference_mean_deviation_db"));
    EXPECT_NE(louder.err.find(Path("louder.wav") + " lies "), std::string::npos) << louder.err;
    EXPECT_NE(louder.err.find("more than --max-deviation 3.00"), std::string::npos) << louder.err;
    EXPECT_NE(louder.out.find("\"complete\": true"), std::string::npos) << "measured in full";

    // Within a looser limit it passes; in text, the two lines.
    const CliRan loose =
        Measure({"--reference", Path("ref.csv"), "--max-deviation=7", Path("louder.wav")});
    EXPECT_EQ(loose.status, cli::ExitOk) << loose.err;
    EXPECT_NE(loose.out.find("reference mean deviation: 6.0"), std::string::npos) << loose.out;
    EXPECT_NE(loose.out.find("\nreference max deviation: "), std::string::npos) << loose.out;
}

TEST_F(MeasureReference, WithoutItTheKeysAreNullAndTheTextSaysNothing) {
    const CliRan json = Measure({"--json", Path("tone.wav")});
    EXPECT_EQ(json.status, cli::ExitOk) << json.err;
    EXPECT_NE(json.out.find("\"reference_mean_deviation_db\": null, "
                            "\"reference_max_deviation_db\": null"),
              std::string::npos)
        << json.out;
    const CliRan text = Measure({Path("tone.wav")});
    EXPECT_EQ(text.out.find("reference"), std::string::npos) << text.out;
}

struct FilesCase {
    std::vector<std::string> files;
    int status;
};

// Each file's summary carries its own deviation; the status is the worst of them. Silence where
// the reference has a level deviates without bound: null in JSON, and no pass.
TEST_F(MeasureReference, SeveralFilesEachWithItsDeviationTheWorstStatus) {
    const FilesCase cases[] = {
        {{"tone.wav", "tone.wav"}, cli::ExitOk},
        {{"tone.wav", "louder.wav", "tone.wav"}, cli::ExitDeviates},
        {{"silent.wav"}, cli::ExitDeviates},
        {{"louder.wav", "missing.wav"}, cli::ExitFailed},
    };
    for (const FilesCase& c : cases) {
        std::vector<std::string> args = {"--json",        "--jobs",          "2", "--reference",
                                         Path("ref.csv"), "--max-deviation", "3"};
        for (const std::string& f : c.files)
            args.push_back(Path(f));
        const CliRan ran = Measure(args);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        const std::vector<std::string> lines = Lines(ran.out);
        ASSERT_EQ(lines.size(), c.files.size()) << ran.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double mean = JsonField(lines[i], "reference_mean_deviation_db");
            if (c.files[i] == "tone.wav")
                EXPECT_EQ(mean, 0.0) << lines[i];
            else if (c.files[i] == "louder.wav")
                EXPECT_NEAR(mean, 6.02, 0.05) << lines[i];
            else
                EXPECT_TRUE(std::isnan(mean)) << lines[i];
        }
    }
    const CliRan silent = Measure({"--reference", Path("ref.csv"), Path("silent.wav")});
    EXPECT_EQ(silent.status, cli::ExitOk) << "no limit given";
    EXPECT_NE(silent.out.find("reference max deviation: unbounded"), std::string::npos)
        << silent.out;
}

struct BadReference {
    const char* name;
    std::string text; // written to the file; none where the name is not to be written
    const char* says;
};

// A reference that will not do is an error of its own, status 1, found before anything is
// measured: the table asked for is not even made.
TEST_F(MeasureReference, AReferenceThatWillNotDoIsRefusedBeforeTheMeasure) {
    std::ifstream good(Path("ref.csv"), std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(good)), {});
    // Every bin's frequency as it is, every level silent.
    std::string silent;
    for (const std::string& line : Lines(table))
        silent += silent.empty() ? line + "\n" : line.substr(0, line.find(',')) + ",-inf,-inf\n";
    // The first row's mean level with a decimal comma, and then as NaN.
    const std::size_t mean = table.find("\n0.000,") + 7;
    std::string comma = table;
    comma[table.find('.', mean)] = ',';
    std::string nan = table;
    nan.replace(mean, table.find(',', mean) - mean, "nan");
    const BadReference cases[] = {
        {"missing.csv", {}, "cannot read the reference"},
        {"empty.csv", "", "line 1: the header is not \"frequency_hz,mean_dbfs,max_dbfs\""},
        {"header.csv", "freq,level\n", "line 1: the header is not"},
        {"short.csv", table.substr(0, table.size() / 2), "rows of bins where a spectrum has 2048"},
        {"comma.csv", comma, "line 2: 4 fields where the header has 3"},
        {"nan.csv", nan, "line 2: mean_dbfs: \"nan\" is not a level"},
        {"silent.csv", silent, "silent in every bin: nothing to compare with"},
        {"huge.csv", std::string((1 << 20) + 1, 'x'), "larger than any spectrum's table"},
        {"folder", {}, "cannot read the reference"},
    };
    std::filesystem::create_directory(Path("folder"));
    for (const BadReference& c : cases) {
        if (!c.text.empty() || std::string(c.name) == "empty.csv")
            WriteText(c.name, c.text);
        const CliRan ran = Measure(
            {"--json", "--reference", Path(c.name), "--csv", Path("out.csv"), Path("tone.wav")});
        EXPECT_EQ(ran.status, cli::ExitFailed) << c.name;
        EXPECT_EQ(ran.out, "") << c.name << ": nothing measured";
        EXPECT_TRUE(ran.err.starts_with("quorvane: ")) << ran.err;
        EXPECT_NE(ran.err.find(Path(c.name)), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << c.name << ": " << ran.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out.csv"))) << c.name;
    }
}

// The reference is read, never written over: an output that names it is a usage error.
TEST_F(MeasureReference, AnOutputCannotNameTheReference) {
    const std::string before = [&] {
        std::ifstream in(Path("ref.csv"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    const CliRan ran =
        Measure({"--reference", Path("ref.csv"), "--csv", Path("ref.csv"), Path("louder.wav")});
    EXPECT_EQ(ran.status, cli::ExitUsage);
    EXPECT_NE(ran.err.find("is the reference to compare with (--reference"), std::string::npos)
        << ran.err;
    std::ifstream after(Path("ref.csv"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), before);
}

// From a live input, as from a file: its own table first, then a louder source against it.
TEST_F(MeasureReference, ALiveInputAgainstItsOwnTableAndLouder) {
    namespace sim = mmsystem::simulated;
    for (const int amplitude : {4000, 8000}) {
        sim::SimulatedDriver::Install(
            {.Inputs = {{.Name = "Mic", .Source = sim::Sine(1000, amplitude)}},
             .Pacing = sim::Pace::RealTime,
             .Speed = 20});
        const std::vector<std::string> live = {"--json", "--source", "Mic", "--seconds", "0.5"};
        if (amplitude == 4000) {
            std::vector<std::string> args = live;
            args.insert(args.end(), {"--csv", Path("live.csv")});
            ASSERT_EQ(Measure(args).status, cli::ExitOk);
        }
        std::vector<std::string> args = live;
        args.insert(args.end(), {"--reference", Path("live.csv"), "--max-deviation", "3"});
        const CliRan ran = Measure(args);
        EXPECT_EQ(ran.status, amplitude == 4000 ? cli::ExitOk : cli::ExitDeviates) << ran.err;
        EXPECT_NEAR(JsonField(ran.out, "reference_mean_deviation_db"),
                    amplitude == 4000 ? 0.0 : 6.02, 0.05)
            << ran.out;
    }
    mmsystem::InstallDriver(nullptr);
}

} // namespace
