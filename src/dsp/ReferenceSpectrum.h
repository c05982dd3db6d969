// SPDX-License-Identifier: GPL-3.0-or-later
// A spectrum read back from the table that SpectrumCsv writes (measure --csv, Ctrl+C, the
// window's saved reference), and how far a measured spectrum lies from such a reference.
#pragma once

#include "format/AudioFormat.h"

#include <optional>
#include <string>
#include <string_view>

// The largest reference file read: a table of 2048 rows takes some 100 kB with every column.
constexpr std::size_t SpectrumCsvMaxBytes = 1 << 20;

// Reads the table: the header "frequency_hz,mean_dbfs,max_dbfs", optionally followed by the
// memory's columns in the order SpectrumCsv writes them, then one row per bin from bin 0 up,
// each with the bin's frequency (to within the table's three decimals) and a level in dBFS in
// every other column, a number or -inf. Lines may end in CR LF. Numbers are read as the table
// writes them, whatever the locale. The mean_dbfs column's powers go to meanPower. A malformed
// table is refused: false, a message naming the line in error, and meanPower untouched.
bool ReadSpectrumCsv(std::string_view text, double (&meanPower)[BinCount], std::string& error);

// Each power as the table gives it back: its level written to the hundredth of a dB and read
// again. A spectrum so rounded and compared with its own table deviates by nothing at all.
void RoundAsTable(const double (&power)[BinCount], double (&out)[BinCount]);

// How far a spectrum lies from a reference, in dB, over the bins where the reference lies
// within ReferenceRangeDb of its own greatest level: elsewhere it is noise, which no two runs
// share.
constexpr double ReferenceRangeDb = 60;
struct ReferenceDeviation {
    double MeanDb; // mean of |level - reference level| over those bins
    double MaxDb;  // the greatest of them
    int Bins;      // how many bins
};
// Both arguments are powers per bin (as BinPower gives them). A bin compared where the
// spectrum is silent differs without bound: the figures are then infinite. None when the
// reference is silent in every bin.
std::optional<ReferenceDeviation> CompareWithReference(const double (&power)[BinCount],
                                                       const double (&referencePower)[BinCount]);
