// SPDX-License-Identifier: GPL-3.0-or-later
// measure with several files, as sox and ffmpeg users give them: one summary each in the order
// given (JSON Lines with --json), a bad file reported while the rest go on, the worst status;
// and the numbers the same whatever the jobs and the vertical scale.
#include "cli/Commands.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/RunCli.h"
#include "tests/cli/SoundFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using clitest::Scratch;

// Runs the measure command in-process on sound files written to a scratch folder, and checks the
// printed summaries and the exit status. Each test builds its own Files, whose constructor writes
// every file, and then calls Measure, which puts "measure" in front of the arguments. The tests
// check four things: summaries keep the order of the arguments whatever --jobs is, a missing file
// gets its own incomplete JSON line while the rest are measured, the status is the worst of the
// files', and --vscale leaves the JSON unchanged.
clitest::CliRan Measure(std::vector<std::string> args) {
    args.insert(args.begin(), "measure");
    return clitest::RunCli(args);
}

using clitest::Lines;

// Files of different tones, lengths and rates in one folder; the first is the longest, so that with
// several jobs it is done last.
class Files {
public:
    // long.wav runs 8 s at 44100 Hz, which is 352800 frames, far longer than the rest. clipped.wav
    // is one second of silence except sample 30000, which is at full scale 1.0; that is the sample
    // --fail-on-clip reacts to.
    Files() {
        Write("long.wav", 44100, 500, 8.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        Write("short.flac", 48000, 1500, 0.5, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        Write("mid.wav", 96000, 3000, 2.0, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        clitest::WriteSound(Path("clipped.wav"), 44100, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                            [](std::int64_t i, int) { return i == 30000 ? 1.0 : 0.0; });
    }
    std::string Path(const std::string& name) const { return scratch.Path(name); }

private:
    // The frame count is seconds times rate, truncated: 0.5 s at 48000 Hz gives 24000 frames. The
    // tones share one Sine level argument, so only frequency, rate, length and format differ.
    void Write(const std::string& name, int rate, double frequency, double seconds, int format) {
        clitest::WriteSound(Path(name), rate, 1, std::int64_t(seconds * rate), format,
                            clitest::Sine(frequency, -12, rate));
    }
    Scratch scratch;
};

TEST(MeasureFiles, JsonLinesInTheOrderGivenWithABadFileAmongThem) {
    const Files files;
    // missing.wav is never written. The --input before short.flac must name a file as a bare path
    // does, so four sources are expected in the order given.
    const clitest::CliRan ran =
        Measure({"--json", "--jobs", "3", files.Path("long.wav"), files.Path("missing.wav"),
                 "--input", files.Path("short.flac"), files.Path("mid.wav")});
    EXPECT_EQ(ran.status, cli::ExitFailed);
    EXPECT_EQ(ran.err, "quorvane: cannot read " + files.Path("missing.wav") + ": no such file\n");
    const std::vector<std::string> lines = Lines(ran.out);
    ASSERT_EQ(lines.size(), 4u) << ran.out;
    const char* names[] = {"long.wav", "missing.wav", "short.flac", "mid.wav"};
    const double frequencies[] = {500, std::nan(""), 1500, 3000};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(clitest::JsonText(lines[i], "source"), files.Path(names[i]));
        EXPECT_TRUE(lines[i].starts_with("{") && lines[i].ends_with("}"));
        if (i == 1) {
            EXPECT_NE(lines[i].find("\"complete\": false"), std::string::npos);
            EXPECT_EQ(clitest::JsonText(lines[i], "message"),
                      "cannot read " + files.Path("missing.wav") + ": no such file");
            EXPECT_TRUE(std::isnan(clitest::JsonField(lines[i], "peak_frequency_hz")));
            continue;
        }
        EXPECT_NEAR(clitest::JsonField(lines[i], "peak_frequency_hz"), frequencies[i], 0.5);
        EXPECT_NE(lines[i].find("\"complete\": true, \"message\": null}"), std::string::npos);
    }
}

TEST(MeasureFiles, TextSummariesEachUnderItsNameOneJobOrMany) {
    const Files files;
    const std::vector<std::string> args = {files.Path("long.wav"), files.Path("short.flac")};
    const clitest::CliRan one = Measure({"--jobs", "1", args[0], args[1]});
    // With no --jobs given, the default number of jobs is used. Its text must match the single-job
    // run exactly.
    const clitest::CliRan all = Measure(args);
    EXPECT_EQ(one.status, cli::ExitOk) << one.err;
    EXPECT_EQ(all.out, one.out) << "the same, in the same order, whatever the jobs";
    // Text summaries are separated by a blank line. Searching for 1500 from this point ties that
    // peak to the second file.
    const auto parted = one.out.find("\n\nsource: " + args[1] + "\n");
    ASSERT_NE(parted, std::string::npos) << one.out;
    EXPECT_TRUE(one.out.starts_with("source: " + args[0] + "\n")) << one.out;
    EXPECT_NE(one.out.find("peak frequency: 500.0"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("peak frequency: 1500.0", parted), std::string::npos) << one.out;
}

struct StatusCase {
    std::vector<std::string> files;
    int status;
};

TEST(MeasureFiles, TheStatusIsTheWorstOfTheFiles) {
    const Files files;
    // The last case puts missing.wav first and still expects ExitFailed, so the worst status does
    // not depend on file order.
    const StatusCase cases[] = {
        {{"short.flac", "mid.wav"}, cli::ExitOk},
        {{"short.flac", "clipped.wav", "mid.wav"}, cli::ExitClipped},
        {{"clipped.wav", "missing.wav", "mid.wav"}, cli::ExitFailed},
        {{"missing.wav", "clipped.wav"}, cli::ExitFailed},
    };
    for (const StatusCase& c : cases) {
        std::vector<std::string> args = {"--fail-on-clip", "--json"};
        for (const std::string& f : c.files)
            args.push_back(files.Path(f));
        const clitest::CliRan ran = Measure(args);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(Lines(ran.out).size(), c.files.size()) << "each file reported";
    }
}

TEST(MeasureFiles, TheVerticalScaleChangesNoNumber) {
    const Files files;
    const clitest::CliRan plain = Measure({"--json", files.Path("mid.wav")});
    ASSERT_EQ(plain.status, cli::ExitOk) << plain.err;
    // For every --vscale code, including a negative one, the output must equal the unscaled run
    // exactly.
    for (const char* code : {"1", "32", "-2", "100", "130", "70", "120"}) {
        const clitest::CliRan scaled = Measure({"--json", "--vscale", code, files.Path("mid.wav")});
        EXPECT_EQ(scaled.out, plain.out) << "--vscale " << code;
    }
}

} // namespace
