// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ReferenceSpectrum.h"

#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// No spectrum comes near this: a full-scale offset is about +6 dBFS. Beyond it the power would
// overflow on the way back.
constexpr double HighestLevel = 200;
// The table writes frequencies to three decimals.
constexpr double FrequencyTolerance = 0.0005 + 1e-9;

// Every separator starts a new field, so empty fields are kept: "a,,b" gives "a", "", "b", and an
// empty line gives one empty field. At the last field find returns npos, and substr takes the rest
// of the line.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// The whole field as a number; from_chars reads no locale.
bool Number(std::string_view field, double& value) {
    const char* end = field.data() + field.size();
    const auto [at, ec] = std::from_chars(field.data(), end, value);
    // A field with any character left after the number, such as "3 " or "3x", is refused.
    // from_chars also reads "inf", "-inf" and "nan", which ReadRow sorts out.
    return ec == std::errc() && at == end && !field.empty();
}

std::string Quoted(std::string_view field) {
    // Long fields are cut to 40 characters, with "..." inside the quotes to show the cut.
    return "\"" + std::string(field.substr(0, 40)) + (field.size() > 40 ? "...\"" : "\"");
}

std::string Line(std::size_t number) {
    return "line " + std::to_string(number) + ": ";
}

// The header's columns: the fixed ones, then memory columns each at most once, in order.
bool HeaderFits(const std::vector<std::string_view>& names) {
    // The header needs at least the fixed columns and no more than every known column.
    const int total = int(std::size(SpectrumCsvColumns));
    if (names.size() < std::size_t(SpectrumCsvFixedColumns) || names.size() > std::size_t(total))
        return false;
    int next = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (c < std::size_t(SpectrumCsvFixedColumns)) {
            if (names[c] != SpectrumCsvColumns[c])
                return false;
            next = int(c) + 1;
            continue;
        }
        // The search resumes after the last match and never goes back, so an optional column may
        // be left out but not repeated or moved ahead of one that precedes it.
        while (next < total && names[c] != SpectrumCsvColumns[next])
            ++next;
        if (next == total)
            return false;
        ++next;
    }
    return true;
}

// One bin's row under the header's columns; its mean level's power in `power`. An empty answer
// is a good row.
std::string ReadRow(std::string_view line, int bin, const std::vector<std::string_view>& columns,
                    double& power) {
    // `columns` is the header's own split, so it has at least the fixed columns and fields[0] is
    // the frequency.
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() != columns.size())
        return std::to_string(fields.size()) + " fields where the header has " +
               std::to_string(columns.size());
    double frequency = 0;
    if (!Number(fields[0], frequency) || !std::isfinite(frequency))
        return "the frequency " + Quoted(fields[0]) + " is not a number";
    // A frequency written to three decimals is at most 0.0005 from the bin's. The extra 1e-9
    // leaves room for the error of parsing it and of BinFrequency.
    if (std::abs(frequency - BinFrequency(bin)) > FrequencyTolerance) {
        char expected[32];
        const auto end = std::to_chars(expected, expected + sizeof expected, BinFrequency(bin),
                                       std::chars_format::fixed, 3)
                             .ptr;
        return "the frequency " + std::string(fields[0]) + " Hz is not that of bin " +
               std::to_string(bin) + " (" + std::string(expected, end) + " Hz)";
    }
    for (std::size_t c = 1; c < columns.size(); ++c) {
        // Minus infinity is a silent bin; NaN and plus infinity are no level.
        double level = 0;
        // "-inf" passes this test and gives a silent bin. It is refused above HighestLevel, so
        // DbfsPower stays finite.
        if (!Number(fields[c], level) || std::isnan(level) || level > HighestLevel)
            return std::string(columns[c]) + ": " + Quoted(fields[c]) +
                   " is not a level in dBFS (a number up to " + std::to_string(int(HighestLevel)) +
                   ", or -inf)";
        // Every level column is checked, but only column 1, the mean, sets the power.
        if (c == 1)
            power = DbfsPower(level);
    }
    return {};
}

} // namespace

bool ReadSpectrumCsv(std::string_view text, double (&meanPower)[BinCount], std::string& error) {
    // A byte-order mark, as some spreadsheets write.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Trailing line breaks are dropped so that a final newline adds no empty row. A blank line
    // inside the text still counts as a row and fails on its field count.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::vector<std::string_view> lines = Split(text, '\n');
    for (std::string_view& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    // Split always returns at least one element, so lines[0] exists even for empty text.
    const std::vector<std::string_view> names = Split(lines[0], ',');
    if (!HeaderFits(names)) {
        error =
            Line(1) + "the header is not \"frequency_hz,mean_dbfs,max_dbfs\": " + Quoted(lines[0]);
        return false;
    }
    const std::size_t rows = lines.size() - 1;
    if (rows != std::size_t(BinCount)) {
        error =
            std::to_string(rows) + " rows of bins where a spectrum has " + std::to_string(BinCount);
        return false;
    }
    double powers[BinCount];
    for (int bin = 0; bin < BinCount; ++bin) {
        const std::string problem = ReadRow(lines[std::size_t(bin) + 1], bin, names, powers[bin]);
        if (!problem.empty()) {
            error = Line(std::size_t(bin) + 2) + problem;
            return false;
        }
    }
    // Rows are read into a local array first, so a file that fails leaves meanPower as it was.
    std::copy(std::begin(powers), std::end(powers), std::begin(meanPower));
    return true;
}

void RoundAsTable(const double (&power)[BinCount], double (&out)[BinCount]) {
    for (int j = 0; j < BinCount; ++j) {
        const double level = PowerDbfs(power[j]);
        if (std::isinf(level)) {
            // A silent bin becomes a power of exactly 0, and a level of plus infinity keeps its
            // power.
            out[j] = level < 0 ? 0 : power[j];
            continue;
        }
        // Written and read as the table writes and ReadSpectrumCsv reads it.
        char text[400];
        const char* end =
            std::to_chars(text, text + sizeof text, level, std::chars_format::fixed, 2).ptr;
        double written = level;
        // If reading back fails, `written` keeps the unrounded level.
        std::from_chars(text, end, written);
        out[j] = DbfsPower(written);
    }
}

std::optional<ReferenceDeviation> CompareWithReference(const double (&power)[BinCount],
                                                       const double (&referencePower)[BinCount]) {
    // The peak is the loudest reference level. If every reference bin is silent it stays minus
    // infinity and there is nothing to compare.
    double peak = -std::numeric_limits<double>::infinity();
    for (double p : referencePower)
        peak = std::max(peak, PowerDbfs(p));
    if (std::isinf(peak))
        return std::nullopt;
    ReferenceDeviation d{0, 0, 0};
    double sum = 0;
    for (int j = 0; j < BinCount; ++j) {
        const double reference = PowerDbfs(referencePower[j]);
        // Only bins within ReferenceRangeDb of the reference's peak count, so quiet bins, whose dB
        // values swing widely, don't drive the result.
        if (reference < peak - ReferenceRangeDb)
            continue;
        // A bin that is silent in `power` but not in the reference gives an infinite difference,
        // which then carries into the maximum and the mean.
        const double difference = std::abs(PowerDbfs(power[j]) - reference);
        sum += difference;
        d.MaxDb = std::max(d.MaxDb, difference);
        ++d.Bins;
    }
    d.MeanDb = sum / d.Bins;
    return d;
}
