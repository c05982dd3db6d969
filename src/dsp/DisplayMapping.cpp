// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/DisplayMapping.h"

#include "dsp/Analysis.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr double MagnitudeFloor = 0.0001;
constexpr double ReferenceLevel = 1.0 / 16384.0; // 2^-14: a Magnitude of 16384 is 0 dB
constexpr double DisplayReference = 16384.0;
// log2 of the power of a Magnitude of 16384, (16384 * 4096)^2: 0 dB, the display value 16384.
constexpr double ReferencePowerLog2 = 52;
// Beyond this the formula answers: the transform's powers stay far below it (2^57 at most).
constexpr double PowerLimit = 18446744073709551616.0; // 2^64

// Truncates toward zero. Values below zero and beyond the 32-bit range (only reachable with scale
// codes outside the menu's) end at the nearest bound instead of becoming undefined.
std::int32_t ToDisplayValue(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

float MagnitudeOf(double power) {
    return static_cast<float>(std::sqrt(power) * (1.0 / FrameSamples));
}

// log2 of a mantissa m in [1, 2): the interval of its top 8 bits gives a point c near it, and
// log2 m = log2 c + log2(m / c) with m / c within 1/511 of 1, where three terms of the series
// leave less than (1/511)^4 / (4 ln 2) < 6e-12.
struct Log2Table {
    static constexpr int Bits = 8;
    static constexpr int Size = 1 << Bits;
    std::array<double, Size> inverse; // 1 / c
    std::array<double, Size> log2;    // log2 c, from the rounded inverse
};

Log2Table MakeLog2Table() {
    Log2Table t{};
    for (int i = 0; i < Log2Table::Size; ++i) {
        t.inverse[std::size_t(i)] = 1.0 / (1.0 + (i + 0.5) / Log2Table::Size);
        t.log2[std::size_t(i)] = -std::log2(t.inverse[std::size_t(i)]);
    }
    return t;
}

const Log2Table MantissaLog2 = MakeLog2Table();

// log2 of a positive normal double to within 1e-11.
inline double Log2(double x) {
    const Log2Table& table = MantissaLog2;
    constexpr double Ln2 = 0.69314718055994530942;
    constexpr std::uint64_t MantissaBits = (std::uint64_t(1) << 52) - 1;
    constexpr std::uint64_t ExponentOfOne = std::uint64_t(1023) << 52;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto i = std::size_t((bits >> (52 - Log2Table::Bits)) & (Log2Table::Size - 1));
    const double m = std::bit_cast<double>((bits & MantissaBits) | ExponentOfOne);
    const double r = m * table.inverse[i] - 1.0;
    const double series = r * (1.0 / Ln2 + r * (-0.5 / Ln2 + r * (1.0 / 3.0 / Ln2)));
    return double(std::int64_t(bits >> 52) - 1023) + table.log2[i] + series;
}

// The threshold depends only on the bin, so it is computed once, by the same function and from the
// same single-precision frequencies as a per-block call would use.
const float* BinThresholds() {
    static const auto table = [] {
        std::array<float, BinCount> t{};
        for (int j = 1; j < BinCount; ++j)
            t[j] = HearingThreshold(static_cast<float>(j * BinHertz));
        return t;
    }();
    return table.data();
}

// The formulas by scale family. `threshold` is the bin's threshold of hearing (dB HL only).
std::int32_t LogarithmicValue(float magnitude, std::int32_t VScale, float threshold) {
    if (!(static_cast<double>(magnitude) >= MagnitudeFloor))
        magnitude = static_cast<float>(MagnitudeFloor);
    const double level = 20.0 * std::log10(static_cast<double>(magnitude) * ReferenceLevel);
    const double dB = IsHearingLevel(VScale) ? level - static_cast<double>(threshold) : level;
    return ToDisplayValue(dB * DisplayReference / VScale + DisplayReference);
}

std::int32_t SquareRootValue(float magnitude) {
    return ToDisplayValue(std::sqrt(static_cast<double>(magnitude)) * 128.0);
}

std::int32_t LinearValue(float magnitude, std::int32_t VScale) {
    return ToDisplayValue(static_cast<float>(VScale) * magnitude);
}

} // namespace

void DisplayMapping::Prepare(std::int32_t VScale) {
    if (VScale == vscale)
        return;
    vscale = VScale;
    family = VerticalFamily(VScale);
    if (!IsLogarithmic(VScale))
        return;
    // The formula's value is (10 log10(power) - 10 log10(2^52) - threshold) * 16384 / VScale
    // + 16384: slope * log2(power) + the bin's offset.
    slope = 10.0 * std::log10(2.0) * DisplayReference / VScale;
    const float* thresholds = BinThresholds();
    for (int j = 0; j < BinCount; ++j) {
        const double threshold = family == ScaleFamily::HearingLevel ? thresholds[j] : 0.0;
        offset[j] =
            DisplayReference - slope * ReferencePowerLog2 - threshold * DisplayReference / VScale;
    }
    // Bin 0 of the dB HL scales is always 0.
    if (family == ScaleFamily::HearingLevel)
        offset[0] = -std::numeric_limits<double>::infinity();
    const double floorMagnitude = static_cast<float>(MagnitudeFloor);
    floorPower = (floorMagnitude * FrameSamples) * (floorMagnitude * FrameSamples);

    // How far apart the formula's value and this one may be: the formula rounds the magnitude to
    // single precision, 2^-24 of it, which moves log2 of the power by up to 1.72e-7; Log2 is within
    // 1e-11; the rest of either's arithmetic, a few units in the last place of the values (some
    // 3e-11). Twice that, and more.
    margin = slope * 4e-7 + 1e-9;
}

std::int32_t DisplayMapping::Formula(int j, double power) const {
    const float magnitude = MagnitudeOf(power);
    switch (family) {
    case ScaleFamily::HearingLevel:
        return j == 0 ? 0 : LogarithmicValue(magnitude, vscale, BinThresholds()[j]);
    case ScaleFamily::Logarithmic:
        return LogarithmicValue(magnitude, vscale, 0);
    case ScaleFamily::SquareRoot:
        return SquareRootValue(magnitude);
    case ScaleFamily::Linear:
        break;
    }
    return LinearValue(magnitude, vscale);
}

inline std::int32_t DisplayMapping::LogValue(int j, double power) const {
    // The magnitude's floor: every power below it maps as it does, and so does NaN.
    const double p = power > floorPower ? power : floorPower;
    if (!(p < PowerLimit)) [[unlikely]]
        return Formula(j, power);
    const double value = slope * Log2(p) + offset[j];
    if (value < 1 - margin)
        return 0;
    // Within the margin of a whole number the formula may fall either side of it.
    const auto whole = std::int32_t(value);
    const double fraction = value - whole;
    if (fraction < margin || fraction > 1 - margin) [[unlikely]]
        return Formula(j, power);
    return whole;
}

std::int32_t DisplayMapping::Value(int j, double power) const {
    return IsLogarithmic(vscale) ? LogValue(j, power) : Formula(j, power);
}

template <class PowerOf>
void DisplayMapping::Map(PowerOf powerOf, std::int32_t* DisplayValues) const {
    // The linear scales and the square root cost a multiplication or a root a bin, as before.
    if (IsLogarithmic(vscale)) {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = LogValue(j, powerOf(j));
    } else if (family == ScaleFamily::SquareRoot) {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = SquareRootValue(MagnitudeOf(powerOf(j)));
    } else {
        for (int j = 0; j < BinCount; ++j)
            DisplayValues[j] = LinearValue(MagnitudeOf(powerOf(j)), vscale);
    }
}

void DisplayMapping::MapPowers(const double* power, std::int32_t* DisplayValues) const {
    Map([power](int j) { return power[j]; }, DisplayValues);
}

void DisplayMapping::MapSpectrum(const FixedComplex* spectrum, std::int32_t* DisplayValues) const {
    Map([spectrum](int j) { return BinPower(spectrum[j]); }, DisplayValues);
}
