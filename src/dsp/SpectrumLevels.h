// SPDX-License-Identifier: GPL-3.0-or-later
// Levels of the transform's bins in dBFS, and the spectrum as a table of text: what the window
// copies and the command line writes. 0 dBFS is a Magnitude of 16384, the reference of the dB
// scales: a full-scale sine that falls on a bin.
#pragma once

#include "dsp/DisplayMapping.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <string>

// The level of a bin power in dBFS (minus infinity for 0). The power of a Magnitude m is
// (m * 4096)^2.
double PowerDbfs(double power);

// value with the given decimals (at most 17) and a point, whatever the locale: text for another
// program, which a comma-decimal locale would break. "-inf" and the like where not finite.
void AppendFixed(std::string& out, double value, int decimals);

// Frequency of bin j in hertz.
constexpr double BinFrequency(int j) {
    return j * BinHertz;
}

// The header "frequency_hz,mean_dbfs,max_dbfs" and one line per bin, each power as PowerDbfs
// gives it, with points whatever the locale. Allocates: called on demand, never per block.
std::string SpectrumCsv(const double (&meanPower)[BinCount], const double (&maxPower)[BinCount]);
