// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SpectrumLevels.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// 20 log10(4096 * 16384): a Magnitude is the transform's modulus over 4096, and 16384 is 0 dB.
const double ReferenceDb = 20.0 * std::log10(double(FrameSamples) * 16384.0);

} // namespace

std::uint64_t BinSquares(const FixedComplex& point) {
    // Unsigned, so that even two components of -2^31 cannot overflow the sum.
    const std::int64_t re = point.re;
    const std::int64_t im = point.im;
    // Each square is at most 2^62 (from a component of -2^31), so the signed products fit, but two
    // of them reach 2^63, one past the largest int64; the sum is therefore taken unsigned.
    return std::uint64_t(re * re) + std::uint64_t(im * im);
}

void AppendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        // A power of 0 reaches here as PowerDbfs's minus infinity, so silent bins are written as
        // "-inf".
        out += std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
        return;
    }
    // The longest: a sign, 309 digits, the point and 17 decimals.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // Should to_chars fail, the range text..text is empty and nothing is appended.
    out.append(text, error == std::errc() ? end : text);
}

double PowerDbfs(double power) {
    // The negated test sends 0, negative powers and NaN alike to minus infinity.
    if (!(power > 0.0))
        return -std::numeric_limits<double>::infinity();
    // A Magnitude of 16384 has power (16384 * 4096)^2, whose 10 log10 equals ReferenceDb exactly,
    // giving 0 dBFS.
    return 10.0 * std::log10(power) - ReferenceDb;
}

double DbfsPower(double dbfs) {
    // The inverse of PowerDbfs; for minus infinity, pow(10, -inf) gives the 0 that PowerDbfs read
    // as minus infinity.
    return std::pow(10.0, (dbfs + ReferenceDb) / 10.0);
}

std::string SpectrumCsv(const double (&meanPower)[BinCount], const double (&maxPower)[BinCount],
                        const MemoryColumns& memory) {
    // In the order of SpectrumCsvColumns after the fixed three, so extra[c] pairs with header name
    // SpectrumCsvFixedColumns + c.
    const double* const extra[] = {memory.Hold, memory.Average, memory.Reference};
    std::string out;
    for (int c = 0; c < SpectrumCsvFixedColumns; ++c)
        out += (c ? "," : "") + std::string(SpectrumCsvColumns[c]);
    for (std::size_t c = 0; c < std::size(extra); ++c)
        if (extra[c])
            out += "," + std::string(SpectrumCsvColumns[SpectrumCsvFixedColumns + c]);
    out += '\n';
    out.reserve(std::size_t(BinCount) * 64);
    for (int j = 0; j < BinCount; ++j) {
        AppendFixed(out, BinFrequency(j), 3);
        out += ',';
        AppendFixed(out, PowerDbfs(meanPower[j]), 2);
        out += ',';
        AppendFixed(out, PowerDbfs(maxPower[j]), 2);
        // Null columns are skipped here exactly as in the header, so every row has as many fields
        // as the header names.
        for (const double* column : extra) {
            if (column) {
                out += ',';
                AppendFixed(out, PowerDbfs(column[j]), 2);
            }
        }
        out += '\n';
    }
    return out;
}
