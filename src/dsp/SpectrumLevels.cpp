// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SpectrumLevels.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 20 log10(4096 * 16384): a Magnitude is the transform's modulus over 4096, and 16384 is 0 dB.
const double ReferenceDb = 20.0 * std::log10(double(FrameSamples) * 16384.0);

void AppendLevel(std::string& out, double power) {
    const double level = PowerDbfs(power);
    char text[32];
    if (std::isinf(level))
        std::snprintf(text, sizeof text, "-inf");
    else
        std::snprintf(text, sizeof text, "%.2f", level);
    out += text;
}

} // namespace

double PowerDbfs(double power) {
    if (!(power > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(power) - ReferenceDb;
}

std::string SpectrumCsv(const double (&meanPower)[BinCount], const double (&maxPower)[BinCount]) {
    std::string out = "frequency_hz,mean_dbfs,max_dbfs\n";
    out.reserve(std::size_t(BinCount) * 32);
    for (int j = 0; j < BinCount; ++j) {
        char frequency[32];
        std::snprintf(frequency, sizeof frequency, "%.3f,", BinFrequency(j));
        out += frequency;
        AppendLevel(out, meanPower[j]);
        out += ',';
        AppendLevel(out, maxPower[j]);
        out += '\n';
    }
    return out;
}
