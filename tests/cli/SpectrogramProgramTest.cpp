// SPDX-License-Identifier: GPL-3.0-or-later
// The built program's spectrogram, with no display and no sound server: a tone gated on and off
// shows in the matrix where and as loud as it is, the picture goes to standard output when asked,
// and Ctrl+C leaves the picture of what was read whole, or (a second time) nothing at all.
#include "tests/cli/JsonField.h"
#include "tests/cli/OutputChecks.h"
#include "tests/cli/PipedFile.h"
#include "tests/cli/Program.h"
#include "tests/cli/SoundFiles.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> Bare = {"PATH=/usr/bin:/bin", "PULSE_SERVER=unix:/nonexistent",
                                       "HOME=/tmp", "LC_ALL=C.UTF-8"};

// The rows of a CSV matrix, each its fields as numbers ("-inf" as minus infinity).
std::vector<std::vector<double>> Rows(const std::string& csv) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<double>& row = rows.emplace_back();
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(std::strtod(field.c_str(), nullptr));
    }
    return rows;
}

// 1 kHz at -6.02 dBFS (half of full scale), on from 1.0 s to 2.0 s of 3 s: the first column at
// its level, within 0.5 dB, starts within 0.1 s of 1.0 s; before and after, the bin is quiet.
TEST(SpectrogramProgram, AGatedToneShowsWhereItIsOnAtItsLevel) {
    clitest::Scratch scratch;
    const std::string file = scratch.Path("gated.wav");
    const double amplitude = 0.5 * 32767.0 / 32768.0;
    ASSERT_TRUE(clitest::WriteSound(
        file, 44100, 1, 3 * 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, [&](std::int64_t i, int) {
            const bool on = i >= 44100 && i < 2 * 44100;
            return on ? amplitude * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 44100)
                      : 0.0;
        }));
    const std::string csv = scratch.Path("gated.csv");
    const clitest::Ran ran =
        clitest::RunProgram({"spectrogram", "--csv", csv, "-o", scratch.Path("g.png"), file}, Bare);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::vector<double>> rows = Rows(clitest::ReadAll(csv));
    ASSERT_GT(rows.size(), 60u) << "a column for each pixel of the plot, wider than the frames";
    const int bin = 93; // 1001.3 Hz, the bin nearest 1 kHz
    const double level = 20 * std::log10(amplitude * 32768.0 / 32768.0);
    int first = -1;
    for (std::size_t r = 0; r < rows.size() && first < 0; ++r)
        if (std::abs(rows[r][bin + 1] - level) <= 0.5)
            first = int(r);
    ASSERT_GE(first, 0) << "the tone's level shows somewhere";
    EXPECT_NEAR(rows[std::size_t(first)][0], 1.0, 0.1) << "the column where it first shows";
    for (const auto& row : rows) {
        if (row[0] < 0.85 || row[0] > 2.15) {
            EXPECT_LT(row[bin + 1], level - 60) << "off at " << row[0] << " s";
        } else if (row[0] > 1.1 && row[0] < 1.9) {
            EXPECT_NEAR(row[bin + 1], level, 0.5) << "on at " << row[0] << " s";
        }
    }
}

// With -o -, the picture is standard output and the JSON line goes to standard error.
TEST(SpectrogramProgram, PictureOnStandardOutput) {
    clitest::Scratch scratch;
    const std::string file = clitest::Tone(scratch);
    const clitest::Ran ran =
        clitest::RunProgram({"spectrogram", "-o", "-", "--json", "--size", "900x500", file}, Bare);
    EXPECT_EQ(ran.status, 0) << ran.err;
    QImage picture;
    EXPECT_TRUE(picture.loadFromData(QByteArray::fromStdString(ran.out), "png"));
    EXPECT_EQ(picture.size(), QSize(900, 500));
    EXPECT_EQ(clitest::JsonText(ran.err, "png"), "-") << ran.err;
    EXPECT_NEAR(clitest::JsonField(ran.err, "peak_frequency_hz"), 1000, 0.5) << ran.err;
}

// Ctrl+C while a file is read: its picture of what was read is written whole and the status is
// 130; a second Ctrl+C ends the program at once and leaves neither picture nor temporary file.
TEST(SpectrogramProgram, CtrlCWritesWhatWasReadAndASecondOneNothing) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        clitest::Scratch scratch;
        clitest::PipedFile piped(scratch);
        const std::string png = scratch.Path("piped.png");
        const clitest::Ran ran = clitest::InterruptWhileReading(
            {"spectrogram", "--json", "-o", png, piped.path}, Bare, piped, twice);
        ASSERT_TRUE(piped.written);
        EXPECT_EQ(ran.status, 130) << ran.err;
        EXPECT_EQ(ran.signalled, twice);
        EXPECT_TRUE(clitest::Hidden(scratch.dir).empty()) << "no temporary file left";
        if (twice) {
            EXPECT_FALSE(std::filesystem::exists(png));
            continue;
        }
        EXPECT_NE(ran.out.find("\"complete\": false, \"message\": \"interrupted\""),
                  std::string::npos)
            << ran.out;
        EXPECT_EQ(clitest::JsonText(ran.out, "png"), png);
        EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1200, 600));
        EXPECT_EQ(ran.err, "quorvane: interrupted; wrote what was analysed\n");
    }
}

} // namespace
