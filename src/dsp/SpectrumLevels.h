// SPDX-License-Identifier: GPL-3.0-or-later
// Levels of the transform's bins in dBFS, and the spectrum as a table of text: what the window
// copies and the command line writes. 0 dBFS is a Magnitude of 16384, the reference of the dB
// scales: a full-scale sine that falls on a bin.
#pragma once

#include "dsp/DisplayMapping.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cstdint>
#include <string>

// re^2 + im^2 of a point of the transform, exactly: BinPower before its rounding to double.
std::uint64_t BinSquares(const FixedComplex& point);

// The level of a bin power in dBFS (minus infinity for 0). The power of a Magnitude m is
// (m * 4096)^2.
double PowerDbfs(double power);

// The bin power of a level in dBFS, as PowerDbfs reads it back: 0 for minus infinity.
double DbfsPower(double dbfs);

// value with the given decimals (at most 17) and a point, whatever the locale: text for another
// program, which a comma-decimal locale would break. "-inf" and the like where not finite.
void AppendFixed(std::string& out, double value, int decimals);

// Frequency of bin j in hertz.
constexpr double BinFrequency(int j) {
    return j * BinHertz;
}

// The columns of the table, in their order: the three always there, then those of the trace's
// memory, each where its line is on.
inline constexpr const char* SpectrumCsvColumns[] = {
    "frequency_hz", "mean_dbfs", "max_dbfs", "hold_dbfs", "average_dbfs", "reference_dbfs"};
constexpr int SpectrumCsvFixedColumns = 3;

// The powers per bin of the memory's lines that are on; null where a line is off.
struct MemoryColumns {
    const double* Hold = nullptr;
    const double* Average = nullptr;
    const double* Reference = nullptr;
};

// The header "frequency_hz,mean_dbfs,max_dbfs" and one line per bin, each power as PowerDbfs
// gives it, with points whatever the locale; after max_dbfs a column for each memory line given.
// Allocates: called on demand, never per block.
std::string SpectrumCsv(const double (&meanPower)[BinCount], const double (&maxPower)[BinCount],
                        const MemoryColumns& memory = {});
