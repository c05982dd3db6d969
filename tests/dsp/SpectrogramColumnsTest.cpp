// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram's columns: which frames each column holds and when it stands, the greatest
// level among them, the live picture's ring, the matrix against an independent double-precision
// short-time transform, and its CSV.
#include "dsp/SpectrogramColumns.h"

#include "dsp/Analysis.h"
#include "dsp/SpectrumLevels.h"
#include "tests/support/CommaLocale.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Signal = std::vector<std::int16_t>;

std::uint64_t FramesOf(const Signal& s) {
    const std::size_t blocks = s.size() / BlockSamples;
    return blocks >= 2 ? blocks - 1 : 0;
}

// Every frame of a signal analysed as the window and measure analyse it: frame f is blocks f
// and f + 1.
void AddFrames(const Signal& s, SpectrogramColumns& columns) {
    static const fft Fft(12);
    std::int32_t window[FrameSamples];
    FillWindow(window);
    auto work = std::make_unique<AnalysisWork>();
    auto mapping = std::make_unique<DisplayMapping>();
    mapping->Prepare(100);
    AnalysisResult result{};
    for (std::uint64_t f = 0; f < FramesOf(s); ++f) {
        BuildFrame(&s[f * BlockSamples], &s[(f + 1) * BlockSamples], window, *work, result);
        TransformAndMap(Fft, *mapping, *work, result);
        columns.AddFrame(work->Spectrum);
    }
}

// A spectrum that is `value` in one bin and 0 elsewhere.
struct Marked {
    explicit Marked(int bin, std::int32_t value = 100) { points[bin] = {value, 0}; }
    FixedComplex points[FrameSamples] = {};
};

// The frames a column holds, when frame f was added as a mark in bin f.
std::vector<int> MarkedFrames(const SpectrogramColumns& columns, int c) {
    std::vector<int> held;
    for (int j = 0; j < BinCount; ++j)
        if (columns.ColumnPower(c)[j] > 0)
            held.push_back(j);
    return held;
}

constexpr double Hop = FrameHopSeconds;

// When the time frame f stands for begins, from the first frame's first sample: the block in
// its middle, a block long.
double FrameBegins(double f) {
    return (f + 0.5) * Hop;
}

struct Spread {
    int frames;
    int columns;
};

// Each column holds a run of frames, in order, every frame somewhere; a column at least a frame
// wide holds exactly the frames whose time lies within its own, a narrower one the frame under
// its middle.
TEST(SpectrogramColumns, ColumnsHoldTheFramesOfTheirTime) {
    for (const Spread s :
         {Spread{100, 10}, Spread{1000, 7}, Spread{12, 12}, Spread{7, 3}, Spread{10, 100},
          Spread{4, 10}, Spread{1, 5}, Spread{2047, 1200}, Spread{3, 2000}}) {
        SCOPED_TRACE(testing::Message() << s.frames << " frames in " << s.columns << " columns");
        auto columns = SpectrogramColumns::ForFrames(std::uint64_t(s.frames), s.columns);
        for (int f = 0; f < s.frames; ++f)
            columns.AddFrame(Marked(f).points);
        ASSERT_EQ(columns.Columns(), s.columns);
        std::set<int> seen;
        int previousLast = -1;
        for (int c = 0; c < s.columns; ++c) {
            const std::vector<int> held = MarkedFrames(columns, c);
            ASSERT_FALSE(held.empty()) << "column " << c;
            EXPECT_EQ(held.back() - held.front() + 1, int(held.size())) << "a run, column " << c;
            EXPECT_GE(held.front(), previousLast) << "in order, column " << c;
            if (s.columns <= s.frames) {
                EXPECT_GT(held.front(), previousLast) << "each frame once, column " << c;
            }
            previousLast = held.back();
            seen.insert(held.begin(), held.end());
            EXPECT_EQ(columns.FirstFrame(c), held.front()) << c;

            const double start = columns.ColumnStart(c);
            const double end = columns.ColumnStart(c + 1);
            EXPECT_LT(start, end) << c;
            if (s.columns <= s.frames) {
                EXPECT_NEAR(start, FrameBegins(held.front()), 1e-9) << c;
                EXPECT_NEAR(end, FrameBegins(held.back()) + Hop, 1e-9) << c;
            } else {
                const double middle = (start + end) / 2;
                EXPECT_GE(middle, FrameBegins(held.front()) - 1e-9) << c;
                EXPECT_LT(middle, FrameBegins(held.front()) + Hop + 1e-9) << c;
            }
        }
        EXPECT_EQ(int(seen.size()), s.frames);
        EXPECT_NEAR(columns.ColumnStart(0), FrameBegins(0), 1e-9);
        EXPECT_NEAR(columns.ColumnStart(s.columns), FrameBegins(s.frames), 1e-9);
    }
}

// A column shows the greatest power of its frames, not their mean: a click one frame long
// among ten frames keeps its level.
TEST(SpectrogramColumns, OneFrameClickKeepsItsLevel) {
    auto columns = SpectrogramColumns::ForFrames(100, 10, 2.5);
    for (int f = 0; f < 100; ++f)
        columns.AddFrame(Marked(500, f == 37 ? 30000 : 100).points);
    for (int c = 0; c < 10; ++c)
        EXPECT_DOUBLE_EQ(columns.LevelDbfs(c, 500), PowerDbfs(c == 3 ? 9e8 : 1e4)) << c;
    EXPECT_NEAR(columns.ColumnStart(3), 2.5 + 30 * Hop + Hop / 2, 1e-9);
    EXPECT_EQ(columns.LevelDbfs(3, 499), -std::numeric_limits<double>::infinity());
}

// Frames past the number announced are not lost: they go into the last column.
TEST(SpectrogramColumns, FramesPastTheCountGoIntoTheLastColumn) {
    auto columns = SpectrogramColumns::ForFrames(4, 2);
    for (int f = 0; f < 6; ++f)
        columns.AddFrame(Marked(f).points);
    EXPECT_EQ(MarkedFrames(columns, 0), (std::vector<int>{0, 1}));
    EXPECT_EQ(MarkedFrames(columns, 1), (std::vector<int>{2, 3, 4, 5}));
}

struct EndsEarly {
    int frames; // announced
    int columns;
    int added;
};

// A file that ends early (it shrank, or its reading was stopped) fills the columns that hold a
// frame added, and no more; their time ends with the last frame's. All announced, or more,
// fill every column, the extra ones lengthening the last.
TEST(SpectrogramColumns, AFileThatEndsEarlyFillsTheColumnsOfItsFrames) {
    for (const EndsEarly e :
         {EndsEarly{100, 10, 0}, EndsEarly{100, 10, 1}, EndsEarly{100, 10, 55},
          EndsEarly{100, 10, 60}, EndsEarly{100, 10, 99}, EndsEarly{7, 3, 5}, EndsEarly{10, 100, 3},
          EndsEarly{10, 100, 9}, EndsEarly{4, 9, 1}, EndsEarly{2047, 1200, 1500},
          EndsEarly{12, 12, 12}, EndsEarly{12, 5, 14}}) {
        SCOPED_TRACE(testing::Message()
                     << e.added << " of " << e.frames << " frames in " << e.columns << " columns");
        auto columns = SpectrogramColumns::ForFrames(std::uint64_t(e.frames), e.columns, 1.5);
        for (int f = 0; f < e.added; ++f)
            columns.AddFrame(Marked(f).points);
        int holding = 0;
        while (holding < e.columns && !MarkedFrames(columns, holding).empty())
            ++holding;
        for (int c = holding; c < e.columns; ++c)
            ASSERT_TRUE(MarkedFrames(columns, c).empty()) << "filled ones first, column " << c;
        EXPECT_EQ(columns.Filled(), holding);
        std::ostringstream csv;
        ASSERT_TRUE(WriteSpectrogramCsv(columns, csv, columns.Filled()));
        const std::string table = csv.str();
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), holding + 1)
            << "the header and the filled columns";
        const double framesEnd = 1.5 + FrameBegins(e.added);
        if (e.added >= e.frames) {
            EXPECT_EQ(holding, e.columns);
            EXPECT_NEAR(columns.FilledEnd(), framesEnd, 1e-9);
        } else if (holding > 0) {
            EXPECT_LE(columns.FilledEnd(), framesEnd + 1e-9);
            EXPECT_LE(columns.FilledEnd(), columns.ColumnStart(holding) + 1e-9);
            EXPECT_GT(columns.FilledEnd(), columns.ColumnStart(holding - 1));
        }
    }
}

double Level(const SpectrogramColumns& columns, int c, int bin) {
    return columns.LevelDbfs(c, bin);
}

// A tone centred on bin 186, half of full scale (-6.02 dBFS), on from 1.0 s to 2.0 s of 3 s.
TEST(SpectrogramColumns, GatedToneShowsWhereItIsOn) {
    constexpr int Bin = 186;
    const double level = 20 * std::log10(16384.0 / 32768.0);
    Signal s(3 * SampleRate);
    for (std::size_t n = SampleRate; n < 2 * SampleRate; ++n)
        s[n] = std::int16_t(std::lround(
            16384 * std::sin(2 * std::numbers::pi * Bin * BinHertz * double(n) / SampleRate)));
    // A column for each frame, several for each, and the picture's usual width.
    for (int width : {int(FramesOf(s)), 200, 1200}) {
        SCOPED_TRACE(testing::Message() << width << " columns");
        auto columns = SpectrogramColumns::ForFrames(FramesOf(s), width);
        AddFrames(s, columns);
        // Shown: above the floor of the default colour range, 100 dB below full scale.
        int first = -1, last = -1;
        for (int c = 0; c < width; ++c)
            if (Level(columns, c, Bin) > -100) {
                if (first < 0)
                    first = c;
                last = c;
            }
        ASSERT_GE(first, 0);
        EXPECT_NEAR(columns.ColumnStart(first), 1.0, 0.1);
        EXPECT_NEAR(columns.ColumnStart(last + 1), 2.0, 0.1);
        for (int c = 0; c < width; ++c) {
            const double start = columns.ColumnStart(c);
            if (start > 1.1 && start < 1.9) {
                EXPECT_NEAR(Level(columns, c, Bin), level, 0.5) << c;
            } else if (start < 0.8 || start > 2.2) {
                EXPECT_LT(Level(columns, c, Bin), -100) << c;
            }
        }
    }
}

// A linear chirp from 300 Hz to 6 kHz in 4 s: each column's strongest bin is within one bin of
// the chirp's frequency in the middle of its frame.
TEST(SpectrogramColumns, ChirpRidgeFollowsItsFrequency) {
    constexpr double F0 = 300, F1 = 6000, T = 4;
    Signal s(std::size_t(T * SampleRate));
    for (std::size_t n = 0; n < s.size(); ++n) {
        const double t = double(n) / SampleRate;
        const double phase = 2 * std::numbers::pi * (F0 * t + (F1 - F0) / (2 * T) * t * t);
        s[n] = std::int16_t(std::lround(12000 * std::sin(phase)));
    }
    for (int width : {int(FramesOf(s)), 1200}) {
        SCOPED_TRACE(testing::Message() << width << " columns");
        auto columns = SpectrogramColumns::ForFrames(FramesOf(s), width);
        AddFrames(s, columns);
        int compared = 0;
        for (int c = 0; c < width; ++c) {
            // The frame's middle: sample 2048 of it.
            const double t =
                double(columns.FirstFrame(c) * BlockSamples + BlockSamples) / SampleRate;
            const double expected = (F0 + (F1 - F0) * t / T) / BinHertz;
            const float* power = columns.ColumnPower(c);
            const int ridge = int(std::max_element(power, power + BinCount) - power);
            EXPECT_NEAR(ridge, expected, 1.0) << "column " << c << " at " << t << " s";
            ++compared;
        }
        EXPECT_EQ(compared, width);
    }
}

// An independent short-time transform in double precision: a Hann window of 4096 (as 1 - cos,
// the window the analysis uses, twice the textbook one), a hop of 2048, FFTW. 0 dBFS is a sine
// of amplitude 32768 centred on a bin: under this window its bin reads 32768 * 4096 / 2.
class ReferenceStft {
public:
    ReferenceStft()
        : in(fftw_alloc_real(FrameSamples)), out(fftw_alloc_complex(FrameSamples / 2 + 1)),
          plan(fftw_plan_dft_r2c_1d(FrameSamples, in, out, FFTW_ESTIMATE)) {}
    ~ReferenceStft() {
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    // Levels in dBFS of bins 0..2047 of the frame starting at sample `first`.
    std::vector<double> Frame(const Signal& s, std::size_t first) {
        for (int n = 0; n < FrameSamples; ++n)
            in[n] = s[first + std::size_t(n)] *
                    (1.0 - std::cos(2 * std::numbers::pi * n / FrameSamples));
        fftw_execute(plan);
        const double fullScale = 32768.0 * FrameSamples / 2;
        std::vector<double> level(BinCount);
        for (int j = 0; j < BinCount; ++j)
            level[std::size_t(j)] =
                10 * std::log10((out[j][0] * out[j][0] + out[j][1] * out[j][1]) /
                                (fullScale * fullScale));
        return level;
    }

private:
    double* in;
    fftw_complex* out;
    fftw_plan plan;
};

// With a column for each frame the matrix is the short-time transform, within 0.1 dB wherever
// the level stands clear of the fixed-point analysis's own rounding: that is white at about
// -130 dBFS a bin, but its bias (every rounding goes down) reaches -95 dBFS in the bins next to
// 0 Hz, so levels from -55 dBFS up are compared.
TEST(SpectrogramColumns, OneFramePerColumnIsTheShortTimeTransform) {
    std::mt19937 random(25);
    std::normal_distribution<double> noise(0, 7000);
    Signal s(2 * SampleRate);
    for (std::size_t n = 0; n < s.size(); ++n) {
        const double t = double(n) / SampleRate;
        const double v = noise(random) + 8000 * std::sin(2 * std::numbers::pi * 440 * t) +
                         4000 * std::sin(2 * std::numbers::pi * 7321.7 * t * (1 + t / 4));
        s[n] = std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    }
    auto columns = SpectrogramColumns::ForFrames(FramesOf(s), int(FramesOf(s)));
    AddFrames(s, columns);
    ReferenceStft reference;
    long compared = 0, all = 0;
    double worst = 0;
    for (int c = 0; c < columns.Columns(); ++c) {
        const std::vector<double> expected =
            reference.Frame(s, std::size_t(columns.FirstFrame(c)) * BlockSamples);
        // The frame's samples are rounded toward minus infinity, half a unit each on average:
        // a constant that bin 0 alone sees, and no transform in double precision has.
        for (int j = 1; j < BinCount; ++j) {
            ++all;
            if (expected[std::size_t(j)] < -55)
                continue;
            ++compared;
            const double difference = std::abs(columns.LevelDbfs(c, j) - expected[std::size_t(j)]);
            worst = std::max(worst, difference);
            ASSERT_LE(difference, 0.1) << "column " << c << ", bin " << j;
        }
    }
    std::printf("%ld of %ld levels compared, worst difference %.4f dB\n", compared, all, worst);
    // Noise at about -42 dBFS a bin leaves few bins out.
    EXPECT_GT(compared, all * 9 / 10);
}

// The live picture: one column per frame, the newest on the right, the oldest dropped; resizing
// keeps the newest; Clear empties it and counts again from 0.
TEST(SpectrogramColumns, LivePictureKeepsTheNewestFrames) {
    auto columns = SpectrogramColumns::Live(4);
    for (int f = 0; f < 6; ++f)
        columns.AddFrame(Marked(f).points);
    EXPECT_EQ(columns.FramesAdded(), 6u);
    EXPECT_EQ(columns.Filled(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(MarkedFrames(columns, c), std::vector<int>{c + 2}) << c;
        EXPECT_EQ(columns.FirstFrame(c), c + 2);
        EXPECT_NEAR(columns.ColumnStart(c), FrameBegins(c + 2), 1e-9);
    }

    columns.Resize(2);
    ASSERT_EQ(columns.Columns(), 2);
    EXPECT_EQ(MarkedFrames(columns, 0), std::vector<int>{4});
    EXPECT_EQ(MarkedFrames(columns, 1), std::vector<int>{5});
    columns.Resize(5);
    ASSERT_EQ(columns.Columns(), 5);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(MarkedFrames(columns, c).empty()) << c;
    EXPECT_EQ(columns.FirstFrame(3), 4);
    EXPECT_EQ(MarkedFrames(columns, 3), std::vector<int>{4});
    EXPECT_EQ(MarkedFrames(columns, 4), std::vector<int>{5});
    columns.AddFrame(Marked(6).points);
    EXPECT_EQ(MarkedFrames(columns, 2), std::vector<int>{4});
    EXPECT_EQ(MarkedFrames(columns, 4), std::vector<int>{6});

    columns.Clear();
    EXPECT_EQ(columns.FramesAdded(), 0u);
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(MarkedFrames(columns, c).empty()) << c;
    columns.AddFrame(Marked(9).points);
    EXPECT_EQ(MarkedFrames(columns, 4), std::vector<int>{9});
    EXPECT_EQ(columns.FirstFrame(4), 0);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(SpectrogramCsv, HeaderAndOneRowPerColumn) {
    auto columns = SpectrogramColumns::ForFrames(3, 3, 1.0);
    columns.AddFrame(Marked(1, 16384 * 4096).points); // 0 dBFS in bin 1
    columns.AddFrame(Marked(2047, 1000).points);
    columns.AddFrame(Marked(0, 3).points);
    std::ostringstream out;
    ASSERT_TRUE(WriteSpectrogramCsv(columns, out));
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> header = Fields(lines[0]);
    ASSERT_EQ(header.size(), std::size_t(BinCount) + 1);
    EXPECT_EQ(header[0], "time_s");
    EXPECT_EQ(header[1], "0.000");
    EXPECT_EQ(header[2], "10.767");
    EXPECT_EQ(header[BinCount], "22039.233");
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::string> row = Fields(lines[std::size_t(c) + 1]);
        ASSERT_EQ(row.size(), std::size_t(BinCount) + 1) << c;
        EXPECT_NEAR(std::strtod(row[0].c_str(), nullptr), columns.ColumnStart(c), 1e-6);
        for (int j = 0; j < BinCount; ++j) {
            const double level = columns.LevelDbfs(c, j);
            if (std::isinf(level)) {
                EXPECT_EQ(row[std::size_t(j) + 1], "-inf") << c << ' ' << j;
            } else {
                EXPECT_NEAR(std::strtod(row[std::size_t(j) + 1].c_str(), nullptr), level, 0.005);
            }
        }
    }
    EXPECT_EQ(Fields(lines[1])[0], "1.023220"); // 1 s + half a block
    EXPECT_EQ(Fields(lines[1])[2], "0.00");
    EXPECT_EQ(Fields(lines[2])[BinCount], "-96.54"); // 20 log10(1000 / (4096 * 16384))
}

TEST(SpectrogramCsv, SameBytesInACommaLocale) {
    auto columns = SpectrogramColumns::ForFrames(2, 4, 0.5);
    columns.AddFrame(Marked(7, 12345).points);
    columns.AddFrame(Marked(1000, 777).points);
    std::ostringstream plain;
    ASSERT_TRUE(WriteSpectrogramCsv(columns, plain));

    std::ostringstream localised;
    {
        const testsupport::CommaLocale comma;
        ASSERT_TRUE(comma.Active());
        // The stream takes the locale too, as one made in it would.
        localised.imbue(std::locale());
        ASSERT_TRUE(WriteSpectrogramCsv(columns, localised));
    }
    EXPECT_EQ(localised.str(), plain.str());
    EXPECT_NE(plain.str().find("\n0.523220,"), std::string::npos) << plain.str().substr(0, 40);
}

// A stream that takes a few bytes and then refuses, as a full disk does.
class FullDisk : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        return ++taken > 100 ? traits_type::eof() : traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const std::streamsize room = std::max<std::streamsize>(0, 100 - taken);
        taken += std::min(room, n);
        return std::min(room, n);
    }

private:
    std::streamsize taken = 0;
};

TEST(SpectrogramCsv, AFailedWriteIsReported) {
    auto columns = SpectrogramColumns::ForFrames(2, 2);
    FullDisk disk;
    std::ostream out(&disk);
    EXPECT_FALSE(WriteSpectrogramCsv(columns, out));
}

} // namespace
