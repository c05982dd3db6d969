// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's table read back: what SpectrumCsv writes comes back within the table's
// rounding, with or without the memory's columns; a malformed table is refused with the line at
// fault and changes nothing. And the deviation from a reference: none from itself, 6.02 dB for
// twice the amplitude, over the bins within 60 dB of the reference's peak.
#include "dsp/ReferenceSpectrum.h"

#include "dsp/Analysis.h"
#include "dsp/SpectrumLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The bin powers of a frame whose sample n is signal(n) times gain, as the window analyses it.
class Spectra : public ::testing::Test {
protected:
    Spectra() {
        FillWindow(Window);
        mapping->Prepare(2);
    }
    void Powers(double (*signal)(int), double gain, double (&out)[BinCount]) {
        std::vector<std::int16_t> frame(FrameSamples);
        for (int n = 0; n < FrameSamples; ++n)
            frame[std::size_t(n)] = std::int16_t(std::lround(gain * signal(n)));
        AnalyseBlock(frame.data(), frame.data() + BlockSamples, Window, Fft, *mapping, *work,
                     result);
        for (int j = 0; j < BinCount; ++j)
            out[j] = BinPower(work->Spectrum[j]);
    }

    fft Fft{12};
    std::int32_t Window[FrameSamples];
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    std::unique_ptr<DisplayMapping> mapping = std::make_unique<DisplayMapping>();
    AnalysisResult result{};
};

// Several tones of falling levels and a little noise: many bins within 60 dB of the peak, and
// bins of silence-like noise below them.
double Chord(int n) {
    double v = 0;
    for (int k = 1; k <= 12; ++k)
        v += 4000.0 / k * std::sin(2 * std::numbers::pi * (37.3 * k * k) * n / FrameSamples + k);
    return v + double(std::int32_t(std::uint32_t(n) * 2654435761u) >> 26);
}

TEST_F(Spectra, TableComesBackWithinItsRoundingWithOrWithoutTheMemorysColumns) {
    double power[BinCount];
    Powers(Chord, 1.0, power);
    power[0] = 0; // a silent bin: written -inf, read back silent
    double other[BinCount];
    Powers(Chord, 0.5, other);
    const MemoryColumns withMemory[] = {
        {}, {other, other, other}, {nullptr, other, nullptr}, {other, nullptr, power}};
    for (const MemoryColumns& memory : withMemory) {
        const std::string table = SpectrumCsv(power, other, memory);
        double read[BinCount];
        std::string error;
        ASSERT_TRUE(ReadSpectrumCsv(table, read, error)) << error << "\n" << table.substr(0, 200);
        EXPECT_EQ(read[0], 0.0);
        for (int j = 1; j < BinCount; ++j)
            ASSERT_NEAR(PowerDbfs(read[j]), PowerDbfs(power[j]), 0.01) << j;
    }
}

TEST(SpectrumCsv, NamesAColumnForEachMemoryLineGiven) {
    double power[BinCount];
    for (int j = 0; j < BinCount; ++j)
        power[j] = DbfsPower(-20.0 - j % 3);
    double hold[BinCount], reference[BinCount];
    for (int j = 0; j < BinCount; ++j) {
        hold[j] = DbfsPower(-10.0);
        reference[j] = DbfsPower(-30.5);
    }
    const std::string table = SpectrumCsv(power, power, {hold, nullptr, reference});
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "frequency_hz,mean_dbfs,max_dbfs,hold_dbfs,reference_dbfs");
    // Bin 1, the third line.
    const std::size_t from = table.find('\n', table.find('\n') + 1) + 1;
    EXPECT_EQ(table.substr(from, table.find('\n', from) - from),
              "10.767,-21.00,-21.00,-10.00,-30.50");
}

// A good table with one line replaced, or the whole of it cut.
struct BadTable {
    const char* what;
    int line; // 1 the header, 2 bin 0, ...; 0: the text is cut after that many lines instead
    std::string replacement;
    const char* message; // part of the error
};

TEST(ReadSpectrumCsv, RefusesAMalformedTableNamingTheLineAndChangesNothing) {
    double power[BinCount];
    for (int j = 0; j < BinCount; ++j)
        power[j] = DbfsPower(-40.0 + j % 11);
    const std::string good = SpectrumCsv(power, power);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < good.size();) {
        const std::size_t end = good.find('\n', at);
        lines.push_back(good.substr(at, end - at));
        at = end + 1;
    }
    const BadTable cases[] = {
        {"another header", 1, "frequency,mean,max", "line 1: the header"},
        {"a column missing", 1, "frequency_hz,mean_dbfs", "line 1: the header"},
        {"an unknown column", 1, "frequency_hz,mean_dbfs,max_dbfs,peak_dbfs", "line 1: the header"},
        {"memory columns out of order", 1,
         "frequency_hz,mean_dbfs,max_dbfs,reference_dbfs,hold_dbfs", "line 1: the header"},
        {"a field short", 50, "527.563,-30.00", "line 50: 2 fields where the header has 3"},
        {"a field more", 50, "527.563,-30.00,-30.00,-1", "line 50: 4 fields"},
        {"a level that is no number", 8, "64.600,loud,-3.00", "line 8: mean_dbfs: \"loud\""},
        {"a level in another locale's way", 7, "64.600,-3,00,-3.00", "line 7: 4 fields"},
        {"a decimal comma in one field", 7, "64.600,-3.00,-3,5", "line 7: 4 fields"},
        {"NaN", 10, "86.133,-12.00,nan", "line 10: max_dbfs: \"nan\""},
        {"plus infinity", 10, "86.133,inf,-12.00", "line 10: mean_dbfs: \"inf\""},
        {"a level beyond reason", 10, "86.133,1e300,-12.00", "line 10: mean_dbfs"},
        {"a blank in a number", 10, "86.133, -12.00,-12.00", "line 10: mean_dbfs"},
        {"the frequency of another bin", 12, "129.199,-1.00,-1.00",
         "line 12: the frequency 129.199 Hz is not that of bin 10 (107.666 Hz)"},
        {"a frequency that is no number", 12, "x,-1.00,-1.00", "line 12: the frequency \"x\""},
        {"an empty line among the bins", 300, "", "line 300: 1 fields"},
        {"a bin short", 0, "2048", "2047 rows of bins where a spectrum has 2048"},
        {"the header alone", 0, "1", "0 rows of bins"},
        {"nothing at all", 0, "0", "line 1: the header"},
    };
    for (const BadTable& c : cases) {
        std::string text;
        if (c.line > 0) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += (int(i) + 1 == c.line ? c.replacement : lines[i]) + "\n";
        } else {
            for (std::size_t i = 0; i < std::size_t(std::stoi(c.replacement)); ++i)
                text += lines[i] + "\n";
        }
        double read[BinCount];
        std::fill(std::begin(read), std::end(read), 1.5);
        std::string error;
        EXPECT_FALSE(ReadSpectrumCsv(text, read, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(std::all_of(std::begin(read), std::end(read), [](double p) {
            return p == 1.5;
        })) << c.what;
    }
    // A bin more, after the last.
    std::string longer = good + lines.back() + "\n";
    double read[BinCount];
    std::string error;
    EXPECT_FALSE(ReadSpectrumCsv(longer, read, error));
    EXPECT_EQ(error, "2049 rows of bins where a spectrum has 2048");
}

TEST(ReadSpectrumCsv, TakesWindowsLineEndsAByteOrderMarkAndBlankLinesAtTheEnd) {
    double power[BinCount];
    for (int j = 0; j < BinCount; ++j)
        power[j] = DbfsPower(-60.0 + j % 5);
    std::string crlf;
    for (char c : SpectrumCsv(power, power))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {crlf, "\xEF\xBB\xBF" + crlf + "\r\n\r\n"}) {
        double read[BinCount];
        std::string error;
        ASSERT_TRUE(ReadSpectrumCsv(text, read, error)) << error;
        EXPECT_NEAR(PowerDbfs(read[2047]), -58.0, 1e-9);
    }
}

TEST_F(Spectra, ASpectrumDeviatesNothingFromItselfAndSixDecibelsFromTwiceItsAmplitude) {
    double reference[BinCount], louder[BinCount];
    Powers(Chord, 1.0, reference);
    Powers(Chord, 2.0, louder);
    const auto same = CompareWithReference(reference, reference);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->MeanDb, 0.0);
    EXPECT_EQ(same->MaxDb, 0.0);
    EXPECT_GT(same->Bins, 50) << "the chord spreads over many bins";

    const auto twice = CompareWithReference(louder, reference);
    ASSERT_TRUE(twice);
    EXPECT_NEAR(twice->MeanDb, 6.02, 0.05);
    EXPECT_GE(twice->MaxDb, twice->MeanDb);
    EXPECT_EQ(twice->Bins, same->Bins);

    // Through the table as the window saves it: the same within its rounding.
    double read[BinCount];
    std::string error;
    ASSERT_TRUE(ReadSpectrumCsv(SpectrumCsv(reference, reference), read, error)) << error;
    const auto saved = CompareWithReference(reference, read);
    ASSERT_TRUE(saved);
    EXPECT_LE(saved->MaxDb, 0.005 + 1e-9);
}

// A spectrum rounded as its table gives it back is what the table reads, bit for bit: measured
// again against its own table, it deviates by nothing at all; unrounded, by up to the table's
// half hundredth.
TEST_F(Spectra, RoundedAsItsTableASpectrumIsItsTableExactly) {
    double power[BinCount];
    Powers(Chord, 1.0, power);
    power[7] = 0;
    power[9] = DbfsPower(-12.125); // halfway between two hundredths
    double rounded[BinCount], read[BinCount];
    RoundAsTable(power, rounded);
    std::string error;
    ASSERT_TRUE(ReadSpectrumCsv(SpectrumCsv(power, power), read, error)) << error;
    for (int j = 0; j < BinCount; ++j)
        ASSERT_EQ(rounded[j], read[j]) << j;
    EXPECT_EQ(rounded[7], 0.0);
    const auto same = CompareWithReference(rounded, read);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->MaxDb, 0.0);
    EXPECT_EQ(same->MeanDb, 0.0);
    const auto unrounded = CompareWithReference(power, read);
    ASSERT_TRUE(unrounded);
    EXPECT_GT(unrounded->MaxDb, 0.0);
    EXPECT_LE(unrounded->MaxDb, 0.005 + 1e-9);
}

TEST(CompareWithReference, LooksOnlyWithinSixtyDecibelsOfTheReferencesPeak) {
    double reference[BinCount], power[BinCount];
    for (int j = 0; j < BinCount; ++j) {
        // Bins 10..19 within 60 dB of the -10 dBFS peak, the rest 61 dB below or silent.
        reference[j] = j >= 10 && j < 20 ? DbfsPower(j == 15 ? -10.0 : -69.5)
                                         : (j % 2 ? DbfsPower(-71.0) : 0.0);
        power[j] = j >= 10 && j < 20 ? reference[j] * 4 : DbfsPower(-5.0);
    }
    power[12] = DbfsPower(-69.5 + 9.0); // 9 dB off where the rest are 6.02
    const auto d = CompareWithReference(power, reference);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Bins, 10);
    EXPECT_NEAR(d->MaxDb, 9.0, 1e-9);
    EXPECT_NEAR(d->MeanDb, (9 * 20 * std::log10(2.0) + 9.0) / 10, 1e-9);

    // Silence where the reference has a level cannot pass for a match.
    power[15] = 0;
    const auto silent = CompareWithReference(power, reference);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(std::isinf(silent->MaxDb));
    EXPECT_TRUE(std::isinf(silent->MeanDb));

    // A silent reference gives nothing to compare against.
    const double nothing[BinCount] = {};
    EXPECT_FALSE(CompareWithReference(power, nothing));
}

} // namespace
