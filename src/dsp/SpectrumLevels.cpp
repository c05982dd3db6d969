// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SpectrumLevels.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// 20 log10(4096 * 16384): a Magnitude is the transform's modulus over 4096, and 16384 is 0 dB.
const double ReferenceDb = 20.0 * std::log10(double(FrameSamples) * 16384.0);

} // namespace

void AppendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
        return;
    }
    // The longest: a sign, 309 digits, the point and 17 decimals.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, error == std::errc() ? end : text);
}

double PowerDbfs(double power) {
    if (!(power > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(power) - ReferenceDb;
}

std::string SpectrumCsv(const double (&meanPower)[BinCount], const double (&maxPower)[BinCount]) {
    std::string out = "frequency_hz,mean_dbfs,max_dbfs\n";
    out.reserve(std::size_t(BinCount) * 32);
    for (int j = 0; j < BinCount; ++j) {
        AppendFixed(out, BinFrequency(j), 3);
        out += ',';
        AppendFixed(out, PowerDbfs(meanPower[j]), 2);
        out += ',';
        AppendFixed(out, PowerDbfs(maxPower[j]), 2);
        out += '\n';
    }
    return out;
}
