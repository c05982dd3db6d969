// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum as a table of text, which the window copies and the command line writes: levels
// in dBFS, with a decimal point whatever the locale.
#include "dsp/SpectrumLevels.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The power of a bin whose level is dbfs.
double PowerAt(double dbfs) {
    // A bin at 0 dBFS has a magnitude of 4096 * 16384 (2^26), so its power is 2^52; each dB adds a
    // tenth of a decade to that.
    return std::pow(10.0, (dbfs + 20.0 * std::log10(4096.0 * 16384.0)) / 10.0);
}

struct Row {
    int bin;
    double mean;
    double max;
    const char* line;
};

// Skips bin + 1 line ends (the header's and those of the bins before), so bin 0 is the first line
// after the header.
std::string Line(const std::string& table, int bin) {
    std::size_t at = 0;
    for (int k = 0; k <= bin; ++k)
        at = table.find('\n', at) + 1;
    return table.substr(at, table.find('\n', at) - at);
}

void ExpectRows(const char* locale) {
    SCOPED_TRACE(locale);
    // The levels sit just off two decimals, e.g. -0.006 must print as -0.01, so the rounding is
    // checked as well as the format.
    const Row rows[] = {
        {0, 0.0, 0.0, "0.000,-inf,-inf"},
        {1, PowerAt(-6.0206), PowerAt(0.0), "10.767,-6.02,0.00"},
        {93, PowerAt(-120.004), PowerAt(-0.006), "1001.294,-120.00,-0.01"},
        {2047, PowerAt(3.25), PowerAt(12.5), "22039.233,3.25,12.50"},
    };
    // Static arrays start at zero, so every bin not in the rows has no power and reads -inf; a
    // second call writes the same values again.
    static double mean[BinCount], max[BinCount];
    for (const Row& r : rows) {
        mean[r.bin] = r.mean;
        max[r.bin] = r.max;
    }
    const std::string table = SpectrumCsv(mean, max);
    EXPECT_TRUE(table.starts_with("frequency_hz,mean_dbfs,max_dbfs\n"));
    for (const Row& r : rows)
        EXPECT_EQ(Line(table, r.bin), r.line) << "bin " << r.bin;
    // The header plus one line per bin, each ending in a newline.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), BinCount + 1);
}

TEST(SpectrumLevels, TableIsTheSameInEveryLocale) {
    ExpectRows("C");
    testsupport::CommaLocale german;
    ASSERT_TRUE(german.Active()) << "the comma_locale fixture made no de_DE.UTF-8";
    // Shows that the C library itself now writes commas, so identical tables prove the code does
    // not rely on the locale.
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 2.5);
    ASSERT_STREQ(check, "2,5") << "the C library writes commas here";
    ExpectRows(testsupport::CommaLocale::Name);
}

TEST(SpectrumLevels, FixedTextKeepsItsDecimalsAndNamesWhatIsNotANumber) {
    testsupport::CommaLocale german;
    ASSERT_TRUE(german.Active());
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.0, 3, "2.000"},
        {-0.004, 2, "-0.00"},
        {0.125, 2, "0.12"}, // exactly halfway in binary: to even, as printf does
        {1234567.891, 1, "1234567.9"},
        {1e22, 0, "10000000000000000000000"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {std::nan(""), 2, "nan"},
    };
    for (const auto& c : cases) {
        std::string text = "x";
        // Starting from "x" checks that the number is appended, not written over the text.
        AppendFixed(text, c.value, c.decimals);
        EXPECT_EQ(text, std::string("x") + c.text) << c.value;
    }
}

} // namespace
