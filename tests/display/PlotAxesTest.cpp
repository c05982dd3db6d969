// SPDX-License-Identifier: GPL-3.0-or-later
// The axes of the pictures: the trace's columns stretched over any length, ticks where the
// window's scales put them, labels thinned so that they never touch, time in s or m:ss.
#include "display/PlotAxes.h"

#include "format/AudioFormat.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Labels 7 pixels a character wide (a horizontal axis) or 14 high whatever they say (a vertical
// one).
double Wide(const std::string& text) {
    // Seven pixels a character, so "20kHz" is 35 px wide and "10:00" is 35 px; the spacing a
    // horizontal axis needs grows with the length of its labels.
    return 7.0 * double(text.size());
}
double Tall(const std::string&) {
    // Every label is 14 px tall whatever it says, so on a vertical axis the label spacing depends
    // only on how many labels fit.
    return 14.0;
}

// Keeps the text of labelled ticks only, in axis order, so a case compares against its label
// sequence and ignores the unlabelled ticks.
std::vector<std::string> Labels(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks)
        if (!t.Label.empty())
            labels.push_back(t.Label);
    return labels;
}

// Finds the first tick whose label matches exactly; throwing when there is none makes a missing
// label fail with its name instead of dereferencing end().
const AxisTick& Labelled(const std::vector<AxisTick>& ticks, const std::string& label) {
    const auto at = std::find_if(ticks.begin(), ticks.end(),
                                 [&](const AxisTick& t) { return t.Label == label; });
    if (at == ticks.end())
        throw std::runtime_error("no label " + label);
    return *at;
}

// Every axis: ticks in order within it, labelled ones major, labels clear of each other by the
// gap, unlabelled ticks not crowded.
void ExpectTidy(const std::vector<AxisTick>& ticks, int length,
                double (*extent)(const std::string&), const std::string& what) {
    // An ASSERT in a void helper returns from the helper only, so an empty axis skips the checks
    // below while the calling test goes on.
    ASSERT_FALSE(ticks.empty()) << what;
    // Unlabelled ticks lie between labels, so the label clearance is measured against the last
    // labelled tick, not against the tick just before.
    const AxisTick* previousLabel = nullptr;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const AxisTick& t = ticks[i];
        // Both ends are inclusive: the 0 dB mark stands at exactly the length.
        EXPECT_GE(t.At, 0.0) << what;
        EXPECT_LE(t.At, double(length)) << what;
        if (i > 0) {
            // Strictly rising, so two ticks at the same position fail.
            EXPECT_GT(t.At, ticks[i - 1].At) << what << " tick " << i;
            // The minimum gap holds only between two unlabelled neighbours; a labelled tick may
            // sit closer to an unlabelled one.
            if (!t.Major && !ticks[i - 1].Major) {
                EXPECT_GE(t.At - ticks[i - 1].At, MinTickGap) << what << " tick " << i;
            }
        }
        // A tick is major exactly when it has a label.
        EXPECT_EQ(t.Major, !t.Label.empty()) << what << " tick " << i;
        if (t.Label.empty())
            continue;
        if (previousLabel) {
            // Labels are centred on their ticks: "1kHz" and "2kHz" are each 28 px wide, so their
            // centres must be at least 28 px plus LabelGap apart.
            EXPECT_GE(t.At - extent(t.Label) / 2,
                      previousLabel->At + extent(previousLabel->Label) / 2 + LabelGap)
                << what << ": " << previousLabel->Label << " and " << t.Label;
        }
        // Points into ticks, which the loop never changes, so the pointer stays valid.
        previousLabel = &t;
    }
}

TEST(FrequencyAxis, TheTracesColumnsFillTheLength) {
    struct Case {
        std::int32_t HScale;
        std::int32_t lastColumn;
    };
    // Columns per scale: HScale 1 gives 2048 (last 2047), 2 gives 1024, 3 gives 683 (2048 / 3
    // rounded up, last 682), and -1 gives 897.
    for (const Case c : {Case{1, 2047}, Case{2, 1023}, Case{3, 682}, Case{-1, 896}}) {
        for (const int length : {120, 688, 1000, 2600}) {
            const FrequencyAxis axis(c.HScale, length);
            EXPECT_EQ(axis.LastColumn(), c.lastColumn);
            // The first column starts at 0 and the last ends at the length.
            const double half = double(length) / (c.lastColumn + 1) / 2;
            EXPECT_DOUBLE_EQ(axis.OfBin(0), half) << c.HScale << " " << length;
            EXPECT_DOUBLE_EQ(axis.OfBin(BinCount - 1), length - half) << c.HScale << " " << length;
            // When the length has no more pixels than there are columns, the first bin maps to
            // pixel 0 and the last to length - 1, which the 120 px case always checks.
            if (length <= c.lastColumn + 1) {
                EXPECT_EQ(axis.PixelOfBin(0), 0);
                EXPECT_EQ(axis.PixelOfBin(BinCount - 1), length - 1);
            }
            // Non-decreasing rather than rising, since several bins share a column and so a
            // position.
            for (std::int32_t k = 1; k < BinCount; ++k)
                ASSERT_GE(axis.OfBin(k), axis.OfBin(k - 1)) << c.HScale << " bin " << k;
        }
    }
}

// At the window's own width the axis is the window's columns (plus half a pixel, the middle of
// the column); at other lengths those stretched.
TEST(FrequencyAxis, FrequenciesStandWhereTheWindowDrawsThem) {
    struct Case {
        std::int32_t HScale;
        int length;
        std::int32_t f;
        double at;
    };
    // The window's position is scaled by length over columns: 1000 Hz at HScale 1 is 92.5 at 2048
    // px and half that, 46.25, at 1024 px; at HScale -1, 500.5 at 897 px becomes 1001.0 at 1794
    // px.
    const Case cases[] = {
        {1, 2048, 1000, 92.5},    {1, 2048, 10000, 928.5}, {1, 1024, 1000, 46.25},
        {2, 1024, 22000, 1021.5}, {3, 683, 2000, 61.5},    {3, 1366, 2000, 123.0},
        {-1, 897, 100, 206.5},    {-1, 897, 1000, 500.5},  {-1, 897, 22000, 896.5},
        {-1, 1794, 1000, 1001.0}, {-1, 897, 0, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FrequencyAxis(c.HScale, c.length).OfFrequency(c.f), c.at)
            << c.f << " Hz, HScale " << c.HScale << ", " << c.length << " px";
    // A tone's bin and its frequency's mark share a pixel: bin 93 is 1001.3 Hz.
    for (const int length : {300, 688, 1500})
        for (const std::int32_t HScale : {1, 2, 3, -1}) {
            const FrequencyAxis axis(HScale, length);
            // Bin 93 and 1000 Hz may fall at different points of the same column, so they only
            // have to agree within one column width.
            EXPECT_NEAR(axis.OfBin(93), axis.OfFrequency(1000), axis.PixelsPerColumn() + 1e-9)
                << HScale << " " << length;
        }
}

TEST(FrequencyTicks, LinearLabelsTakeTheFinestStepThatHasRoom) {
    struct Case {
        std::int32_t HScale;
        int length;
        std::vector<std::string> labels;
    };
    // Builds "0kHz", "stepkHz" and so on up to last; every(5, 20) gives 0, 5, 10, 15 and 20 kHz.
    auto every = [](int step, int last) {
        std::vector<std::string> l;
        for (int k = 0; k <= last; k += step)
            l.push_back(std::to_string(k) + "kHz");
        return l;
    };
    // The step widens as room shrinks: at HScale 1, 2048 px takes every kHz, 300 px every 5 kHz
    // and 100 px every 10 kHz.
    const Case cases[] = {
        {1, 2048, every(1, 22)}, {1, 600, every(2, 22)},  {2, 600, every(2, 22)},
        {1, 300, every(5, 20)},  {1, 100, every(10, 20)}, {3, 2048, every(2, 22)},
        {3, 300, every(4, 20)},  {3, 150, every(10, 20)},
    };
    for (const Case& c : cases) {
        const FrequencyAxis axis(c.HScale, c.length);
        const auto ticks = FrequencyTicks(axis, Wide);
        EXPECT_EQ(Labels(ticks), c.labels) << "HScale " << c.HScale << ", " << c.length << " px";
        ExpectTidy(ticks, c.length, Wide, "frequency");
        // The 20kHz label sits exactly where the axis puts 20000 Hz, not at a rounded or shifted
        // position.
        EXPECT_DOUBLE_EQ(Labelled(ticks, "20kHz").At, axis.OfFrequency(20000));
    }
}

TEST(FrequencyTicks, LogarithmicLabelsAreTheWindowsRoundOnesFirst) {
    // The labels the window shows on its logarithmic scale; at 897 px and wider all eleven fit.
    const std::vector<std::string> window = {"100Hz", "200Hz", "500Hz", "1kHz",  "2kHz", "3kHz",
                                             "5kHz",  "7kHz",  "10kHz", "15kHz", "22kHz"};
    struct Case {
        int length;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {897, window},
        {1400, window},
        {300, {"100Hz", "1kHz", "3kHz", "10kHz"}},
        {500, {"100Hz", "200Hz", "500Hz", "1kHz", "2kHz", "5kHz", "10kHz", "22kHz"}},
    };
    for (const Case& c : cases) {
        const FrequencyAxis axis(-1, c.length);
        const auto ticks = FrequencyTicks(axis, Wide);
        EXPECT_EQ(Labels(ticks), c.labels) << c.length << " px";
        ExpectTidy(ticks, c.length, Wide, "logarithmic");
        EXPECT_DOUBLE_EQ(Labelled(ticks, "1kHz").At, axis.OfFrequency(1000));
        // The window's ticks: every 100 Hz up to 5 kHz, so 300 Hz has one while it has room.
        const bool has300 = std::any_of(ticks.begin(), ticks.end(), [&](const AxisTick& t) {
            // Exact double equality, so the tick has to be computed the same way as
            // OfFrequency(300).
            return t.At == axis.OfFrequency(300);
        });
        EXPECT_TRUE(has300) << c.length;
    }
}

TEST(LevelTicks, DecibelMarksStandAtTheirDisplayValues) {
    struct Case {
        std::int32_t VScale;
        int length;
        int labelStep;
    };
    for (const Case c : {Case{100, 512, 10}, Case{130, 200, 20}, Case{70, 400, 10},
                         Case{120, 180, 20}, Case{100, 60, 50}}) {
        const auto ticks = LevelTicks(c.VScale, c.length, Tall);
        ExpectTidy(ticks, c.length, Tall, "dB " + std::to_string(c.VScale));
        std::vector<std::string> expected;
        // Expected labels go from 0 down to -VScale and are reversed so the lowest level comes
        // first; VScale 100 with step 50 gives "-100", "-50", "0".
        for (int off = 0; off <= c.VScale; off += c.labelStep)
            expected.push_back(std::to_string(-off));
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(Labels(ticks), expected) << c.VScale << " at " << c.length;
        // -off dB is the display value 16384 (1 - off / VScale).
        const int off = c.labelStep;
        // VScale 100 with step 10: -10 dB is at display value 16384 * 0.9 = 14745.6.
        EXPECT_NEAR(Labelled(ticks, std::to_string(-off)).At,
                    LevelAxisAt(16384.0 * (1.0 - double(off) / c.VScale), c.length), 1e-9);
        // 0 dB is full scale, at the top of the length.
        EXPECT_DOUBLE_EQ(Labelled(ticks, "0").At, c.length);
    }
    // dBFS for VScale 100 and 130, dB HL for 70 and 120.
    EXPECT_EQ(LevelAxisTitle(100), "dBFS");
    EXPECT_EQ(LevelAxisTitle(130), "dBFS");
    EXPECT_EQ(LevelAxisTitle(70), "dB HL");
    EXPECT_EQ(LevelAxisTitle(120), "dB HL");
}

TEST(LevelTicks, LinearMarksAreTheWindowsSampleValuesInK) {
    struct Case {
        std::int32_t VScale;
        int length;
        std::vector<std::string> labels;
        std::string at; // a label
        double value;   // its sample value
    };
    // The x2 scale at 400 px labels every 2k; 2048 is drawn at 2048 * 2 / 2 = 2048, while at x32,
    // 256 is drawn at 4096.
    const Case cases[] = {
        {2, 400, {"0k", "2k", "4k", "6k", "8k", "10k", "12k", "14k", "16k"}, "2k", 2048},
        {1, 100, {"0k", "8k", "16k", "24k", "32k"}, "8k", 8192},
        {4, 400, {"0k", "1k", "2k", "3k", "4k", "5k", "6k", "7k", "8k"}, "1k", 1024},
        {32,
         400,
         {"0k", "0.125k", "0.25k", "0.375k", "0.5k", "0.625k", "0.75k", "0.875k", "1k"},
         "0.25k",
         256},
    };
    for (const Case& c : cases) {
        const auto ticks = LevelTicks(c.VScale, c.length, Tall);
        ExpectTidy(ticks, c.length, Tall, "linear");
        EXPECT_EQ(Labels(ticks), c.labels) << "x" << c.VScale;
        // The window draws sample value a at the display value a * VScale / 2.
        EXPECT_NEAR(Labelled(ticks, c.at).At, LevelAxisAt(c.value * c.VScale / 2, c.length), 1e-9)
            << "x" << c.VScale;
        EXPECT_EQ(LevelAxisTitle(c.VScale), "amplitude, x" + std::to_string(c.VScale) + " linear");
    }
    // x1 at 100 px: a short tick every 1k between the labels (3.1 px apart).
    EXPECT_EQ(LevelTicks(1, 100, Tall).size(), 33u);
}

TEST(LevelTicks, SquareRootMarksFollowTheRootOfTheAmplitude) {
    const auto ticks = LevelTicks(-2, 400, Tall);
    ExpectTidy(ticks, 400, Tall, "square root");
    EXPECT_EQ(Labels(ticks),
              (std::vector<std::string>{"0k", "1k", "2k", "4k", "8k", "16k", "32k"}));
    // A sine of amplitude a has the Magnitude a / 2, drawn at sqrt(a / 2) * 128.
    EXPECT_NEAR(Labelled(ticks, "8k").At, LevelAxisAt(std::sqrt(8192 / 2.0) * 128, 400), 1e-9);
    // 32768 / 2 has root 128, and 128 * 128 = 16384 is full scale, the top of the axis.
    EXPECT_DOUBLE_EQ(Labelled(ticks, "32k").At, 400.0);
    // Crowded, the ends and the middle stay.
    EXPECT_EQ(Labels(LevelTicks(-2, 70, Tall)), (std::vector<std::string>{"0k", "8k", "32k"}));
}

TEST(DecibelTicks, TheColourBarReadsFromMinusTheRangeToZero) {
    // 130 dB over 260 px is 2 px per dB, so -130 is at 0 and -30, 100 dB above it, at 200.
    const auto ticks = DecibelTicks(130, 260, Tall);
    ExpectTidy(ticks, 260, Tall, "colour bar");
    EXPECT_EQ(Labels(ticks).front(), "-130");
    EXPECT_EQ(Labels(ticks).back(), "0");
    EXPECT_DOUBLE_EQ(Labelled(ticks, "-130").At, 0.0);
    EXPECT_DOUBLE_EQ(Labelled(ticks, "-30").At, 200.0);
}

TEST(TimeTicks, SecondsUnderAMinuteAndMinutesAndHoursAbove) {
    struct Case {
        double first, last;
        int length;
        std::vector<std::string> labels;
        std::string title;
    };
    // 10 s over 400 px labels every second, 2 s over 450 px every 0.2 s, 185 s every 30 s in m:ss,
    // and 7200 s every half hour in h:mm:ss.
    const Case cases[] = {
        {0, 10, 400, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "time (s)"},
        {0,
         2,
         450,
         {"0", "0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4", "1.6", "1.8", "2"},
         "time (s)"},
        {1.5, 4, 250, {"1.5", "2", "2.5", "3", "3.5", "4"}, "time (s)"},
        {0, 600, 1000, {}, "time (m:ss)"},
        {0, 185, 400, {"0:00", "0:30", "1:00", "1:30", "2:00", "2:30", "3:00"}, "time (m:ss)"},
        {0, 7200, 300, {"0:00:00", "0:30:00", "1:00:00", "1:30:00", "2:00:00"}, "time (h:mm:ss)"},
    };
    for (const Case& c : cases) {
        const auto ticks = TimeTicks(c.first, c.last, c.length, Wide);
        ExpectTidy(ticks, c.length, Wide, c.title);
        // An empty list leaves the sequence unchecked here; the ten-minute case is checked below.
        if (!c.labels.empty()) {
            EXPECT_EQ(Labels(ticks), c.labels) << c.first << " to " << c.last;
        }
        EXPECT_EQ(TimeAxisTitle(c.first, c.last), c.title);
    }
    // Ten minutes over 1000 px: "10:00" needs 41 px, so every 30 s (50 px).
    const auto tenMinutes = TimeTicks(0, 600, 1000, Wide);
    EXPECT_EQ(Labels(tenMinutes).size(), 21u);
    EXPECT_EQ(Labelled(tenMinutes, "4:30").At, 450.0);
    // 250 px over 2.5 s is 100 px/s, and 2 s lies 0.5 s after the start, at 50.
    EXPECT_DOUBLE_EQ(Labelled(TimeTicks(1.5, 4, 250, Wide), "2").At, 50.0);
    // When the first and last times are equal the range is empty and there are no ticks.
    EXPECT_TRUE(TimeTicks(3, 3, 100, Wide).empty());
}

TEST(Duration, ReadsAsAPersonWritesIt) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c :
         {Case{0.4, "0.4 s"}, Case{12.46, "12.5 s"}, Case{12.0, "12 s"}, Case{59.96, "1:00"},
          Case{187.2, "3:07"}, Case{600, "10:00"}, Case{3723, "1:02:03"}})
        EXPECT_EQ(Duration(c.seconds), c.text) << c.seconds;
}

// The toolkit sets the C library's locale from the environment; labels read the same in every
// one.
TEST(PlotAxes, LabelsHaveADecimalPointInEveryLocale) {
    // Collects labels that carry a decimal point: the 0.2 s time steps, the x32 level labels such
    // as 0.125k, and "12.5 s".
    auto labels = [] {
        std::vector<std::string> all = Labels(TimeTicks(0, 2, 450, Wide));
        for (const std::string& l : Labels(LevelTicks(32, 400, Tall)))
            all.push_back(l);
        all.push_back(Duration(12.46));
        return all;
    };
    const std::vector<std::string> plain = labels();
    // Confirms the baseline really contains a point before it is compared under another locale.
    ASSERT_EQ(plain[1], "0.2");
    // Under de_DE the C library writes decimals with a comma, so any label formatted through the
    // locale would read "0,2" and differ from plain.
    testsupport::CommaLocale german;
    ASSERT_TRUE(german.Active()) << "the comma_locale fixture made no de_DE.UTF-8";
    EXPECT_EQ(labels(), plain);
}

} // namespace
