// SPDX-License-Identifier: GPL-3.0-or-later
// spectrogram in the test's process: what its command line refuses before anything is read or
// written, files that cannot be read among those that can, pictures exactly the size asked for,
// and the matrix behind a picture bit for bit the column builder's on the window's analysis of
// the same blocks.
#include "cli/Commands.h"
#include "display/SpectrogramPicture.h"
#include "dsp/Analysis.h"
#include "dsp/SpectrogramColumns.h"
#include "tests/cli/JsonField.h"
#include "tests/cli/OutputChecks.h"
#include "tests/cli/RunCli.h"
#include "tests/cli/SoundFiles.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clitest::Scratch;

// Puts the subcommand name first and runs the command line in this process; `args` is taken by
// value, so the caller's vector is left as it was.
clitest::CliRan Spectrogram(std::vector<std::string> args) {
    args.insert(args.begin(), "spectrogram");
    return clitest::RunCli(args);
}

using clitest::Lines;

// A missing or unreadable file gives a null QImage, so a size check against it fails rather than
// passing.
QImage Picture(const std::string& path) {
    return QImage(QString::fromStdString(path));
}

// Only a leading "@" in `args` or in `says` is replaced by the scratch folder, so "@/a/x.wav"
// becomes that folder followed by "/a/x.wav".
struct UsageCase {
    std::vector<std::string> args; // "@" stands for the scratch folder
    const char* says;
};

// Usage errors: status 2, a message that says what is wrong, and nothing written.
TEST(Spectrogram, UsageErrorsExitTwoAndWriteNothing) {
    Scratch scratch;
    const std::string tone = clitest::Tone(scratch);
    // Two folders, each holding a copy of the tone named x: "a/x.wav" and "b/x.flac" would both be
    // written as x.png or x.csv in one output folder, which sets up the collision cases.
    std::filesystem::create_directory(scratch.Path("a"));
    std::filesystem::create_directory(scratch.Path("b"));
    std::filesystem::copy_file(tone, scratch.Path("a/x.wav"));
    std::filesystem::copy_file(tone, scratch.Path("b/x.flac"));
    // Each case must be refused with ExitUsage before anything is written; `says` is a piece of
    // the message, not all of it, and in the --csv-dir case it is the colliding path itself.
    const UsageCase cases[] = {
        {{}, "spectrogram needs sound files to read"},
        {{"@/tone.wav"}, "needs -o FILE or --output-dir DIR"},
        {{"-o", "@/x.png", "@/tone.wav", "@/a/x.wav"}, "-o takes one input, not 2 files"},
        {{"--csv", "@/x.csv", "@/tone.wav", "@/a/x.wav"}, "--csv takes one input"},
        {{"-o", "@/x.png", "--output-dir", "@/a", "@/tone.wav"}, "cannot be given together"},
        {{"--csv", "@/x.csv", "--csv-dir", "@/a", "@/tone.wav"}, "cannot be given together"},
        {{"-o"}, "-o needs a file name"},
        {{"--output-dir=", "@/tone.wav"}, "--output-dir needs a folder"},
        {{"-o", "@/x.png", "--range", "120", "@/tone.wav"}, "--range takes one of 100, 130"},
        {{"-o", "@/x.png", "--hscale", "4", "@/tone.wav"}, "--hscale takes one of"},
        {{"-o", "@/x.png", "--vscale", "100", "@/tone.wav"}, "no option --vscale"},
        {{"-o", "@/x.png", "--png", "@/y.png", "@/tone.wav"}, "no option --png"},
        {{"-o", "@/x.png", "--json=1", "@/tone.wav"}, "--json takes no value"},
        {{"-o", "@/x.png", "--size", "120x60", "@/tone.wav"}, "leaves no room for the plot"},
        {{"-o", "@/x.png", "--size", "4000x40", "@/tone.wav"}, "leaves no room for the plot"},
        {{"--output-dir", "@", "@/a/x.wav", "@/b/x.flac"}, "would both be written as"},
        {{"--csv-dir", "@", "@/a/x.wav", "@/tone.wav", "@/b/x.flac"}, "@/x.csv"},
        {{"--output-dir", "@", "@/a/"}, "names no file"},
        {{"-o", "@/tone.wav", "@/tone.wav"}, "is the file to measure"},
        {{"--output-dir", "@", "@/a/x.wav", "@/tone.png"}, "is the file to measure"},
        {{"-o", "-", "--csv", "-", "@/tone.wav"}, "are one file"},
        {{"-o", "@/same", "--csv", "@/same", "@/tone.wav"}, "are one file"},
    };
    for (const UsageCase& c : cases) {
        std::vector<std::string> args;
        // `a` is a copy, so the replacement does not change the case table that later iterations
        // read.
        for (std::string a : c.args) {
            if (a.starts_with("@"))
                a.replace(0, 1, scratch.dir);
            args.push_back(a);
        }
        SCOPED_TRACE(c.says);
        // The folder's listing is taken before the run, so any file the refused command created,
        // even an empty one, makes the later comparison fail.
        const std::vector<std::string> before = scratch.Names();
        const clitest::CliRan ran = Spectrogram(args);
        EXPECT_EQ(ran.status, cli::ExitUsage) << ran.err;
        std::string says = c.says;
        // The expected message can name a scratch path too, so it gets the same "@" substitution
        // as the arguments.
        if (says.starts_with("@"))
            says.replace(0, 1, scratch.dir);
        EXPECT_NE(ran.err.find(says), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(scratch.Names(), before) << "nothing written";
    }
}

// The size that the message of a picture too small names is one that has room.
TEST(Spectrogram, ASizeTooSmallNamesOneThatHasRoom) {
    Scratch scratch;
    const std::string tone = clitest::Tone(scratch);
    // Each size is too small in one or both directions: width and height, height alone, width
    // alone.
    for (const char* size : {"100x50", "300x40", "40x300"}) {
        const clitest::CliRan small =
            Spectrogram({"-o", scratch.Path("x.png"), "--size", size, tone});
        ASSERT_EQ(small.status, cli::ExitUsage) << size;
        // "... needs about WxH"
        const auto about = small.err.find("needs about ");
        ASSERT_NE(about, std::string::npos) << small.err;
        int width = 0, height = 0;
        // sscanf returns 2 only when both numbers of "WxH" are read, so a message worded
        // differently fails here instead of yielding zeros.
        ASSERT_EQ(std::sscanf(small.err.c_str() + about, "needs about %dx%d", &width, &height), 2)
            << small.err;
        // The suggested size is fed straight back; it must be accepted and give a picture of
        // exactly that many pixels.
        const clitest::CliRan ran =
            Spectrogram({"-o", scratch.Path("x.png"), "--size",
                         std::to_string(width) + "x" + std::to_string(height), tone});
        EXPECT_EQ(ran.status, cli::ExitOk) << ran.err;
        EXPECT_EQ(Picture(scratch.Path("x.png")).size(), QSize(width, height));
    }
}

TEST(Spectrogram, PicturesAreExactlyTheSizeAskedFor) {
    Scratch scratch;
    const std::string tone = clitest::Tone(scratch);
    const struct {
        std::vector<std::string> options;
        QSize size;
    } cases[] = {
        {{}, QSize(1200, 600)},
        {{"--size", "640x360", "--hscale", "1"}, QSize(640, 360)},
        {{"--size", "3000x1000", "--range", "130"}, QSize(3000, 1000)},
        {{"--size=1920x200", "--hscale", "3"}, QSize(1920, 200)},
    };
    // The default case gives 1200x600, and "--size=1920x200" checks the attached form of the
    // option as well as the separate one.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", scratch.Path("x.png"), tone});
        const clitest::CliRan ran = Spectrogram(args);
        EXPECT_EQ(ran.status, cli::ExitOk) << ran.err;
        // Without --json nothing goes to standard output, even on success.
        EXPECT_EQ(ran.out, "") << "quiet without --json";
        EXPECT_EQ(Picture(scratch.Path("x.png")).size(), c.size);
    }
}

// Files that cannot be read or written are reported, one JSON line each in the order given,
// while the others are drawn; the status is the worst.
TEST(Spectrogram, BadFilesAreReportedWhileTheRestAreDrawn) {
    // Five inputs: a good tone, a path that does not exist, a text file, a copy of the tone whose
    // output cannot be written, and a stereo FLAC at 3 kHz and -12.
    Scratch scratch;
    const std::string good = clitest::Tone(scratch);
    const std::string other = scratch.Path("other.flac");
    ASSERT_TRUE(clitest::WriteSound(other, 48000, 2, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                    clitest::Sine(3000, -12, 48000)));
    const std::string text = scratch.Path("notes.txt");
    clitest::Put(text, "not a sound\n");
    const std::string locked = scratch.Path("locked.wav");
    std::filesystem::copy_file(good, locked);
    const std::string out = scratch.Path("out");
    std::filesystem::create_directory(out);
    clitest::Put(out + "/locked.png", "old", 0444);
    const clitest::CliRan ran =
        Spectrogram({"--json", "--jobs", "2", "--output-dir", out, "--csv-dir", out, good,
                     scratch.Path("missing.wav"), text, locked, other});
    EXPECT_EQ(ran.status, cli::ExitFailed);
    const std::vector<std::string> lines = Lines(ran.out);
    // With --jobs 2 there is still exactly one line per input, in the order the inputs were given,
    // which `expected` depends on.
    ASSERT_EQ(lines.size(), 5u) << ran.out;
    const struct {
        std::string source;
        // A null name marks an input expected to fail, whose line carries complete false and null
        // outputs.
        const char* name; // of the outputs, where they are written
    } expected[] = {{good, "tone"},
                    {scratch.Path("missing.wav"), nullptr},
                    {text, nullptr},
                    {locked, nullptr},
                    {other, "other"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(clitest::JsonText(lines[i], "source"), expected[i].source);
        if (!expected[i].name) {
            EXPECT_NE(lines[i].find("\"complete\": false"), std::string::npos);
            EXPECT_NE(lines[i].find("\"png\": null, \"csv\": null}"), std::string::npos);
            continue;
        }
        const std::string png = out + "/" + expected[i].name + ".png";
        const std::string csv = out + "/" + expected[i].name + ".csv";
        EXPECT_EQ(clitest::JsonText(lines[i], "png"), png);
        EXPECT_EQ(clitest::JsonText(lines[i], "csv"), csv);
        EXPECT_NE(lines[i].find("\"complete\": true"), std::string::npos);
        EXPECT_EQ(Picture(png).size(), QSize(1200, 600));
        // The CSV header's first fields are the same for both drawn files, whatever their sample
        // rates.
        EXPECT_TRUE(clitest::Contents(csv).starts_with("time_s,0.000,10.767,"));
    }
    // lines[4] belongs to the FLAC, whose 3 kHz sine must be found as the peak.
    EXPECT_NEAR(clitest::JsonField(lines[4], "peak_frequency_hz"), 3000, 0.5);
    for (const char* says : {"missing.wav: no such file", "notes.txt: not a sound file",
                             "locked.png: it is read-only"})
        EXPECT_NE(ran.err.find(says), std::string::npos) << ran.err;
    EXPECT_EQ(clitest::Contents(out + "/locked.png"), "old");
    EXPECT_FALSE(std::filesystem::exists(out + "/missing.png"));
    // Outputs are written through hidden temporary files; none may remain after failed writes
    // either.
    EXPECT_TRUE(clitest::Hidden(scratch.dir).empty()) << "no temporary file left";
}

TEST(Spectrogram, AFolderThatIsNotThereIsReportedBeforeAnyFileIsRead) {
    Scratch scratch;
    const clitest::CliRan ran =
        Spectrogram({"--output-dir", scratch.Path("none"), clitest::Tone(scratch)});
    EXPECT_EQ(ran.status, cli::ExitFailed);
    // The whole of standard error is this one line, so no input was read or reported before the
    // folder was checked.
    EXPECT_EQ(ran.err,
              "quorvane: cannot write into " + scratch.Path("none") + ": no such folder\n");
}

struct MatrixCase {
    const char* name;
    // A file holds columns + this many whole blocks plus 777 samples, which are too few for
    // another block and so are dropped.
    int blocksMoreThanColumns; // frames = columns + this - 1, and a tail
    std::vector<std::string> options;
};

// The matrix behind the picture is the column builder's, bit for bit, fed with the window's own
// analysis (AnalyseBlock) of the same blocks: one frame per column, several, and fewer frames
// than columns; from a start within the file too.
TEST(Spectrogram, TheMatrixIsTheBuildersOnTheWindowsAnalysis) {
    const int width = 800, height = 300;
    // The plot's width in pixels at 800x300 gives the column count that the program's matrix has.
    const int columns = LayOutSpectrogram(width, height, -1, 100).Plot.width();
    // For example, "fewer frames than columns" makes 40 blocks and so 39 frames, whatever
    // `columns` is.
    const MatrixCase cases[] = {
        {"one frame per column", 1, {}},
        {"three frames a column and more", 2 * columns + 7, {}},
        {"fewer frames than columns", 40 - columns, {}},
        {"from 0.75 s on, for 5 s", 120, {"--start", "0.75", "--seconds", "5"}},
    };
    Scratch scratch;
    // The generator's state carries over from case to case, so each case's file holds different
    // samples.
    unsigned noise = 99;
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> s(std::size_t(columns + c.blocksMoreThanColumns) * BlockSamples +
                                    777);
        for (std::size_t i = 0; i < s.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            // A slowly rising sine of amplitude 8000 plus noise from -2048 to 2047; the sum stays
            // within ±10047, well inside int16.
            s[i] = std::int16_t(8000 * std::sin(double(i) * i * 1e-9) + double(noise >> 20) - 2048);
        }
        const std::string file = scratch.Path("noise.wav");
        ASSERT_TRUE(clitest::WriteSamples(file, s));
        std::vector<std::string> args = c.options;
        args.insert(args.end(),
                    {"--size", "800x300", "--csv", scratch.Path("m.csv"), "--json", file});
        const clitest::CliRan ran = Spectrogram(args);
        ASSERT_EQ(ran.status, cli::ExitOk) << ran.err;

        // What the options choose: from the start's sample on, as long as asked for.
        const double start = c.options.empty() ? 0.0 : 0.75;
        // The first sample is the start time rounded to the nearest sample; with no options the
        // whole file is used.
        std::size_t first = std::size_t(std::llround(start * SampleRate));
        std::size_t end = c.options.empty() ? s.size() : first + 5 * SampleRate;
        // Only whole blocks count, so the 777-sample tail is dropped.
        const std::uint64_t blocks = (end - first) / BlockSamples;
        // Each frame analyses a block together with the one after it, so n blocks give n - 1
        // frames; in the first case columns + 1 blocks give exactly one frame per column.
        EXPECT_EQ(clitest::JsonField(ran.out, "blocks"), double(blocks - 1));
        auto builder = SpectrogramColumns::ForFrames(blocks - 1, columns, start);
        // Built once and shared by every case.
        static const fft Fft(12);
        std::int32_t window[FrameSamples];
        FillWindow(window);
        auto mapping = std::make_unique<DisplayMapping>();
        mapping->Prepare(2);
        auto work = std::make_unique<AnalysisWork>();
        AnalysisResult result{};
        // Frames are fed in order, each taking the block at f and the next one, as the program
        // reads them.
        for (std::uint64_t f = 0; f + 1 < blocks; ++f) {
            const std::int16_t* previous = &s[first + f * BlockSamples];
            AnalyseBlock(previous, previous + BlockSamples, window, Fft, *mapping, *work, result);
            builder.AddFrame(work->Spectrum);
        }
        std::ostringstream expected;
        ASSERT_TRUE(WriteSpectrogramCsv(builder, expected));
        const std::string matrix = clitest::Contents(scratch.Path("m.csv"));
        // One header line and then one line for each column.
        EXPECT_EQ(std::count(matrix.begin(), matrix.end(), '\n'), columns + 1);
        // A single bool is compared, so a mismatch does not print both whole matrices.
        EXPECT_TRUE(matrix == expected.str()) << "the same bytes";
    }
}

} // namespace
